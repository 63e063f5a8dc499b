#include "OrvaneCore/Application/InstanceSocket.hpp"

#include "Platform/FileDescriptor.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace orvane::InstanceSocket {

namespace {

namespace fs = std::filesystem;

// Owned by this user, a real folder, and nobody else may enter or list it.
bool isPrivateFolder(const fs::path& folder) {
    struct stat status {};
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

std::optional<fs::path> absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return std::nullopt;
    }
    return fs::path(value);
}

} // namespace

fs::path path() {
    if (const auto runtime = absoluteVariable("XDG_RUNTIME_DIR");
        runtime && isPrivateFolder(*runtime)) {
        return *runtime / fileName;
    }
    const fs::path temporary = absoluteVariable("TMPDIR").value_or("/tmp");
    return temporary / ("kestrin-app-" + std::to_string(::geteuid())) / fileName;
}

void preparePrivateFolder(const fs::path& socketPath) {
    const fs::path folder = socketPath.parent_path();
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw InstanceSocketError("Kestrin cannot make its private folder " + folder.string() +
                                  ": " + std::strerror(errno) + ".");
    }
    if (!isPrivateFolder(folder)) {
        throw InstanceSocketError("Kestrin will not listen in " + folder.string() +
                                  ": it must be a folder of yours that nobody else can open "
                                  "(mode 0700). Remove it or set XDG_RUNTIME_DIR.");
    }
}

std::optional<uid_t> peerUser(int descriptor) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
        length != sizeof peer) {
        return std::nullopt;
    }
    return peer.uid;
}

bool answers(const fs::path& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = socketPath.native();
    if (text.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    // Non-blocking: a listener too busy to accept must not hold the caller.
    const platform::FileDescriptor socket(
        ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket) {
        return false;
    }
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // A full queue means a listener that does not keep up, but a listener all the same.
        return errno == EAGAIN;
    }
    const auto peer = peerUser(socket.get());
    return peer && *peer == ::geteuid();
}

} // namespace orvane::InstanceSocket

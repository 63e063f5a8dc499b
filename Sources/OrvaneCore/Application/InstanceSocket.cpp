#include "OrvaneCore/Application/InstanceSocket.hpp"

#include "OrvaneCore/Application/AppPaths.hpp"
#include "OrvaneCore/Paths/AtomicFile.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/SystemFiles.hpp"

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

fs::path predictableFolder() {
    const fs::path temporary = absoluteVariable("TMPDIR").value_or("/tmp");
    return temporary / ("kestrin-app-" + std::to_string(::geteuid()));
}

// A recorded folder is one path.
constexpr std::size_t recordLimit = 64 * 1024;

// Where the private folder made in place of a planted one is written down; the data folder
// is the user's own, so no other user can change what a later start reads there.
fs::path recordFile() {
    return AppPaths::defaultPaths().root / "instance-folder";
}

// The recorded folder, when it still is a private folder made in place of `predictable`.
std::optional<fs::path> recordedFolder(const fs::path& predictable) {
    // Read as a file only: a FIFO at its name would hold the start up.
    const std::optional<std::string> record = platform::SystemFiles::read(
        recordFile().string(), platform::SystemFiles::placedFile(recordLimit));
    if (!record || record->empty()) {
        return std::nullopt;
    }
    const std::string recorded = record->substr(0, record->find('\n'));
    const fs::path folder(recorded);
    if (folder.parent_path() != predictable.parent_path() ||
        !folder.filename().string().starts_with(predictable.filename().string() + "-") ||
        !isPrivateFolder(folder)) {
        return std::nullopt;
    }
    return folder;
}

fs::path madeInPlaceOf(const fs::path& planted) {
    if (const auto recorded = recordedFolder(planted)) {
        return *recorded;
    }
    std::string pattern = planted.string() + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw InstanceSocketError("Kestrin cannot make its private folder beside " +
                                  planted.string() + ": " + std::strerror(errno) + ".");
    }
    const fs::path made(pattern);
    std::error_code failed;
    fs::create_directories(recordFile().parent_path(), failed);
    // Replaces whatever stands at the record's name rather than writing into it.
    AtomicFile::write(recordFile(), made.string() + '\n', 0600);
    return made;
}

} // namespace

fs::path path() {
    if (const auto runtime = absoluteVariable("XDG_RUNTIME_DIR");
        runtime && isPrivateFolder(*runtime)) {
        return *runtime / fileName;
    }
    const fs::path predictable = predictableFolder();
    struct stat status {};
    if (::lstat(predictable.c_str(), &status) != 0 || isPrivateFolder(predictable)) {
        return predictable / fileName;
    }
    return recordedFolder(predictable).value_or(predictable) / fileName;
}

fs::path preparePrivateFolder(const fs::path& socketPath) {
    const fs::path folder = socketPath.parent_path();
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw InstanceSocketError("Kestrin cannot make its private folder " + folder.string() +
                                  ": " + std::strerror(errno) + ".");
    }
    if (isPrivateFolder(folder)) {
        return socketPath;
    }
    // Only the predictable name in the shared temporary folder can be taken by another user.
    if (folder != predictableFolder()) {
        throw InstanceSocketError("Kestrin will not listen in " + folder.string() +
                                  ": it must be a folder of yours that nobody else can open "
                                  "(mode 0700). Remove it or set XDG_RUNTIME_DIR.");
    }
    return madeInPlaceOf(folder) / fileName;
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

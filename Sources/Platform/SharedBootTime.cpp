/*
 * Keeps one boot time per boot in a small file, so that processes of the same user read back one
 * value instead of each using its own fresh figure. sharedBootTimeSeconds gets the fresh figure,
 * the boot id and the folder, and calls bootTimeFromRecord only if the id is known and the folder
 * passes isPrivateFolder. That reads the record or tries to create it, and returns the fresh
 * figure when there is none to use.
 */
#include "Platform/SharedBootTime.hpp"

#include "Platform/ProcessStartTime.hpp"
#include "Platform/WholeNumber.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::platform {
namespace {

std::optional<std::string> readBootID() {
    std::ifstream file("/proc/sys/kernel/random/boot_id");
    std::string id;
    // Reading by word drops the trailing newline, which would otherwise spoil the comparison in
    // readRecord.
    if (!(file >> id) || id.empty()) {
        return std::nullopt;
    }
    return id;
}

// "<boot id> <seconds>\n"; nothing unless it is exactly that for `bootID`.
std::optional<std::uint64_t> readRecord(const std::filesystem::path& path,
                                        const std::string& bootID) {
    // A symbolic link is refused, and O_NONBLOCK keeps a FIFO under this name from blocking the
    // open. The type and owner are then checked on the descriptor, so they apply to the very file
    // that is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    char buffer[128];
    struct stat info {};
    ssize_t length = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
        length = ::read(fd, buffer, sizeof buffer);
    }
    ::close(fd);
    if (length <= 0) {
        return std::nullopt;
    }
    const std::string_view text(buffer, static_cast<std::size_t>(length));
    const auto space = text.find(' ');
    if (space == std::string_view::npos || text.substr(0, space) != bootID ||
        !text.ends_with('\n')) {
        return std::nullopt;
    }
    // Leaves out the space and the newline: in "abc 1700\n" the size is 9 and the space is at 3,
    // so 4 characters remain, "1700".
    return wholeNumber<std::uint64_t>(text.substr(space + 1, text.size() - space - 2));
}

std::filesystem::path recordFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        return std::filesystem::path(runtime);
    }
    // The result of mkdir is not needed, since the folder may exist already; isPrivateFolder
    // judges what is there.
    const auto folder = std::filesystem::path("/tmp") / ("kestrin-" + std::to_string(::geteuid()));
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

bool isPrivateFolder(const std::filesystem::path& folder) {
    struct stat info {};
    // lstat makes a symbolic link fail the folder test. Write permission for group or others is
    // refused too: 0755 passes, 0775 does not.
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 022) == 0;
}

} // namespace

std::uint64_t bootTimeFromRecord(const std::filesystem::path& recordPath, const std::string& bootID,
                                 std::uint64_t freshBootTime) {
    if (auto recorded = readRecord(recordPath, bootID)) {
        return *recorded;
    }
    // Written beside the record and linked into place, so a reader never sees half a record
    // and two first writers agree on one value.
    const auto temporary = recordPath.string() + "." + std::to_string(::getpid()) + ".tmp";
    const std::string text = bootID + " " + std::to_string(freshBootTime) + "\n";
    // O_EXCL fails if the temporary name is taken; the fresh value is then returned without being
    // recorded.
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return freshBootTime;
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (written) {
        // Unlike rename, link does not replace an existing file, so the first writer's record
        // stands. Only one that readRecord rejects, such as an earlier boot's, is replaced by the
        // rename.
        if (::link(temporary.c_str(), recordPath.c_str()) != 0 && errno == EEXIST) {
            // Someone else's record, or one of an earlier boot: keep a current one.
            if (auto recorded = readRecord(recordPath, bootID)) {
                ::unlink(temporary.c_str());
                return *recorded;
            }
            ::rename(temporary.c_str(), recordPath.c_str());
        }
    }
    ::unlink(temporary.c_str());
    return freshBootTime;
}

std::optional<std::uint64_t> sharedBootTimeSeconds() {
    const auto fresh = bootTimeSeconds();
    if (!fresh) {
        return std::nullopt;
    }
    const auto bootID = readBootID();
    const auto folder = recordFolder();
    if (!bootID || !isPrivateFolder(folder)) {
        return fresh;
    }
    return bootTimeFromRecord(folder / "kestrin-boot-time", *bootID, *fresh);
}

std::optional<std::uint64_t> stableProcessStartTime(pid_t pid) {
    return processStartTime(pid);
}

} // namespace orvane::platform

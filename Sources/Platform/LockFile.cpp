#include "Platform/LockFile.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace orvane::platform {

LockFileOpening openLockFile(const std::string& path, int flags, mode_t mode) {
    LockFileOpening opening;
    FileDescriptor file(::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
    struct stat status {};
    if (!file) {
        opening.error = errno;
        // A link (ELOOP), a socket (ENXIO) or a folder opened for writing (EISDIR) is named.
        if (::lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
            opening.foreignType = status.st_mode & S_IFMT;
        }
        return opening;
    }
    if (::fstat(file.get(), &status) != 0) {
        opening.error = errno;
        return opening;
    }
    if (!S_ISREG(status.st_mode)) {
        opening.error = EINVAL;
        opening.foreignType = status.st_mode & S_IFMT;
        return opening;
    }
    opening.descriptor = std::move(file);
    return opening;
}

} // namespace orvane::platform

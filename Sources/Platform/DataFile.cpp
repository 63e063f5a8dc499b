/*
 * Opens a path and hands out the descriptor only after the opened object has proved to be a
 * regular file; otherwise the result carries the error and, where known, the foreign type.
 */
#include "Platform/DataFile.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace orvane::platform {

DataFileOpening openDataFile(const std::string& path, int flags, mode_t mode) {
    DataFileOpening opening;
    FileDescriptor file(::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
    struct stat status {};
    if (!file) {
        // errno is saved first, because the lstat in foreignFileType may overwrite it.
        opening.error = errno;
        // A link (ELOOP), a socket (ENXIO) or a folder opened for writing (EISDIR) is named.
        opening.foreignType = foreignFileType(path);
        return opening;
    }
    if (::fstat(file.get(), &status) != 0) {
        opening.error = errno;
        return opening;
    }
    // A FIFO or folder can open successfully for reading, so the type is tested on the descriptor
    // itself, which a later change of the name cannot affect.
    if (!S_ISREG(status.st_mode)) {
        opening.error = EINVAL;
        opening.foreignType = status.st_mode & S_IFMT;
        return opening;
    }
    opening.descriptor = std::move(file);
    return opening;
}

mode_t foreignFileType(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) {
        return 0;
    }
    return status.st_mode & S_IFMT;
}

} // namespace orvane::platform

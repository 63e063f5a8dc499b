/*
 * Reads a file's inode flags through a descriptor, so that the checks and the ioctl concern the
 * same object.
 */
#include "Platform/InodeFlags.hpp"

#include "Platform/FileDescriptor.hpp"

#include <cerrno>
#include <fcntl.h>

namespace orvane::platform {

InodeFlagsResult readInodeFlags(const SystemCalls& calls, int dirFD, const char* name,
                                const FileAttributes& expected) {
    // Without O_NONBLOCK, a FIFO in the file's place would hold the open until a writer came.
    constexpr int openFlags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    FileDescriptor file(calls.openat(dirFD, name, openFlags));
    if (!file) {
        return {errno, false, 0};
    }
    struct stat status {};
    if (calls.fstat(file.get(), &status) != 0) {
        return {errno, false, 0};
    }
    // Inode numbers are unique only within one file system, so the device must match too.
    if (!S_ISREG(status.st_mode) || status.st_ino != expected.inode ||
        static_cast<std::int64_t>(status.st_dev) != expected.device) {
        return {ESTALE, false, 0};
    }
    int inodeFlags = 0;
    if (calls.getInodeFlags(file.get(), &inodeFlags) != 0) {
        const int error = errno;
        const bool unsupported = error == ENOTTY || error == ENOTSUP || error == EINVAL;
        return {error, unsupported, 0};
    }
    return {0, false, fileFlagsFromInodeFlags(inodeFlags)};
}

} // namespace orvane::platform

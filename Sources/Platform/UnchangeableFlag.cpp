/*
 * Reads the inode flags through a descriptor, once its device and inode number show that it is the
 * object lstat classified.
 */
#include "Platform/UnchangeableFlag.hpp"

#include "Platform/FileDescriptor.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

namespace orvane::platform {

bool isUnchangeable(const std::string& path) {
    struct stat before {};
    if (::lstat(path.c_str(), &before) != 0) {
        return false;
    }
    // The path may change after lstat: O_NOFOLLOW then fails on a symbolic link, and O_NONBLOCK
    // keeps the open from waiting on a FIFO.
    int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (S_ISDIR(before.st_mode)) {
        flags |= O_DIRECTORY;
    } else if (!S_ISREG(before.st_mode)) {
        return false;
    }
    const FileDescriptor fd(::open(path.c_str(), flags));
    struct stat opened {};
    if (!fd || ::fstat(fd.get(), &opened) != 0 || opened.st_dev != before.st_dev ||
        opened.st_ino != before.st_ino) {
        return false;
    }
    int inodeFlags = 0;
    if (::ioctl(fd.get(), FS_IOC_GETFLAGS, &inodeFlags) != 0) {
        return false;
    }
    return (inodeFlags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

} // namespace orvane::platform

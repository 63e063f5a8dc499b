#pragma once

#include <dirent.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/types.h>

struct fiemap;

namespace orvane::platform {

// The file-system calls of the storage side, one member per call, each with the C
// library's own contract (-1 or null with errno set on failure). Code takes the table
// by value so that tests can replace single calls and make the kernel refuse in ways a
// test running as root cannot otherwise provoke.
struct SystemCalls {
    std::function<int(const char* path, int flags)> open;
    std::function<int(int dirFD, const char* name, int flags)> openat;
    std::function<int(int fd)> dup;
    std::function<off_t(int fd, off_t offset, int whence)> lseek;
    // Raw directory records into `buffer`: bytes filled, 0 at the end, -1 on failure.
    std::function<ssize_t(int fd, void* buffer, size_t size)> getdents64;
    std::function<int(int dirFD, const char* name, int flags, unsigned int mask, struct statx* out)>
        statx;
    std::function<int(int dirFD, const char* name, struct stat* out, int flags)> fstatat;
    std::function<int(int fd, struct stat* out)> fstat;
    std::function<int(int fd, struct statfs* out)> fstatfs;
    std::function<int(const char* path, struct statvfs* out)> statvfs;
    // The inode flags of an open file (FS_IOC_GETFLAGS).
    std::function<int(int fd, int* flags)> getInodeFlags;
    // The extent map of an open file (FS_IOC_FIEMAP).
    std::function<int(int fd, struct fiemap* map)> fiemap;
    std::function<DIR*(int fd)> fdopendir;
    std::function<struct dirent*(DIR* stream)> readdir;
    std::function<void(DIR* stream)> rewinddir;
    std::function<int(DIR* stream)> closedir;
    std::function<int(int resource, struct rlimit* out)> getrlimit;
    std::function<int(int resource, const struct rlimit* limit)> setrlimit;

    // The table of the real calls.
    static SystemCalls real();
};

} // namespace orvane::platform

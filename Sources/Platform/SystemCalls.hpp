#pragma once

#include <dirent.h>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/types.h>

struct fiemap;

namespace orvane::platform {

// The file-system calls of the storage side, one member per call, each with the C
// library's own contract (-1 or null with errno set on failure). Tests replace single calls
// to make the kernel refuse in ways a test running as root cannot otherwise provoke; code
// shares one table (a `shared_ptr` to it) rather than copying it per reader or helper.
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
    std::function<int(const char* path, struct stat* out)> lstat;
    // The path with every link resolved, allocated with malloc (the caller frees it).
    std::function<char*(const char* path)> realpath;
    std::function<int(int fd)> close;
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
    std::function<int(int who, struct rusage* out)> getrusage;

    // The table of the real calls.
    static SystemCalls real();
    // One shared table of the real calls, for code that does not replace any.
    static const std::shared_ptr<const SystemCalls>& shared();
};

} // namespace orvane::platform

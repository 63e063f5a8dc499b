/*
 * Fills a table of replaceable functions with the real system calls, each entry handing its
 * arguments and result straight through, so that errno stays as the call left it. Code that
 * replaces single calls starts from its own copy from real(), while the rest uses the one constant
 * table behind shared().
 */
#include "Platform/SystemCalls.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace orvane::platform {

SystemCalls SystemCalls::real() {
    SystemCalls calls;
    // No mode is passed on here or in `openat`, so flags that create a file (O_CREAT, O_TMPFILE)
    // must not be used.
    calls.open = [](const char* path, int flags) { return ::open(path, flags); };
    calls.openat = [](int dirFD, const char* name, int flags) {
        return ::openat(dirFD, name, flags);
    };
    calls.dup = [](int fd) { return ::dup(fd); };
    calls.lseek = [](int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); };
    calls.getdents64 = [](int fd, void* buffer, size_t size) {
        return ::getdents64(fd, buffer, size);
    };
    calls.statx = [](int dirFD, const char* name, int flags, unsigned int mask, struct statx* out) {
        return ::statx(dirFD, name, flags, mask, out);
    };
    calls.fstatat = [](int dirFD, const char* name, struct stat* out, int flags) {
        return ::fstatat(dirFD, name, out, flags);
    };
    calls.fstat = [](int fd, struct stat* out) { return ::fstat(fd, out); };
    calls.lstat = [](const char* path, struct stat* out) { return ::lstat(path, out); };
    // The null buffer makes the C library allocate the result.
    calls.realpath = [](const char* path) { return ::realpath(path, nullptr); };
    calls.close = [](int fd) { return ::close(fd); };
    calls.fstatfs = [](int fd, struct statfs* out) { return ::fstatfs(fd, out); };
    calls.statvfs = [](const char* path, struct statvfs* out) { return ::statvfs(path, out); };
    calls.getInodeFlags = [](int fd, int* flags) { return ::ioctl(fd, FS_IOC_GETFLAGS, flags); };
    calls.fiemap = [](int fd, struct fiemap* map) { return ::ioctl(fd, FS_IOC_FIEMAP, map); };
    // On success the stream takes over `fd`, and `closedir` closes it; on failure the caller still
    // owns it.
    calls.fdopendir = [](int fd) { return ::fdopendir(fd); };
    calls.readdir = [](DIR* stream) { return ::readdir(stream); };
    calls.rewinddir = [](DIR* stream) { ::rewinddir(stream); };
    calls.closedir = [](DIR* stream) { return ::closedir(stream); };
    calls.getrlimit = [](int resource, struct rlimit* out) { return ::getrlimit(resource, out); };
    calls.setrlimit = [](int resource, const struct rlimit* limit) {
        return ::setrlimit(resource, limit);
    };
    calls.getrusage = [](int who, struct rusage* out) { return ::getrusage(who, out); };
    return calls;
}

const std::shared_ptr<const SystemCalls>& SystemCalls::shared() {
    // Built once, on the first call, even when several threads arrive together. The table is
    // const, so no user can change it for the others.
    static const std::shared_ptr<const SystemCalls> table =
        std::make_shared<const SystemCalls>(real());
    return table;
}

} // namespace orvane::platform

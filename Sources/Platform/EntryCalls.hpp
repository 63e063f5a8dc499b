#pragma once

#include "Platform/LockFile.hpp"

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

namespace orvane::platform {

// The calls that change directory entries, one member per call with the C library's own
// contract (-1 with errno set on failure). Beside `SystemCalls`, which only reads, so that a
// test can fail or interrupt a move, a removal or a folder creation at one chosen call (a
// forked child that ends inside the call shows what a crash leaves behind).
struct EntryCalls {
    // renameat2 with RENAME_NOREPLACE: an existing entry at the destination is never replaced
    // (EEXIST), and nothing crosses a file system (EXDEV).
    std::function<int(int fromDirFD, const char* fromName, int toDirFD, const char* toName)>
        renameExclusive;
    // renameat without flags: replaces what is at the destination.
    std::function<int(int fromDirFD, const char* fromName, int toDirFD, const char* toName)>
        renameat;
    // linkat without flags: a second name for a file, never following a link.
    std::function<int(int fromDirFD, const char* fromName, int toDirFD, const char* toName)> linkat;
    std::function<int(int dirFD, const char* name, int flags)> unlinkat;
    std::function<int(int dirFD, const char* name, mode_t mode)> mkdirat;
    std::function<int(int fd, mode_t mode)> fchmod;
    std::function<int(int fd)> fsync;
    // flock(fd, LOCK_EX), waiting for the lock.
    std::function<int(int fd)> lockExclusive;
    // openLockFile(path, O_RDWR | O_CREAT, mode): a regular file only, never waited on.
    std::function<LockFileOpening(const std::string& path, mode_t mode)> openLockFile;

    static EntryCalls real();
    static const std::shared_ptr<const EntryCalls>& shared();
};

} // namespace orvane::platform

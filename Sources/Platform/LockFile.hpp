#pragma once

#include "Platform/FileDescriptor.hpp"

#include <string>
#include <sys/types.h>

namespace orvane::platform {

// What opening a lock file gave: its descriptor, or why there is none.
struct LockFileOpening {
    FileDescriptor descriptor;
    // The errno of the step that failed; 0 with a descriptor.
    int error = 0;
    // The type bits (S_IFMT) of what stands at the name when it is not a regular file (a
    // FIFO, a folder, a device, a socket or a symbolic link); the open is then refused.
    mode_t foreignType = 0;
};

// Opens the lock file at `path` with `flags` (O_RDONLY or O_RDWR, with O_CREAT to make it
// with `mode` when missing). A lock file lives in a folder others may reach, so it never
// follows a link and never waits on a FIFO or device planted at its name (O_NOFOLLOW |
// O_NONBLOCK are always added), and only a regular file gives a descriptor.
LockFileOpening openLockFile(const std::string& path, int flags, mode_t mode = 0);

} // namespace orvane::platform

#pragma once

#include "Platform/DataFile.hpp"

#include <string>
#include <sys/types.h>

namespace orvane::platform {

// What opening a lock file gave: its descriptor, or why there is none.
using LockFileOpening = DataFileOpening;

// Opens the lock file at `path` with `flags` (O_RDONLY or O_RDWR, with O_CREAT to make it
// with `mode` when missing), as every file of Kestrin's is opened (see openDataFile): a lock
// file lives in a folder others may reach, so it never follows a link and never waits on a
// FIFO or device planted at its name, and only a regular file gives a descriptor.
LockFileOpening openLockFile(const std::string& path, int flags, mode_t mode = 0);

} // namespace orvane::platform

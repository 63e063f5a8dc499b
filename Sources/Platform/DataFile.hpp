#pragma once

#include "Platform/FileDescriptor.hpp"

#include <string>
#include <sys/types.h>

namespace orvane::platform {

// What opening one of Kestrin's own files gave: its descriptor, or why there is none.
struct DataFileOpening {
    FileDescriptor descriptor;
    // The errno of the step that failed; 0 with a descriptor.
    int error = 0;
    // The type bits (S_IFMT) of what stands at the name when it is not a regular file (a
    // FIFO, a folder, a device, a socket or a symbolic link); the open is then refused.
    mode_t foreignType = 0;
};

// Opens the file at `path` with `flags` (O_RDONLY, O_WRONLY or O_RDWR, with O_CREAT to make it
// with `mode` when missing). Kestrin's files live in folders a careless tool or another process
// may have put anything into, so the open never follows a link and never waits on a FIFO or
// device planted at the name (O_NOFOLLOW | O_NONBLOCK are always added), and only a regular
// file gives a descriptor.
DataFileOpening openDataFile(const std::string& path, int flags, mode_t mode = 0);

// The type bits of what stands at `path` when that is something other than a regular file; 0
// when the name is free, holds a regular file or cannot be examined.
mode_t foreignFileType(const std::string& path);

} // namespace orvane::platform

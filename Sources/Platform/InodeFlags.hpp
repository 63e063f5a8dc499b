#pragma once

#include "Platform/FileAttributes.hpp"
#include "Platform/SystemCalls.hpp"

#include <cstdint>

namespace orvane::platform {

struct InodeFlagsResult {
    // 0 on success, otherwise the error number of the failing step.
    int error = 0;
    // The file system does not keep inode flags at all (the ioctl itself was refused
    // with ENOTTY, ENOTSUP or EINVAL), as opposed to this one file being unreadable.
    bool unsupported = false;
    // FileFlag bits.
    std::uint32_t flags = 0;
};

// The inode flags (FS_IOC_GETFLAGS) of the regular file `name` in `dirFD`. The file is
// opened without following a link, without blocking and without becoming a terminal,
// and the ioctl is issued only when the opened object is still the regular file that
// `expected` describes, so no device ever receives it.
InodeFlagsResult readInodeFlags(const SystemCalls& calls, int dirFD, const char* name,
                                const FileAttributes& expected);

} // namespace orvane::platform

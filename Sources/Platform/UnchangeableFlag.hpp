#pragma once

#include <string>

namespace orvane::platform {

// Whether the file or folder at `path` (its last component not followed) carries the
// immutable or the append-only inode flag (FS_IOC_GETFLAGS), which keep even root from
// renaming or deleting it until the flag is cleared. False for anything that is neither a
// regular file nor a folder (no device is ever opened), and when the flags cannot be read.
bool isUnchangeable(const std::string& path);

} // namespace orvane::platform

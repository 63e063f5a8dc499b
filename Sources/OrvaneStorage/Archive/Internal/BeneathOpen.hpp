#pragma once

#include "Platform/FileDescriptor.hpp"

#include <string>

namespace orvane::archive_detail {

// Opens `rel` beneath the folder `dirFD` with openat2: no component may be a symbolic link and
// the walk may not leave the folder (RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS). `flags` and
// `mode` as for open; O_NOFOLLOW and O_CLOEXEC are always added. errno tells why when the
// result is closed.
platform::FileDescriptor openBeneath(int dirFD, const std::string& rel, int flags,
                                     unsigned mode = 0);

} // namespace orvane::archive_detail

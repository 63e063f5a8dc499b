#pragma once

#include <optional>
#include <string>

namespace orvane::platform {

// The label a volume was given when it was formatted (FS_IOC_GETFSLABEL, which btrfs, XFS
// and ext4 answer), read through its mount point. Nothing when the volume has no label, its
// file system keeps none, or the mount point cannot be opened.
std::optional<std::string> volumeLabel(const std::string& mountPoint);

} // namespace orvane::platform

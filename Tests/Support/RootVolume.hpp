#pragma once

#include "OrvaneMetrics/Snapshots/VolumeInfo.hpp"

namespace orvane::testing {

// The start-up volume the screens' tests show: 512 GB, 148 GB of it free.
inline VolumeInfo rootVolume() {
    VolumeInfo root;
    root.mountPoint = "/";
    root.name = "Debian";
    root.isRoot = true;
    root.totalBytes = 512'000'000'000;
    root.availableBytes = 148'000'000'000;
    return root;
}

} // namespace orvane::testing

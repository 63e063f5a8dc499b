#pragma once

#include <cstdint>
#include <sys/statvfs.h>

namespace orvane::platform {

// A volume's space in bytes, as statvfs counts it. Used space is what files hold: the free
// blocks the file system keeps back for the administrator (ext4 reserves 5 % by default) are
// neither used nor available to an ordinary user, so they are counted apart, as df does.
struct VolumeSpace {
    std::int64_t total = 0;
    // Free space an ordinary user can write.
    std::int64_t available = 0;
    // Free blocks only the administrator may fill.
    std::int64_t reserved = 0;

    std::int64_t used() const;

    // The figures of one statvfs answer; each saturates rather than wraps.
    static VolumeSpace of(const struct statvfs& status);
};

// `total` minus `available` minus `reserved`, never below 0 and saturating rather than
// wrapping: the one computation of used space, whichever side reads the volume.
std::int64_t usedSpace(std::int64_t total, std::int64_t available, std::int64_t reserved);

// a − b, never below 0; when b is negative the difference may exceed the range, so it
// saturates rather than wraps.
std::int64_t differenceAtLeastZero(std::int64_t a, std::int64_t b);

} // namespace orvane::platform

/*
 * Converts statvfs block counts to signed byte counts and derives used space from them, holding
 * results at the ends of the range instead of wrapping.
 */
#include "Platform/VolumeSpace.hpp"

#include <algorithm>
#include <limits>

namespace orvane::platform {
namespace {

std::int64_t bytesOf(std::uint64_t blocks, std::uint64_t unit) {
    constexpr auto top = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Dividing first avoids the overflow being tested for. With 4096-byte blocks the limit is 2^51
    // - 1, so 2^51 blocks give the maximum.
    if (unit != 0 && blocks > top / unit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(blocks * unit);
}

} // namespace

std::int64_t differenceAtLeastZero(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference)) {
        // Subtracting a negative number can only overflow upwards, a positive one only downwards,
        // so the sign of b picks the bound.
        return b < 0 ? std::numeric_limits<std::int64_t>::max() : 0;
    }
    return std::max<std::int64_t>(difference, 0);
}

std::int64_t usedSpace(std::int64_t total, std::int64_t available, std::int64_t reserved) {
    // For 100 total, 60 available and 5 reserved this gives 40, then 35. A negative reserve counts
    // as 0, or it would add to the used space.
    return differenceAtLeastZero(differenceAtLeastZero(total, available),
                                 std::max<std::int64_t>(reserved, 0));
}

std::int64_t VolumeSpace::used() const {
    return usedSpace(total, available, reserved);
}

VolumeSpace VolumeSpace::of(const struct statvfs& status) {
    // f_frsize is the unit of the block counts (f_bsize is only the preferred I/O size).
    const std::uint64_t unit = status.f_frsize;
    VolumeSpace space;
    space.total = bytesOf(status.f_blocks, unit);
    space.available = bytesOf(status.f_bavail, unit);
    space.reserved =
        status.f_bfree > status.f_bavail ? bytesOf(status.f_bfree - status.f_bavail, unit) : 0;
    return space;
}

} // namespace orvane::platform

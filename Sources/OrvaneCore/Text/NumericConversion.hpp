#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace orvane {

// Double to signed 64-bit integer without undefined behaviour: truncates toward zero,
// maps NaN to 0 and clamps infinities and out-of-range values to the nearest bound.
inline std::int64_t saturatingInt64(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // 2^63 is exactly representable; every double below it truncates into range.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value < -limit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

// Signed 64-bit sum clamped at the bounds instead of overflowing: sparse files can claim
// lengths near the top of the range, and totals of such files must not wrap.
inline std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    if (__builtin_add_overflow(a, b, &result)) {
        return b < 0 ? std::numeric_limits<std::int64_t>::min()
                     : std::numeric_limits<std::int64_t>::max();
    }
    return result;
}

// Signed 64-bit difference clamped at the bounds, for growth between two such totals.
inline std::int64_t saturatingSubtract(std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    if (__builtin_sub_overflow(a, b, &result)) {
        return b < 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return result;
}

} // namespace orvane

/*
 * Turns doubles into whole numbers by sorting out the values a cast cannot take before casting.
 */
#include "OrvaneApp/Design/Math/Saturating.hpp"

#include <cmath>
#include <limits>

namespace orvane::design {

std::optional<std::int64_t> truncatedWhole(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    // 2^63 is exactly representable; every double below it and above -2^63 fits.
    constexpr double limit = 9223372036854775808.0;
    // The largest 64-bit integer, 2^63 - 1, has no exact double, so the test is against 2^63
    // itself and includes equality.
    if (value >= limit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value <= -limit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(std::trunc(value));
}

double clampedFraction(double value, double lower, double upper, double whenNaN) {
    // Not-a-number fails both comparisons below and would come back unchanged.
    if (std::isnan(value)) {
        return whenNaN;
    }
    return value < lower ? lower : (value > upper ? upper : value);
}

std::string percentValueText(double fraction) {
    const auto whole = truncatedWhole(fraction * 100);
    if (!whole) {
        return missingFigure;
    }
    return std::to_string(*whole) + " percent";
}

} // namespace orvane::design

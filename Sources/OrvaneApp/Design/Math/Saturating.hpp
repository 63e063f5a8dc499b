#pragma once
// The one place a floating-point figure becomes an integer. A cast of a value that is not a
// number, infinite or beyond the integer's range is undefined behaviour, so every view that
// shows a whole number of a double goes through here and shows "—" for what has none.

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::design {

// The text shown in place of a figure that has no value.
inline constexpr const char* missingFigure = "—";

// `value` truncated toward zero; none when it is not finite; a finite value beyond the range
// of a 64-bit integer saturates to the nearest bound.
std::optional<std::int64_t> truncatedWhole(double value);

// `value` clamped into [lower, upper]; not-a-number gives `whenNaN`.
double clampedFraction(double value, double lower, double upper, double whenNaN);

// The accessibility value of a fraction: the fraction times 100, truncated, and " percent"
// (0.999 reads "99 percent"); "—" when it is not a finite number.
std::string percentValueText(double fraction);

} // namespace orvane::design

/*
 * Stateless helpers that turn a double or a Reading into what a screen may show.
 */
#include "OrvaneApp/Views/NumberText.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvane {

std::string formattedNumber(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

long long wholePart(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    // Clamped first, since casting a double beyond the range of long long is undefined; 1e20 gives
    // 1000000000000000.
    return static_cast<long long>(std::trunc(std::clamp(value, -1e15, 1e15)));
}

std::optional<double> shownValue(const Reading& reading) {
    if (!reading.value || !reading.status.isUsable()) {
        return std::nullopt;
    }
    return reading.value;
}

} // namespace orvane

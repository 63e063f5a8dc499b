/*
 * Maps values to points in two steps: forValues fixes the value range, and points() scales each
 * finite value from that range into the given size.
 */
#include "OrvaneApp/Design/Math/SparklineGeometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane::design {

SparklineGeometry SparklineGeometry::forValues(std::span<const double> values,
                                               std::optional<std::pair<double, double>> domain) {
    SparklineGeometry geometry;
    if (domain) {
        geometry.lower = domain->first;
        geometry.upper = domain->second;
    } else {
        // Starting at 0 keeps zero in the range unless all values are negative: 2 and 6 give 0 to
        // 6, while -3 and -1 give -3 to -1.
        double lowest = 0;
        double highest = -std::numeric_limits<double>::infinity();
        for (const double value : values) {
            if (std::isfinite(value)) {
                lowest = std::min(lowest, value);
                highest = std::max(highest, value);
            }
        }
        geometry.lower = lowest;
        geometry.upper = std::isfinite(highest) ? highest : lowest;
    }
    // Upper must not lie below lower, or the clamp in points() is undefined. Around 0 the tiny
    // step also gives an all-zero series a range, so its line lies at the bottom; at ordinary
    // magnitudes the step is lost in rounding.
    geometry.upper =
        std::max(geometry.upper, geometry.lower + std::numeric_limits<double>::denorm_min());
    return geometry;
}

std::vector<QPointF> SparklineGeometry::points(std::span<const double> values, QSizeF size) const {
    std::vector<QPointF> result;
    if (values.size() < 2) {
        return result;
    }
    result.reserve(values.size());
    const double span = upper - lower;
    const double last = static_cast<double>(values.size() - 1);
    for (std::size_t index = 0; index < values.size(); ++index) {
        const double value = values[index];
        if (!std::isfinite(value)) {
            continue;
        }
        const double x = size.width() * static_cast<double>(index) / last;
        const double clamped = std::clamp(value, lower, upper);
        const double share = span > 0 && std::isfinite(span) ? (clamped - lower) / span : 0.5;
        // Qt's y axis points down, so the share is turned over: 8 in a range of 0 to 10 lies 0.2
        // of the height from the top.
        result.emplace_back(x, size.height() * (1 - share));
    }
    return result;
}

} // namespace orvane::design

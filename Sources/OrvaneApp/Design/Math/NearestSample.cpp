/*
 * Turns a hovered time into a sample index: hoverTolerance picks how far away a sample may lie,
 * and nearestSample searches the ordered samples and drops a result beyond that.
 */
#include "OrvaneApp/Design/Math/NearestSample.hpp"

#include <cmath>

namespace orvane::design {

double hoverTolerance(SeriesPoints points, std::optional<double> maxGap, ClosedRange timeAxis) {
    const double tolerance = maxGap ? *maxGap : inferredGap(points);
    if (!std::isfinite(tolerance)) {
        return 0.02 * timeAxis.length();
    }
    return tolerance;
}

std::optional<std::size_t> nearestSample(SeriesPoints points, double time, double tolerance) {
    if (points.empty() || std::isnan(time)) {
        return std::nullopt;
    }
    std::size_t low = 0;
    std::size_t high = points.size() - 1;
    // Ends at the first sample not earlier than the time, or at the last sample when all are
    // earlier. The nearest is then this one or the one before it.
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (points[middle].time.secondsSince1970 < time) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    std::size_t chosen = low;
    double distance = std::abs(points[low].time.secondsSince1970 - time);
    if (low >= 1) {
        const double earlier = std::abs(points[low - 1].time.secondsSince1970 - time);
        // For samples at 10 and 20, time 15 is 5 from both and reads the one at 10.
        if (earlier <= distance) {
            chosen = low - 1;
            distance = earlier;
        }
    }
    if (distance <= tolerance) {
        return chosen;
    }
    return std::nullopt;
}

} // namespace orvane::design

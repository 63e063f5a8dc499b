/*
 * Both functions scan all samples for the smallest and largest finite number, starting from
 * infinite bounds that stay infinite only if none is found. Ranges that would be empty are then
 * widened, because LinearScale divides by their length.
 */
#include "OrvaneApp/Design/Math/ChartDomains.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane::design {

ClosedRange autoDomain(std::span<const SeriesPoints> series, bool withBand) {
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
    const auto collect = [&](double number) {
        if (std::isfinite(number)) {
            lowest = std::min(lowest, number);
            highest = std::max(highest, number);
        }
    };
    for (const SeriesPoints points : series) {
        for (const SamplePoint& point : points) {
            collect(point.value);
            if (withBand) {
                collect(point.min);
                collect(point.max);
            }
        }
    }
    // One test is enough, since both bounds become finite with the first number collected.
    if (!std::isfinite(lowest)) {
        lowest = 0;
        highest = 1;
    }
    const double lower = std::min(lowest, 0.0);
    // Reached when the values are all zero, or all the same negative number: only -5 gives -5 to
    // -4.
    if (lower >= highest) {
        return {lower, lower + 1};
    }
    // The absolute value makes the headroom point upwards: a highest value of -5 gives -4.6, where
    // 1.08 times it would cut the sample off.
    return {lower, highest + 0.08 * std::abs(highest)};
}

ClosedRange dataXDomain(std::span<const SeriesPoints> series, Date now) {
    double earliest = std::numeric_limits<double>::infinity();
    double latest = -std::numeric_limits<double>::infinity();
    for (const SeriesPoints points : series) {
        for (const SamplePoint& point : points) {
            if (std::isfinite(point.time.secondsSince1970)) {
                earliest = std::min(earliest, point.time.secondsSince1970);
                latest = std::max(latest, point.time.secondsSince1970);
            }
        }
    }
    if (!std::isfinite(earliest)) {
        return {now.secondsSince1970 - 60, now.secondsSince1970};
    }
    if (latest > earliest) {
        return {earliest, latest};
    }
    return {earliest - 30, earliest + 30};
}

} // namespace orvane::design

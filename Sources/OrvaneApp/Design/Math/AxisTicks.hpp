#pragma once
// Where a chart's axes put their grid lines: round values near a desired count.

#include "OrvaneApp/Design/Math/ChartDomains.hpp"

#include <vector>

namespace orvane::design {

// Multiples of 1, 2 or 5 times a power of ten inside `range`, about `desired` of them.
std::vector<double> valueTicks(ClosedRange range, int desired);

struct TimeTicks {
    // Seconds since 1970, inside the range.
    std::vector<double> times;
    // The spacing chosen, in seconds; tells the labels whether to show seconds, times or days.
    double step = 0;
};

// Round clock times inside `range` (seconds since 1970): steps of seconds, minutes, hours or
// days, about `desired` of them. Steps of a day or more fall on midnights UTC.
TimeTicks timeTicks(ClosedRange range, int desired);

} // namespace orvane::design

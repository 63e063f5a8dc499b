#pragma once
// Which sample a hovered time reads: the closer of the two samples around it, and only within a
// tolerance, so that hovering over a gap reads nothing.

#include "OrvaneApp/Design/Math/ChartDomains.hpp"

#include <optional>

namespace orvane::design {

// `maxGap` when given, else the series' inferred gap; when that is infinite (fewer than three
// samples), 2 % of the time axis in use.
double hoverTolerance(SeriesPoints points, std::optional<double> maxGap, ClosedRange timeAxis);

// The index of the sample nearest to `time` (seconds since 1970), within `tolerance`; the
// earlier one on a tie. Points must be in ascending time order: a binary search finds them.
std::optional<std::size_t> nearestSample(SeriesPoints points, double time, double tolerance);

} // namespace orvane::design

#pragma once
// How a series of samples is cut into runs that are drawn as separate lines, so that time when
// nothing was recorded (the application was not running, the machine slept) shows as empty
// space instead of a straight line across it.

#include "OrvaneCore/Stores/SamplePoint.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace orvane::design {

using SeriesPoints = std::span<const SamplePoint>;

// The gap threshold a series implies: 3.5 times its median spacing (the upper middle one for an
// even count), at least 5 seconds; infinite for fewer than 3 points, which are never split.
double inferredGap(SeriesPoints points);

// One run of consecutive samples of one series: the points [first, first + count) of that
// series, drawn as one connected line (or one marker when `count` is 1).
struct SeriesRun {
    std::size_t series = 0;
    // The run's position within its series, from 0; it names the run ("Charge#1").
    std::size_t index = 0;
    std::size_t first = 0;
    std::size_t count = 0;

    friend bool operator==(const SeriesRun&, const SeriesRun&) = default;
};

// The runs of every series, series by series. A series is cut wherever two consecutive samples
// lie strictly further apart than `maxGap`, or than its own inferred gap when `maxGap` is
// absent. A sample whose time or value is not finite is left out and cuts the run it is in.
std::vector<SeriesRun> seriesRuns(std::span<const SeriesPoints> series,
                                  std::optional<double> maxGap);

} // namespace orvane::design

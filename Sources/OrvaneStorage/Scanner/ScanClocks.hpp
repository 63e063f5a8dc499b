#pragma once

#include "OrvaneCore/Time/Date.hpp"

#include <chrono>
#include <functional>

namespace orvane {

// The two clocks of a walk: the wall clock dates what it writes, the monotonic clock
// measures durations and spaces progress reports. Both are injectable so that tests can
// drive the throttle without sleeping.
struct ScanClocks {
    using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

    Clock wall = systemClock();
    MonotonicClock monotonic = [] { return std::chrono::steady_clock::now(); };
};

} // namespace orvane

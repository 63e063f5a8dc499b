#pragma once

#include "OrvaneMetrics/Samplers/CPUTicks.hpp"

#include <cstdint>
#include <optional>

// The two differences every rate of the samplers is built from.
namespace orvane::CPUMath {

struct BusyShares {
    double busy = 0;
    double user = 0;
    double system = 0;

    friend bool operator==(const BusyShares&, const BusyShares&) = default;
};

// Busy, user (nice included) and system share in percent between two readings of one
// processor; all 0 when a counter went down or the counters did not move.
BusyShares busyPercent(const CPUTicks& previous, const CPUTicks& current);

// Percent of one core a process used; absent for 0.05 s or less or a counter that went down.
std::optional<double> processPercent(std::uint64_t previousCPUNanos, std::uint64_t currentCPUNanos,
                                     double wallSeconds);

// Units per second; absent for 0.05 s or less or a counter that went down.
std::optional<double> rate(std::uint64_t previous, std::uint64_t current, double seconds);

// The shortest interval a rate is taken over.
inline constexpr double minimumInterval = 0.05;

} // namespace orvane::CPUMath

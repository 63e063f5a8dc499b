/*
 * Turns pairs of cumulative counter readings into percentages and rates. The functions keep no
 * state: the caller holds the earlier reading and passes both, and a pair that cannot give a
 * meaningful difference yields zeros or an absent value.
 */
#include "OrvaneMetrics/Samplers/CPUMath.hpp"

#include <algorithm>

namespace orvane::CPUMath {

BusyShares busyPercent(const CPUTicks& previous, const CPUTicks& current) {
    // Each counter is checked by itself because the unsigned differences below would wrap to huge
    // values.
    if (current.user < previous.user || current.system < previous.system ||
        current.idle < previous.idle || current.nice < previous.nice) {
        return {};
    }
    const auto sum = [](const CPUTicks& ticks) {
        return ticks.user + ticks.system + ticks.idle + ticks.nice;
    };
    if (sum(current) <= sum(previous)) {
        return {};
    }
    const auto total = static_cast<double>(sum(current) - sum(previous));
    // With user +30, nice +10, system +20 and idle +40, the total is 100: busy 60, user 40, system
    // 20.
    const auto user =
        static_cast<double>((current.user - previous.user) + (current.nice - previous.nice));
    const auto system = static_cast<double>(current.system - previous.system);
    return BusyShares{
        std::min((user + system) / total * 100, 100.0),
        std::min(user / total * 100, 100.0),
        std::min(system / total * 100, 100.0),
    };
}

std::optional<double> processPercent(std::uint64_t previousCPUNanos, std::uint64_t currentCPUNanos,
                                     double wallSeconds) {
    // The negated comparison also turns away a NaN interval.
    if (!(wallSeconds > minimumInterval) || currentCPUNanos < previousCPUNanos) {
        return std::nullopt;
    }
    // 500,000,000 ns over 2 s is 25 percent; a process running on several cores can exceed 100.
    return static_cast<double>(currentCPUNanos - previousCPUNanos) / 1e9 / wallSeconds * 100;
}

std::optional<double> rate(std::uint64_t previous, std::uint64_t current, double seconds) {
    if (!(seconds > minimumInterval) || current < previous) {
        return std::nullopt;
    }
    return static_cast<double>(current - previous) / seconds;
}

} // namespace orvane::CPUMath

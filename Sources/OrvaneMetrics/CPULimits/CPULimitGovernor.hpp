#pragma once

#include "OrvaneMetrics/CPULimits/CPULimitRule.hpp"
#include "OrvaneMetrics/Snapshots/ProcessSample.hpp"

#include <map>
#include <string>
#include <vector>

namespace orvane {

// Plans the share of wall-clock time each process under a CPU-limit rule may run. A
// feedback controller without state: it estimates each application's demand from what its
// processes used at the fractions applied last time (the caller's `current` map) and moves
// part of the way towards the fraction that keeps the application under its limit.
class CPULimitGovernor {
public:
    struct Target {
        ProcessSample process;
        CPULimitRule rule;
        // 0.05 to 1; 1 means no limit.
        double runFraction = 1;

        friend bool operator==(const Target&, const Target&) = default;
    };

    static constexpr double floor = 0.05;
    static constexpr double headroom = 0.9;
    static constexpr double gain = 0.6;
    static constexpr double snap = 0.97;

    CPULimitGovernor() = delete;

    // One target per process an enabled rule matches, rule by rule in the given order and
    // in process order within a rule; a process two rules match is listed for each.
    // `current` maps a process key ("pid:startTime") to the fraction applied to it last
    // time; a process without an entry ran free.
    static std::vector<Target> plan(const std::vector<CPULimitRule>& rules,
                                    const std::vector<ProcessSample>& processes,
                                    const std::map<std::string, double>& current);
};

} // namespace orvane

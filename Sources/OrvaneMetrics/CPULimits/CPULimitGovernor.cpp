/*
 * Works out how large a share of running time each limited process should get next, from its rule,
 * measured use and present share.
 */
#include "OrvaneMetrics/CPULimits/CPULimitGovernor.hpp"

#include <algorithm>

namespace orvane {

std::vector<CPULimitGovernor::Target>
CPULimitGovernor::plan(const std::vector<CPULimitRule>& rules,
                       const std::vector<ProcessSample>& processes,
                       const std::map<std::string, double>& current) {
    std::vector<Target> targets;
    for (const auto& rule : rules) {
        if (!rule.enabled) {
            continue;
        }
        std::vector<const ProcessSample*> matched;
        for (const auto& process : processes) {
            if (rule.matches(process)) {
                matched.push_back(&process);
            }
        }
        if (matched.empty()) {
            continue;
        }
        // Processes matched by one rule share one budget: their use is summed, and the largest
        // share in force stands for the group. A process without an entry counts as unthrottled,
        // 1.0.
        double used = 0;
        double largest = 0;
        for (const auto* process : matched) {
            used += process->cpuPercent.value_or(0);
            const auto applied = current.find(process->id());
            largest = std::max(largest, applied == current.end() ? 1.0 : applied->second);
        }
        // Estimates use without throttling: 40 percent at a share of 0.5 means 80. A limit of 20
        // then gives a goal of 0.25.
        const double demand = used / std::max(largest, floor);
        double fraction = 1;
        if (demand > headroom * rule.limitPercent) {
            const double goal = std::min(rule.limitPercent / std::max(demand, 1.0), 1.0);
            fraction = largest + gain * (goal - largest);
        }
        fraction = std::clamp(fraction, floor, 1.0);
        if (fraction > snap) {
            fraction = 1;
        }
        for (const auto* process : matched) {
            targets.push_back({*process, rule, fraction});
        }
    }
    return targets;
}

} // namespace orvane

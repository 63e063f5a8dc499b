/*
 * Collapses repeated alerts by sorting them newest first and keeping the first of each group key.
 */
#include "OrvaneApp/Model/Live/AlertGrouping.hpp"

#include "OrvaneMetrics/Alerts/Detectors.hpp"

#include <algorithm>
#include <unordered_set>

namespace orvane {

std::string alertGroup(const SystemAlert& alert) {
    if (const auto name = Detectors::runawayProcessName(alert)) {
        return "runaway-cpu-name:" + *name;
    }
    return alert.kind;
}

bool newerThan(const SystemAlert& lhs, const SystemAlert& rhs) {
    return lhs.createdAt > rhs.createdAt;
}

std::vector<SystemAlert> onePerGroup(const std::vector<SystemAlert>& alerts) {
    std::vector<SystemAlert> kept;
    std::unordered_set<std::string> seen;
    for (const auto& alert : alerts) {
        // `insert` reports true only for a key not seen before, so input order decides which alert
        // survives. Kind A at 10, B at 20 and A at 30, once sorted, leave A at 30 and B at 20.
        if (seen.insert(alertGroup(alert)).second) {
            kept.push_back(alert);
        }
    }
    return kept;
}

std::vector<SystemAlert> newestOfEachGroup(std::vector<SystemAlert> alerts) {
    std::stable_sort(alerts.begin(), alerts.end(), newerThan);
    return onePerGroup(alerts);
}

} // namespace orvane

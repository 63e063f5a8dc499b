/*
 * Reduces the active alerts to one tint by testing for the worst severity first, so their order
 * has no effect.
 */
#include "OrvaneApp/Views/Shell/RootRules.hpp"

#include <algorithm>

namespace orvane {

StateTone stateTone(const std::vector<SystemAlert>& alerts) {
    const auto any = [&](AlertSeverity severity) {
        return std::any_of(alerts.begin(), alerts.end(),
                           [&](const SystemAlert& alert) { return alert.severity == severity; });
    };
    if (any(AlertSeverity::critical)) {
        return StateTone::bad;
    }
    if (any(AlertSeverity::warning)) {
        return StateTone::warn;
    }
    // An empty list ends here too.
    return StateTone::good;
}

} // namespace orvane

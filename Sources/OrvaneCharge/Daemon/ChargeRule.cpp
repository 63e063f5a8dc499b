/*
 * Turns the configured limit, the mode flags and the battery level or offered limits into one
 * choice, keeping no state between calls. Both choices start from effectiveLimit, so 82 and 80
 * behave alike. The cases in decide stand in order of priority, and the first match wins.
 */
#include "OrvaneCharge/Daemon/ChargeRule.hpp"

#include "OrvaneCharge/ChargeConfig.hpp"

namespace orvane {

int ChargeRule::effectiveLimit(int limit) {
    return static_cast<int>(ChargeConfig::sanitize(limit));
}

ChargeRule ChargeRule::decide(int limit, int discharge, bool travelMode, int percent) {
    const int target = effectiveLimit(limit);
    constexpr std::string_view unreadable = "battery level unreadable: charging normally";
    if (target == 0) {
        return {true, Charging::allow, readable(percent) ? "no limit" : unreadable};
    }
    // This has to precede the comparisons: a level of 101 would otherwise count as above the limit
    // and pause charging.
    if (!readable(percent)) {
        return {true, Charging::allow, unreadable};
    }
    if (travelMode) {
        return {true, Charging::allow, "travel mode: charging to 100%"};
    }
    if (percent > target) {
        return discharge == 1
                   ? ChargeRule{false, Charging::inhibit, "above limit: discharging to limit"}
                   : ChargeRule{true, Charging::inhibit, "above limit: charging paused"};
    }
    if (percent == target) {
        return {true, Charging::inhibit, "limit reached: charging paused"};
    }
    if (percent <= target - 3) {
        return {true, Charging::allow, "below limit: charging"};
    }
    // For a target of 80 this is 78 and 79, where the earlier state stands so that charging does
    // not switch at every point.
    return {true, Charging::unchanged, "within hysteresis band"};
}

int ChargeRule::nativeLimit(int limit, bool travelMode, const std::vector<int>& offered) {
    const int target = effectiveLimit(limit);
    if (travelMode || target == 0 || offered.empty()) {
        return 0;
    }
    // 0 can mean none found because candidates below 1 are skipped.
    int above = 0;
    int below = 0;
    for (const int candidate : offered) {
        if (candidate < 1 || candidate > 99) {
            continue;
        }
        if (candidate >= target && (above == 0 || candidate < above)) {
            above = candidate;
        } else if (candidate < target && candidate > below) {
            below = candidate;
        }
    }
    return above != 0 ? above : below;
}

} // namespace orvane

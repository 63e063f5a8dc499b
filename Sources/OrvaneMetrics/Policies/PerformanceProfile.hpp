#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Records/PerformanceProfileID.hpp"
#include "OrvaneMetrics/Alerts/AlertThresholds.hpp"
#include "OrvaneMetrics/Policies/PolicySuggestion.hpp"
#include "OrvaneMetrics/Policies/ProtectionContext.hpp"
#include "OrvaneMetrics/Snapshots/SystemSnapshot.hpp"
#include "OrvaneMetrics/Snapshots/ThermalStateLevel.hpp"

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace orvane {

// A bundle of sampling intervals, alert thresholds and one rule for proposing lower
// priorities, under one of the fixed profile identities. Built in code; nothing is read.
struct PerformanceProfile {
    PerformanceProfileID id = PerformanceProfileID::balanced;
    std::string name;
    std::string summary;
    double foregroundSampleSeconds = 2;
    double backgroundSampleSeconds = 10;
    double processSampleSeconds = 5;
    AlertThresholds thresholds;
    // Percent of one core from which a process is proposed for a lower priority; absent
    // when the profile proposes nothing.
    std::optional<double> suggestBackgroundAboveCPUPercent;
    bool suggestOnlyOnBattery = false;
    // Propose only at this thermal state or a worse one.
    std::optional<ThermalStateLevel> suggestAtThermalState;

    // The built-in profile; custom has the values of balanced under its own id and name.
    static PerformanceProfile builtIn(PerformanceProfileID id);
    // balanced, batterySaver, quietCool, performance, developer; custom is not listed.
    static std::vector<PerformanceProfile> allBuiltIn();

    // At most five proposals to lower the priority of busy, unprotected processes other
    // than the frontmost one, highest CPU first (equal values in snapshot order); none
    // when the profile proposes nothing or the battery or thermal condition is not met.
    std::vector<PolicySuggestion> suggestions(const SystemSnapshot& snapshot,
                                              const ProtectionContext& context) const;

    friend bool operator==(const PerformanceProfile&, const PerformanceProfile&) = default;
};

JSONValue toJSON(const PerformanceProfile& profile);
PerformanceProfile fromJSON(const JSONValue& value, std::type_identity<PerformanceProfile>);

} // namespace orvane

/*
 * Builds the fixed profiles from literals and converts a profile to and from JSON. builtIn chooses
 * all the values: each profile starts from default-constructed AlertThresholds, and those that
 * deviate overwrite single fields afterwards, so a change to those defaults reaches every
 * threshold not named here. The suggestion fields set here are the conditions that suggestions()
 * later tests against a snapshot. No state is kept, so calls may come in any order, and each
 * returns a fresh value that the caller may change.
 */
#include "OrvaneMetrics/Policies/PerformanceProfile.hpp"

#include "OrvaneMetrics/Internal/RecordJSON.hpp"

namespace orvane {

namespace {

constexpr const char* defaultSummary =
    "Default sampling and alerts. Suggests nothing unless something is clearly wrong.";

// Shared by balanced, custom and the fallback of builtIn, which differ only in id and name. With
// the CPU limit absent, suggestions() returns an empty list at its first check and never looks at
// the other two conditions.
PerformanceProfile balanced(PerformanceProfileID id, std::string name) {
    return PerformanceProfile{
        .id = id,
        .name = std::move(name),
        .summary = defaultSummary,
        .foregroundSampleSeconds = 2,
        .backgroundSampleSeconds = 10,
        .processSampleSeconds = 5,
        .thresholds = AlertThresholds{},
        .suggestBackgroundAboveCPUPercent = std::nullopt,
        .suggestOnlyOnBattery = false,
        .suggestAtThermalState = std::nullopt,
    };
}

} // namespace

PerformanceProfile PerformanceProfile::builtIn(PerformanceProfileID id) {
    switch (id) {
    case PerformanceProfileID::balanced:
        return balanced(id, "Balanced");
    case PerformanceProfileID::custom:
        return balanced(id, "Custom");
    case PerformanceProfileID::batterySaver: {
        PerformanceProfile profile{
            .id = id,
            .name = "Battery Saver",
            .summary =
                "Kestrin samples less often and, on battery, points out background processes that "
                "keep the CPU busy.",
            .foregroundSampleSeconds = 5,
            .backgroundSampleSeconds = 30,
            .processSampleSeconds = 15,
            .thresholds = AlertThresholds{},
            .suggestBackgroundAboveCPUPercent = 30,
            .suggestOnlyOnBattery = true,
            .suggestAtThermalState = std::nullopt,
        };
        // The initialiser has already set the default thresholds, so only these three deviate.
        // With the limit of 30 above, a process at exactly 30 % still qualifies, because
        // suggestions() drops only lower values; while the battery is not discharging, nothing is
        // proposed whatever the load.
        profile.thresholds.runawayCPUSeconds = 300;
        profile.thresholds.highPowerWatts = 25;
        profile.thresholds.batteryDrainPercentPerHour = 18;
        return profile;
    }
    case PerformanceProfileID::quietCool: {
        PerformanceProfile profile{
            .id = id,
            .name = "Quiet / Cool",
            .summary = "Earlier heat alerts; when the system reports thermal pressure, suggests "
                       "lowering the priority of heavy background work.",
            .foregroundSampleSeconds = 3,
            .backgroundSampleSeconds = 15,
            .processSampleSeconds = 5,
            .thresholds = AlertThresholds{},
            .suggestBackgroundAboveCPUPercent = 50,
            .suggestOnlyOnBattery = false,
            .suggestAtThermalState = ThermalStateLevel::fair,
        };
        // An example for the conditions above: an unprotected process at 60 % that is not in front
        // is proposed once the thermal state is fair or worse, on battery or not. One at 40 %
        // stays under the limit of 50 and is left out.
        profile.thresholds.runawayCPUSeconds = 300;
        profile.thresholds.thermalSustainedSeconds = 120;
        profile.thresholds.highPowerWatts = 30;
        return profile;
    }
    case PerformanceProfileID::performance: {
        PerformanceProfile profile{
            .id = id,
            .name = "Performance",
            .summary =
                "Fewer interruptions: long-running heavy work is expected, so CPU and power alerts "
                "are relaxed. No priority suggestions.",
            .foregroundSampleSeconds = 2,
            .backgroundSampleSeconds = 10,
            .processSampleSeconds = 5,
            .thresholds = AlertThresholds{},
            .suggestBackgroundAboveCPUPercent = std::nullopt,
            .suggestOnlyOnBattery = false,
            .suggestAtThermalState = std::nullopt,
        };
        // Half an hour, ten minutes and 80 W, against five minutes, two minutes and 30 W in
        // quietCool. A threshold left out here keeps its default.
        profile.thresholds.runawayCPUSeconds = 1800;
        profile.thresholds.thermalSustainedSeconds = 600;
        profile.thresholds.highPowerWatts = 80;
        return profile;
    }
    case PerformanceProfileID::developer: {
        PerformanceProfile profile{
            .id = id,
            .name = "Developer",
            .summary = "Builds, indexers and containers are normal here: CPU, memory-growth and "
                       "disk-growth alerts are relaxed; process sampling is faster.",
            .foregroundSampleSeconds = 2,
            .backgroundSampleSeconds = 10,
            .processSampleSeconds = 3,
            .thresholds = AlertThresholds{},
            .suggestBackgroundAboveCPUPercent = std::nullopt,
            .suggestOnlyOnBattery = false,
            .suggestAtThermalState = std::nullopt,
        };
        profile.thresholds.runawayCPUSeconds = 1800;
        // 3 GB in decimal units is more than a signed 32-bit integer can hold (2,147,483,647), so
        // these byte counts need a wider type wherever they are copied.
        profile.thresholds.memoryGrowthBytes = 3'000'000'000;
        // 15 GB an hour is about 4.2 MB a second, sustained.
        profile.thresholds.diskGrowthBytesPerHour = 15'000'000'000;
        return profile;
    }
    }
    // Reached only with a value outside the enumerators, such as one cast from an integer. The
    // result then carries the balanced id, not the one passed in, so id, name and values still
    // agree.
    return balanced(PerformanceProfileID::balanced, "Balanced");
}

std::vector<PerformanceProfile> PerformanceProfile::allBuiltIn() {
    return {builtIn(PerformanceProfileID::balanced), builtIn(PerformanceProfileID::batterySaver),
            builtIn(PerformanceProfileID::quietCool), builtIn(PerformanceProfileID::performance),
            builtIn(PerformanceProfileID::developer)};
}

JSONValue toJSON(const PerformanceProfile& profile) {
    JSONValue::Object members{
        {"id", toJSON(profile.id)},
        {"name", profile.name},
        {"summary", profile.summary},
        {"foregroundSampleSeconds", profile.foregroundSampleSeconds},
        {"backgroundSampleSeconds", profile.backgroundSampleSeconds},
        {"processSampleSeconds", profile.processSampleSeconds},
        {"thresholds", toJSON(profile.thresholds)},
        {"suggestOnlyOnBattery", profile.suggestOnlyOnBattery},
    };
    // fromJSON reads these two keys with optionalMember and all the others with requiredMember. A
    // key renamed on one side only would make a required value fail to load and an optional one
    // come back absent.
    RecordJSON::putOptional(members, "suggestBackgroundAboveCPUPercent",
                            profile.suggestBackgroundAboveCPUPercent);
    RecordJSON::putOptional(members, "suggestAtThermalState", profile.suggestAtThermalState);
    return JSONValue(std::move(members));
}

PerformanceProfile fromJSON(const JSONValue& value, std::type_identity<PerformanceProfile>) {
    // The initialisers are positional and must follow the declaration order of the struct. The
    // three intervals are neighbouring doubles, so swapping two of them would still compile and
    // silently mix up the sampling rates.
    return PerformanceProfile{
        value.requiredMember<PerformanceProfileID>("id"),
        value.requiredMember<std::string>("name"),
        value.requiredMember<std::string>("summary"),
        value.requiredMember<double>("foregroundSampleSeconds"),
        value.requiredMember<double>("backgroundSampleSeconds"),
        value.requiredMember<double>("processSampleSeconds"),
        value.requiredMember<AlertThresholds>("thresholds"),
        value.optionalMember<double>("suggestBackgroundAboveCPUPercent"),
        value.requiredMember<bool>("suggestOnlyOnBattery"),
        value.optionalMember<ThermalStateLevel>("suggestAtThermalState"),
    };
}

} // namespace orvane

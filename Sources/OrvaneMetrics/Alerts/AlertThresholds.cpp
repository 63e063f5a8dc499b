/*
 * Writes the alert limits as a flat JSON object and reads them back. Both directions spell out the
 * same member names, so a renamed or added limit has to change in both functions and in the struct
 * together.
 */
#include "OrvaneMetrics/Alerts/AlertThresholds.hpp"

namespace orvane {

JSONValue toJSON(const AlertThresholds& t) {
    return JSONValue::object({
        {"runawayCPUPercent", t.runawayCPUPercent},
        {"runawayCPUSeconds", t.runawayCPUSeconds},
        {"memoryGrowthBytes", t.memoryGrowthBytes},
        {"memoryGrowthSeconds", t.memoryGrowthSeconds},
        {"thermalSustainedSeconds", t.thermalSustainedSeconds},
        {"diskLowPercent", t.diskLowPercent},
        {"diskGrowthBytesPerHour", t.diskGrowthBytesPerHour},
        {"highPowerWatts", t.highPowerWatts},
        {"highPowerSeconds", t.highPowerSeconds},
        {"batteryDrainPercentPerHour", t.batteryDrainPercentPerHour},
        {"swapOutBytesPerSec", t.swapOutBytesPerSec},
        {"swapSustainedSeconds", t.swapSustainedSeconds},
    });
}

// The unnamed tag carries no data; it lets overloads of fromJSON for different result types be
// told apart.
AlertThresholds fromJSON(const JSONValue& value, std::type_identity<AlertThresholds>) {
    // The values are matched to fields by position, so this list must follow the struct's
    // declaration order. Since they are all doubles, the compiler would accept two swapped lines.
    return AlertThresholds{
        value.requiredMember<double>("runawayCPUPercent"),
        value.requiredMember<double>("runawayCPUSeconds"),
        value.requiredMember<double>("memoryGrowthBytes"),
        value.requiredMember<double>("memoryGrowthSeconds"),
        value.requiredMember<double>("thermalSustainedSeconds"),
        value.requiredMember<double>("diskLowPercent"),
        value.requiredMember<double>("diskGrowthBytesPerHour"),
        value.requiredMember<double>("highPowerWatts"),
        value.requiredMember<double>("highPowerSeconds"),
        value.requiredMember<double>("batteryDrainPercentPerHour"),
        value.requiredMember<double>("swapOutBytesPerSec"),
        value.requiredMember<double>("swapSustainedSeconds"),
    };
}

} // namespace orvane

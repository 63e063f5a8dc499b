#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <type_traits>

namespace orvane {

// The limits of every detector; part of the engine configuration and of every profile.
struct AlertThresholds {
    // Percent of one core.
    double runawayCPUPercent = 90;
    double runawayCPUSeconds = 600;
    double memoryGrowthBytes = 1'000'000'000;
    double memoryGrowthSeconds = 900;
    double thermalSustainedSeconds = 300;
    // Free share of a volume's capacity, in percent.
    double diskLowPercent = 10;
    double diskGrowthBytesPerHour = 5'000'000'000;
    double highPowerWatts = 45;
    double highPowerSeconds = 600;
    // Percentage points of charge per hour.
    double batteryDrainPercentPerHour = 25;
    double swapOutBytesPerSec = 5'000'000;
    double swapSustainedSeconds = 60;

    friend bool operator==(const AlertThresholds&, const AlertThresholds&) = default;
};

// The twelve field names as members, all required when reading.
JSONValue toJSON(const AlertThresholds& thresholds);
AlertThresholds fromJSON(const JSONValue& value, std::type_identity<AlertThresholds>);

} // namespace orvane

#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Records/MetricStatus.hpp"
#include "OrvaneCore/Records/Reading.hpp"
#include "OrvaneCore/Time/DateForm.hpp"
#include "OrvaneMetrics/Snapshots/FanReading.hpp"
#include "OrvaneMetrics/Snapshots/SensorReading.hpp"
#include "OrvaneMetrics/Snapshots/ThermalStateLevel.hpp"

#include <optional>
#include <type_traits>
#include <vector>

namespace orvane {

// The heat side of one pass: the system's thermal state, the temperatures, fans and the
// machine's power draw.
struct ThermalSnapshot {
    ThermalStateLevel state = ThermalStateLevel::nominal;
    Reading cpuTemperature;
    Reading gpuTemperature;
    Reading ssdTemperature;
    Reading batteryTemperature;
    std::vector<SensorReading> sensors;
    std::vector<FanReading> fans;
    MetricStatus fanStatus;
    Reading systemPowerWatts;
    // The hottest single processor sensor; absent when not formed.
    std::optional<Reading> cpuPeakTemperature;

    // Built once per process; its readings carry the time of that first use.
    static const ThermalSnapshot& empty();

    friend bool operator==(const ThermalSnapshot&, const ThermalSnapshot&) = default;
};

JSONValue toJSON(const ThermalSnapshot& snapshot, DateForm dates = DateForm::secondsSince1970);
ThermalSnapshot fromJSON(const JSONValue& value, std::type_identity<ThermalSnapshot>);

} // namespace orvane

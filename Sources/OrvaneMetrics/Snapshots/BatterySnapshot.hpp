#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Records/Reading.hpp"
#include "OrvaneCore/Time/DateForm.hpp"
#include "OrvaneMetrics/Snapshots/ChargingState.hpp"

#include <optional>
#include <string>
#include <type_traits>

namespace orvane {

// The battery of one pass. Every figure is a reading: one that cannot be had has no value
// and says why in its status.
struct BatterySnapshot {
    bool isPresent = false;
    Reading chargePercent;
    ChargingState state = ChargingState::unknown;
    bool externalPowerConnected = false;
    Reading cycleCount;
    Reading designCycleCount;
    Reading designCapacityMAh;
    Reading fullChargeCapacityMAh;
    Reading nominalCapacityMAh;
    Reading currentCapacityMAh;
    // Full-charge over design capacity in percent, capped at 110.
    Reading healthPercent;
    Reading systemReportedMaxCapacityPercent;
    std::optional<std::string> systemReportedCondition;
    Reading temperatureCelsius;
    Reading voltage;
    // Negative while discharging.
    Reading amperage;
    // Voltage times current, negative while discharging.
    Reading batteryPowerWatts;
    Reading systemLoadWatts;
    Reading adapterWatts;
    Reading timeRemainingMinutes;
    // Why the battery does not charge although external power is connected.
    std::optional<std::string> notChargingReason;

    // The record of a machine without a battery, built once on first use.
    static const BatterySnapshot& noBattery();

    friend bool operator==(const BatterySnapshot&, const BatterySnapshot&) = default;
};

JSONValue toJSON(const BatterySnapshot& battery, DateForm dates = DateForm::secondsSince1970);
BatterySnapshot fromJSON(const JSONValue& value, std::type_identity<BatterySnapshot>);

} // namespace orvane

#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneMetrics/Snapshots/BatterySnapshot.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// One battery snapshot from the battery's property table (PowerSupplyTable): charge,
// state, capacities, health, temperature, voltage, current, power and time remaining,
// each a reading that says where it came from or why it is missing. Stateless; nothing is
// thrown.
class BatterySampler {
public:
    // What the operating system itself reports about battery health.
    struct SystemReportedHealth {
        std::optional<double> maxCapacityPercent;
        std::optional<std::string> condition;
        friend bool operator==(const SystemReportedHealth&, const SystemReportedHealth&) = default;
    };

    BatterySampler() = delete;

    // The battery of the machine under `root`, or the no-battery snapshot.
    static BatterySnapshot sample(Date now, const std::filesystem::path& root = "/");
    // The rules of the snapshot over any table of the registry's shape. `clock` stamps
    // the readings that are made unavailable.
    static BatterySnapshot parse(const JSONValue& properties,
                                 std::optional<double> iopsSecondsRemaining, Date now,
                                 const Clock& clock = systemClock());
    static std::optional<JSONValue> registryProperties(const std::filesystem::path& root = "/");
    // The operating system's own estimate of seconds remaining: this system keeps none.
    static std::optional<double> iopsTimeRemaining();
    static bool hasInternalBattery(const std::filesystem::path& root = "/");
    // The battery's condition as the kernel reports it ("health" of the power-supply class,
    // in the system's words); this system publishes no maximum capacity of its own. Absent
    // without a battery or a condition.
    static std::optional<SystemReportedHealth>
    systemReportedHealth(const std::filesystem::path& root = "/");
    // The same figures from the report tool's JSON ("system_profiler SPPowerDataType -json").
    static std::optional<SystemReportedHealth> parseSystemProfilerPower(std::string_view json);
};

} // namespace orvane

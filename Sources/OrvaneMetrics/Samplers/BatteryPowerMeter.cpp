/*
 * Reports the battery's discharge rate as the computer's power draw, looking the battery up below
 * `root_` at each call and keeping no reading between calls.
 */
#include "OrvaneMetrics/Samplers/BatteryPowerMeter.hpp"

#include "OrvaneMetrics/Battery/PowerSupplyTable.hpp"

#include <utility>

namespace orvane {

BatteryPowerMeter::BatteryPowerMeter(std::string root) : root_(std::move(root)) {}

bool BatteryPowerMeter::isPresent() const {
    return PowerSupplyTable::batteryFolder(root_).has_value();
}

std::optional<SystemPowerMeter::Measure> BatteryPowerMeter::read(Date) {
    const auto draw = PowerSupplyTable::dischargeDraw(root_);
    if (!draw) {
        return std::nullopt;
    }
    // The label names the files the figure came from, as the table reports them.
    return Measure{draw->watts, "What the battery delivers (" + draw->files + ")"};
}

std::optional<std::string> BatteryPowerMeter::absenceReason() const {
    return "The battery measures the computer's draw only while it runs on battery";
}

} // namespace orvane

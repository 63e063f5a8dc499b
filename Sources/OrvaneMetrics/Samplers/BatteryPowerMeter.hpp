#pragma once

#include "OrvaneMetrics/Samplers/SystemPowerMeter.hpp"

#include <string>

namespace orvane {

// The battery's discharge rate (PowerSupplyTable::dischargeDraw below `root`): the whole
// computer's draw while the battery runs it, nothing while it is on external power.
class BatteryPowerMeter : public SystemPowerMeter {
public:
    explicit BatteryPowerMeter(std::string root = "/");

    // Whether the computer has a battery to read.
    bool isPresent() const;
    std::optional<Measure> read(Date now) override;
    std::optional<std::string> absenceReason() const override;

private:
    std::string root_;
};

} // namespace orvane

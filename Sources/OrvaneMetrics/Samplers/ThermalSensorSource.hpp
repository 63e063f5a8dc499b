#pragma once

#include "OrvaneCore/Records/Provenance.hpp"
#include "OrvaneMetrics/Samplers/FanProbe.hpp"
#include "OrvaneMetrics/Snapshots/SensorReading.hpp"

#include <optional>
#include <vector>

namespace orvane {

// One place temperatures, fans and the machine's power draw can be read from. Every value
// of a source carries the source's provenance.
class ThermalSensorSource {
public:
    virtual ~ThermalSensorSource() = default;

    virtual Provenance provenance() const = 0;
    virtual std::vector<SensorReading> temperatures() = 0;
    virtual FanProbe fans() { return FanProbe::unknown("This source does not expose fans"); }
    virtual std::optional<double> systemPowerWatts() { return std::nullopt; }
    // Whether its sensors stand for their groups, so that later sources leave those groups
    // alone: true where later sources publish the same sensors again.
    virtual bool coversItsGroups() const { return true; }
};

} // namespace orvane

#pragma once

#include "OrvaneMetrics/Samplers/ThermalSensorSource.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

// Temperatures of a reader that names its sensors by product name: here the sensor hub's and
// the other industrial-I/O thermometers (HIDThermalReader). Has no fans and no power figure.
// Its sensors are chips of their own that no other source publishes again, so they leave
// every group to the sources after it.
class HIDSensorSource : public ThermalSensorSource {
public:
    // (name, celsius) pairs, sorted by name, each strictly between 0 and 150 °C.
    using Reader = std::function<std::vector<std::pair<std::string, double>>()>;

    explicit HIDSensorSource(Reader reader);

    Provenance provenance() const override { return Provenance::undocumentedHID; }
    // Repeated names are numbered: the second "PMU tdie1" becomes "PMU tdie1 #2".
    std::vector<SensorReading> temperatures() override;
    bool coversItsGroups() const override { return false; }

    // By the lower-cased name; never cpu or gpu.
    static SensorGroup group(std::string_view name);

private:
    Reader hid_;
};

} // namespace orvane

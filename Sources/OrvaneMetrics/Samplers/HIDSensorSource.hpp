// Runs here only on a reader handed in; this system's sensors come through hwmon instead.
#pragma once

#include "OrvaneMetrics/Samplers/ThermalSensorSource.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

// Temperatures of a reader that names its sensors by product name (the HID temperature
// services of Apple silicon). Exists only where such a reader is handed in; has no fans and
// no power figure.
class HIDSensorSource : public ThermalSensorSource {
public:
    // (name, celsius) pairs, sorted by name, each strictly between 0 and 150 °C.
    using Reader = std::function<std::vector<std::pair<std::string, double>>()>;

    explicit HIDSensorSource(Reader reader);

    Provenance provenance() const override { return Provenance::undocumentedHID; }
    // Repeated names are numbered: the second "PMU tdie1" becomes "PMU tdie1 #2".
    std::vector<SensorReading> temperatures() override;

    // By the lower-cased name; never cpu or gpu.
    static SensorGroup group(std::string_view name);

private:
    Reader hid_;
};

} // namespace orvane

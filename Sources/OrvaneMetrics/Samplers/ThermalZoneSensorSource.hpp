#pragma once

#include "OrvaneMetrics/Samplers/ThermalSensorSource.hpp"

#include <string>
#include <string_view>

namespace orvane {

// Temperatures of the kernel's thermal zones ("/sys/class/thermal/thermal_zoneN" below
// `root`), named by their type ("x86_pkg_temp", "acpitz"); no fans, no power figure.
class ThermalZoneSensorSource : public ThermalSensorSource {
public:
    explicit ThermalZoneSensorSource(std::string root = "/");

    bool hasSensors() const;

    Provenance provenance() const override { return Provenance::publicAPI; }
    // Values strictly between 0 and 150 °C; repeated types numbered "#2", "#3", ….
    std::vector<SensorReading> temperatures() override;

    static SensorGroup group(std::string_view type);

private:
    std::string root_;
};

} // namespace orvane

#pragma once

#include "OrvaneMetrics/Samplers/ThermalSensorSource.hpp"

#include <string>
#include <string_view>

namespace orvane {

// Temperatures and fans of the kernel's hardware monitors ("/sys/class/hwmon" below
// `root`): every "tempN_input" in millidegrees, named after its chip and label
// ("coretemp Package id 0"), and every "fanN_input" with its "_min" and "_max", numbered from
// 0 over the chips in order. Their power meters are read by HwmonPowerMeter.
class HwmonSensorSource : public ThermalSensorSource {
public:
    explicit HwmonSensorSource(std::string root = "/");

    // Whether any monitor publishes a temperature or a fan.
    bool hasSensors() const;

    Provenance provenance() const override { return Provenance::publicAPI; }
    // Values strictly between 0 and 150 °C; repeated names numbered "#2", "#3", ….
    std::vector<SensorReading> temperatures() override;
    FanProbe fans() override;

    // By the chip's name and the sensor's label.
    static SensorGroup group(std::string_view chip, std::string_view label);

private:
    std::string root_;
};

} // namespace orvane

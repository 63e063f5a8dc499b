#pragma once

#include "OrvaneMetrics/Samplers/SystemPowerMeter.hpp"

#include <string>

namespace orvane {

// A power meter among the kernel's hardware monitors ("/sys/class/hwmon" below `root`): the
// channels "powerN_average", else "powerN_input", in microwatts, added up per chip. The
// ACPI power meter ("power_meter") measures the whole computer and is taken first; a
// graphics card's own meter measures only the card and is never taken.
class HwmonPowerMeter : public SystemPowerMeter {
public:
    explicit HwmonPowerMeter(std::string root = "/");

    // Whether a monitor publishes a channel this meter would read.
    bool isPresent() const;
    std::optional<Measure> read(Date now) override;

private:
    std::string root_;
};

} // namespace orvane

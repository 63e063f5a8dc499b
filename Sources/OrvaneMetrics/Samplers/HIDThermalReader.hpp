#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

// The temperature sensors of a sensor hub, read here from the kernel's industrial-I/O
// devices ("/sys/bus/iio/devices/iio:deviceN" below the root), where the HID sensor hub's
// thermometers and every other IIO temperature channel appear: "in_temp[N][_modifier]_input"
// in millidegrees, or "_raw" with the channel's or the device's shared "_scale" and
// "_offset" ((raw + offset) × scale millidegrees).
//
// Holds only its root: every read looks at the files afresh, so one reader may be used from
// any thread.
class HIDThermalReader {
public:
    // A sensor's name and its temperature.
    using Temperature = std::pair<std::string, double>;

    // The reader of the devices below `root`; absent when none publishes a temperature
    // channel.
    static std::optional<HIDThermalReader> open(const std::string& root = "/");

    // Each channel's (name, °C), sorted by name (alike names keep the devices' order), only
    // values strictly between 0 and 150 °C; empty when nothing can be read. A channel is named
    // after its device ("temperature"), with its label, or its number and modifier
    // ("bmi160 temp0", "mlx90614 object").
    std::vector<Temperature> temperatures() const;

private:
    explicit HIDThermalReader(std::string root);

    std::string root_;
};

} // namespace orvane

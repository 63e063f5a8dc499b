#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvane {

// Temperature sensors, and the fans beside them, as the kernel's hardware-monitoring and
// thermal-zone classes publish them (/sys/class/hwmon, /sys/class/thermal) under a root
// folder. A sensor is named after its chip and label ("coretemp Package id 0"), a thermal
// zone after its type; a fan after its chip and label or number ("thinkpad fan1").
class HIDThermalReader {
public:
    struct Reading {
        std::string name;
        double celsius = 0;
        friend bool operator==(const Reading&, const Reading&) = default;
    };
    struct Fan {
        std::string name;
        double rpm = 0;
        friend bool operator==(const Fan&, const Fan&) = default;
    };

    // Absent when the root has neither class folder, as on a machine without sensors.
    static std::unique_ptr<HIDThermalReader> open(const std::filesystem::path& root = "/");

    // Sensors reading strictly between 0 and 150 °C, sorted by name; sensors of the same
    // name stay in the kernel's order. Empty when nothing can be read.
    std::vector<Reading> temperatures() const;
    // Fans with a speed of 0 rpm or more, sorted by name the same way.
    std::vector<Fan> fans() const;

    explicit HIDThermalReader(std::filesystem::path root);

private:
    std::filesystem::path root_;
    mutable std::mutex lock_;
};

} // namespace orvane

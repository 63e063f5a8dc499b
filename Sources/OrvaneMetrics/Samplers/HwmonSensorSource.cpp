/*
 * Reads temperatures and fan speeds from the hardware monitor chips. Each public call lists the
 * chips again and picks the sensor files out of their entries by number, so chips that come or go
 * are noticed at the next call. Temperatures are filtered, named and grouped one by one, while
 * fans are collected first and then summed up as speeds, as fans without a speed, or as the base
 * class's answer.
 */
#include "OrvaneMetrics/Samplers/HwmonSensorSource.hpp"

#include "OrvaneMetrics/Samplers/Internal/NumberedEntries.hpp"
#include "Platform/AsciiCase.hpp"
#include "Platform/SystemFiles.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

namespace orvane {

namespace {

struct Chip {
    std::string folder;
    std::string name;
    std::vector<std::string> entries;
};

std::vector<Chip> chips(const std::string& root) {
    const auto folder = platform::SystemFiles::under(root, "/sys/class/hwmon");
    std::vector<Chip> result;
    for (const auto number :
         NumberedEntries::numbers(platform::SystemFiles::entries(folder), "hwmon", "")) {
        Chip chip;
        chip.folder = folder + "/hwmon" + std::to_string(number);
        // The folder name stands in when the name can't be read, and then also decides the group.
        chip.name = platform::SystemFiles::firstLine(chip.folder + "/name")
                        .value_or("hwmon" + std::to_string(number));
        chip.entries = platform::SystemFiles::entries(chip.folder);
        result.push_back(std::move(chip));
    }
    return result;
}

// Thousandths to whole units, keeping the fraction: 45500 becomes 45.5.
std::optional<double> milli(const std::string& path) {
    const auto value = platform::SystemFiles::signedNumber(path);
    if (!value) {
        return std::nullopt;
    }
    return static_cast<double>(*value) / 1000;
}

} // namespace

HwmonSensorSource::HwmonSensorSource(std::string root) : root_(std::move(root)) {}

bool HwmonSensorSource::hasSensors() const {
    for (const auto& chip : chips(root_)) {
        // Looks at file names alone, so a sensor counts here even if its value can't be read or is
        // out of range.
        if (!NumberedEntries::numbers(chip.entries, "temp", "_input").empty() ||
            !NumberedEntries::numbers(chip.entries, "fan", "_input").empty()) {
            return true;
        }
    }
    return false;
}

// The tests run from specific to loose and the first match wins. A chip "nvme" with the label
// "Battery" is an ssd, and "cpu_soc" is cpu rather than soc. The label matters in the battery test
// alone.
SensorGroup HwmonSensorSource::group(std::string_view chip, std::string_view label) {
    const auto name = platform::asciiLowercased(chip);
    const auto sensor = platform::asciiLowercased(label);
    const auto is = [&](std::initializer_list<const char*> names) {
        return std::any_of(names.begin(), names.end(),
                           [&](const char* candidate) { return name == candidate; });
    };
    // Whole names are compared here, in lower case; the prefix test beside it also takes in names
    // such as "cpu0_thermal".
    if (is({"coretemp", "k10temp", "k8temp", "zenpower", "via_cputemp", "cpu_thermal"}) ||
        name.rfind("cpu", 0) == 0) {
        return SensorGroup::cpu;
    }
    if (is({"amdgpu", "radeon", "nouveau", "i915", "xe"}) || name.rfind("gpu", 0) == 0) {
        return SensorGroup::gpu;
    }
    if (is({"nvme", "drivetemp"})) {
        return SensorGroup::ssd;
    }
    if (name.find("bat") != std::string::npos || sensor.find("battery") != std::string::npos) {
        return SensorGroup::battery;
    }
    if (name.find("soc") != std::string::npos) {
        return SensorGroup::soc;
    }
    return SensorGroup::other;
}

std::vector<SensorReading> HwmonSensorSource::temperatures() {
    std::vector<SensorReading> readings;
    NumberedEntries::Numbering numbering;
    for (const auto& chip : chips(root_)) {
        for (const auto number : NumberedEntries::numbers(chip.entries, "temp", "_input")) {
            const auto prefix = chip.folder + "/temp" + std::to_string(number);
            const auto celsius = milli(prefix + "_input");
            // Zero and below or 150 and above are dropped, such as the 0 of an input with nothing
            // connected.
            if (!celsius || !(*celsius > 0 && *celsius < 150)) {
                continue;
            }
            const auto label = platform::SystemFiles::firstLine(prefix + "_label");
            // A missing or empty label falls back to the number: "nvme temp2".
            const auto name = chip.name + " " +
                              (label && !label->empty() ? *label : "temp" + std::to_string(number));
            // The key is asked for after the range check, so a dropped sensor uses up no "#"
            // number. The group takes the chip name and label separately, not the joined name.
            readings.push_back(SensorReading{
                numbering.key(name), group(chip.name, label.value_or("")), *celsius, provenance()});
        }
    }
    return readings;
}

FanProbe HwmonSensorSource::fans() {
    std::vector<FanReading> fans;
    std::int64_t listed = 0;
    for (const auto& chip : chips(root_)) {
        for (const auto number : NumberedEntries::numbers(chip.entries, "fan", "_input")) {
            // Counted before the read, so a fan that fails keeps its place: if the second of three
            // is unreadable, the others are still 0 and 2.
            const auto index = listed++;
            const auto prefix = chip.folder + "/fan" + std::to_string(number);
            // A speed of 0 is a reading like the others and is kept as a standing fan; just an
            // unreadable file is skipped.
            const auto rpm = platform::SystemFiles::signedNumber(prefix + "_input");
            if (!rpm) {
                continue;
            }
            const auto optionalRPM = [&](const char* suffix) -> std::optional<double> {
                const auto value = platform::SystemFiles::signedNumber(prefix + suffix);
                return value ? std::optional<double>(static_cast<double>(*value)) : std::nullopt;
            };
            fans.push_back(FanReading{index, static_cast<double>(*rpm), optionalRPM("_min"),
                                      optionalRPM("_max")});
        }
    }
    if (!fans.empty()) {
        return FanProbe::fans(std::move(fans));
    }
    // Fan files exist but none gave a number, which must not be taken for a machine without fans.
    if (listed > 0) {
        return FanProbe::unknown("The hardware monitor reports " + std::to_string(listed) +
                                 " fan(s) but returned no speed");
    }
    return ThermalSensorSource::fans();
}

} // namespace orvane

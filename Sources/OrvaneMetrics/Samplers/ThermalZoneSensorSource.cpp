/*
 * Turns the kernel's thermal zones into sensor readings: it lists the numbered zone folders, reads
 * each temperature, and takes both the key and the sensor group from the zone's type. The root
 * path is the only state, so each call reads the files afresh.
 */
#include "OrvaneMetrics/Samplers/ThermalZoneSensorSource.hpp"

#include "OrvaneMetrics/Samplers/Internal/NumberedEntries.hpp"
#include "Platform/AsciiCase.hpp"
#include "Platform/SystemFiles.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

namespace orvane {

ThermalZoneSensorSource::ThermalZoneSensorSource(std::string root) : root_(std::move(root)) {}

// Looks only for zone folders, not for usable values, so temperatures() can still come back empty
// when this is true.
bool ThermalZoneSensorSource::hasSensors() const {
    const auto folder = platform::SystemFiles::under(root_, "/sys/class/thermal");
    return !NumberedEntries::numbers(platform::SystemFiles::entries(folder), "thermal_zone", "")
                .empty();
}

SensorGroup ThermalZoneSensorSource::group(std::string_view type) {
    const std::string name = platform::asciiLowercased(type);
    const auto contains = [&](const char* word) { return name.find(word) != std::string::npos; };
    // Words match anywhere in the lowercased type and the first test that fits wins, so the order
    // matters: a type naming both "cpu" and "gpu" counts as cpu, while "acpitz" fits none and ends
    // as other.
    if (contains("x86_pkg") || contains("cpu")) {
        return SensorGroup::cpu;
    }
    if (contains("gpu")) {
        return SensorGroup::gpu;
    }
    if (contains("nvme") || contains("ssd")) {
        return SensorGroup::ssd;
    }
    if (contains("bat")) {
        return SensorGroup::battery;
    }
    if (contains("soc")) {
        return SensorGroup::soc;
    }
    return SensorGroup::other;
}

std::vector<SensorReading> ThermalZoneSensorSource::temperatures() {
    const auto folder = platform::SystemFiles::under(root_, "/sys/class/thermal");
    std::vector<SensorReading> readings;
    NumberedEntries::Numbering numbering;
    for (const auto number :
         NumberedEntries::numbers(platform::SystemFiles::entries(folder), "thermal_zone", "")) {
        const auto zone = folder + "/thermal_zone" + std::to_string(number);
        const auto milli = platform::SystemFiles::signedNumber(zone + "/temp");
        if (!milli) {
            continue;
        }
        // The kernel gives thousandths of a degree, so 45000 becomes 45 °C.
        const double celsius = static_cast<double>(*milli) / 1000;
        if (!(celsius > 0 && celsius < 150)) {
            continue;
        }
        // A zone without a readable type is named after its folder, such as "thermal_zone3", and
        // lands in the group other. Zones skipped above never reach the numbering, so they use up
        // no number.
        const auto type = platform::SystemFiles::firstLine(zone + "/type")
                              .value_or("thermal_zone" + std::to_string(number));
        readings.push_back(SensorReading{numbering.key(type), group(type), celsius, provenance()});
    }
    return readings;
}

} // namespace orvane

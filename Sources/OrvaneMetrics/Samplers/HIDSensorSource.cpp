/*
 * Turns the pairs of the injected reader into sensor readings, in the reader's order. Each call
 * asks the reader again and numbers repeated names from scratch.
 */
#include "OrvaneMetrics/Samplers/HIDSensorSource.hpp"

#include "Platform/AsciiCase.hpp"

#include <algorithm>
#include <cctype>
#include <map>

namespace orvane {

HIDSensorSource::HIDSensorSource(Reader reader) : hid_(std::move(reader)) {}

SensorGroup HIDSensorSource::group(std::string_view name) {
    const std::string lower = platform::asciiLowercased(name);
    const auto contains = [&](const char* word) { return lower.find(word) != std::string::npos; };
    // The first match wins: "SOC Battery" is a battery, not a soc sensor.
    if (contains("battery")) {
        return SensorGroup::battery;
    }
    if (contains("nand") || contains("ssd")) {
        return SensorGroup::ssd;
    }
    if (contains("tdie") || contains("soc")) {
        return SensorGroup::soc;
    }
    return SensorGroup::other;
}

std::vector<SensorReading> HIDSensorSource::temperatures() {
    std::vector<SensorReading> readings;
    std::map<std::string, int> occurrences;
    for (const auto& [name, celsius] : hid_()) {
        // Counted by the bare name, which also decides the group; the "#2" suffix goes into the
        // key alone.
        const int occurrence = ++occurrences[name];
        const auto key = occurrence == 1 ? name : name + " #" + std::to_string(occurrence);
        readings.push_back(SensorReading{key, group(name), celsius, Provenance::undocumentedHID});
    }
    return readings;
}

} // namespace orvane

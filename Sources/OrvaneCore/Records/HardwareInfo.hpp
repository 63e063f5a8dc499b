#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

namespace orvane {

// The description of the machine in the capability report.
struct HardwareInfo {
    std::string model;
    std::string chip;
    bool isAppleSilicon = false;
    std::int64_t logicalCores = 0;
    // Absent when the machine does not report kinds of cores.
    std::optional<std::int64_t> performanceCores;
    std::optional<std::int64_t> efficiencyCores;
    std::uint64_t memoryBytes = 0;
    std::string osVersion;
    std::string osBuild;
    bool hasBattery = false;

    friend bool operator==(const HardwareInfo&, const HardwareInfo&) = default;
};

// The two core counts are left out when absent; the other eight members are required.
JSONValue toJSON(const HardwareInfo& hardware);
HardwareInfo fromJSON(const JSONValue& value, std::type_identity<HardwareInfo>);

} // namespace orvane

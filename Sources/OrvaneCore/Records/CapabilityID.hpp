/*
 * Ties each capability identifier to the text that stands for it in JSON. One compile-time table
 * holds the pairs, and the list of cases, the lookups in both directions and the JSON converters
 * all work from it. A spelling is therefore changed in one place, but such a change also alters
 * what is written to and accepted from JSON.
 */
#pragma once

#include "OrvaneCore/Text/EnumText.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// The figures and controls the capability report speaks about.
enum class CapabilityID {
    // An identifier added here also needs a row in the table below and a table size raised to
    // match.
    cpuUsage,
    perCoreCPU,
    gpuUsage,
    memoryPressure,
    swap,
    cpuTemperature,
    gpuTemperature,
    ssdTemperature,
    batteryTemperature,
    fanSpeed,
    thermalState,
    battery,
    batteryHealth,
    chargeLimitNative,
    chargeLimitControl,
    perProcessEnergy,
    perProcessNetwork,
    perProcessDiskIO,
    systemNetwork,
    smartHealth,
    fullDiskAccess,
    processPriorityControl,
    processThrottling,
    localModelMetal,
    docker,
};

// The row count is part of the type: 25 rows for the 25 identifiers, in the same order as the
// enum.
inline constexpr EnumText::Table<CapabilityID, 25> capabilityIDTexts{{
    {CapabilityID::cpuUsage, "cpuUsage"},
    {CapabilityID::perCoreCPU, "perCoreCPU"},
    {CapabilityID::gpuUsage, "gpuUsage"},
    {CapabilityID::memoryPressure, "memoryPressure"},
    {CapabilityID::swap, "swap"},
    {CapabilityID::cpuTemperature, "cpuTemperature"},
    {CapabilityID::gpuTemperature, "gpuTemperature"},
    {CapabilityID::ssdTemperature, "ssdTemperature"},
    {CapabilityID::batteryTemperature, "batteryTemperature"},
    {CapabilityID::fanSpeed, "fanSpeed"},
    {CapabilityID::thermalState, "thermalState"},
    {CapabilityID::battery, "battery"},
    {CapabilityID::batteryHealth, "batteryHealth"},
    {CapabilityID::chargeLimitNative, "chargeLimitNative"},
    {CapabilityID::chargeLimitControl, "chargeLimitControl"},
    {CapabilityID::perProcessEnergy, "perProcessEnergy"},
    {CapabilityID::perProcessNetwork, "perProcessNetwork"},
    {CapabilityID::perProcessDiskIO, "perProcessDiskIO"},
    {CapabilityID::systemNetwork, "systemNetwork"},
    {CapabilityID::smartHealth, "smartHealth"},
    {CapabilityID::fullDiskAccess, "fullDiskAccess"},
    {CapabilityID::processPriorityControl, "processPriorityControl"},
    {CapabilityID::processThrottling, "processThrottling"},
    {CapabilityID::localModelMetal, "localModelMetal"},
    {CapabilityID::docker, "docker"},
}};

// Taken from the table rather than from the enum, so the list can only hold identifiers that have
// a row.
inline constexpr auto allCapabilityIDs = EnumText::cases(capabilityIDTexts);

constexpr std::string_view rawValue(CapabilityID id) {
    return EnumText::text(capabilityIDTexts, id);
}

// Returns an optional, which leaves it to the caller to decide what an unknown text means.
constexpr std::optional<CapabilityID> capabilityID(std::string_view text) {
    return EnumText::find(capabilityIDTexts, text);
}

inline JSONValue toJSON(CapabilityID id) {
    return JSONValue(rawValue(id));
}

// The second parameter carries no data; it selects this overload by type, since C++ cannot
// overload on the return type alone.
inline CapabilityID fromJSON(const JSONValue& value, std::type_identity<CapabilityID>) {
    return EnumText::decode(capabilityIDTexts, value, "capability identifier");
}

} // namespace orvane

/*
 * Defines the sensor groups and their texts, with one table serving both directions: writing looks
 * up a group's text, and reading looks up the group for a text. The list of groups is taken from
 * that table too.
 */
#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// What a temperature sensor measures. The table order is the order the screens show groups in.
enum class SensorGroup {
    cpu,
    gpu,
    ssd,
    battery,
    soc,
    other,
};

// The row count is written by hand, so a new group needs an enumerator, a row here and a higher
// count.
inline constexpr EnumText::Table<SensorGroup, 6> sensorGroupTexts{{
    {SensorGroup::cpu, "cpu"},
    {SensorGroup::gpu, "gpu"},
    {SensorGroup::ssd, "ssd"},
    {SensorGroup::battery, "battery"},
    {SensorGroup::soc, "soc"},
    {SensorGroup::other, "other"},
}};

inline constexpr auto allSensorGroups = EnumText::cases(sensorGroupTexts);

constexpr std::string_view rawValue(SensorGroup group) {
    return EnumText::text(sensorGroupTexts, group);
}

// An unknown text gives an empty result here, not the group other.
constexpr std::optional<SensorGroup> sensorGroup(std::string_view text) {
    return EnumText::find(sensorGroupTexts, text);
}

inline JSONValue toJSON(SensorGroup group) {
    return JSONValue(rawValue(group));
}

inline SensorGroup fromJSON(const JSONValue& value, std::type_identity<SensorGroup>) {
    return EnumText::decode(sensorGroupTexts, value, "sensor group");
}

} // namespace orvane

/*
 * Defines the battery's charging states and one table of their texts, from which the list of
 * cases, the lookups and both JSON directions are derived. A new state therefore needs its own
 * table row and a larger table size.
 */
#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// What the battery is doing with the power it gets.
enum class ChargingState {
    charging,
    discharging,
    full,
    // BatterySnapshot can give the reason for this state in notChargingReason.
    onACNotCharging,
    unknown,
};

// These texts are what JSON records hold, so changing one stops records already written from
// matching.
inline constexpr EnumText::Table<ChargingState, 5> chargingStateTexts{{
    {ChargingState::charging, "charging"},
    {ChargingState::discharging, "discharging"},
    {ChargingState::full, "full"},
    {ChargingState::onACNotCharging, "onACNotCharging"},
    {ChargingState::unknown, "unknown"},
}};

inline constexpr auto allChargingStates = EnumText::cases(chargingStateTexts);

constexpr std::string_view rawValue(ChargingState state) {
    return EnumText::text(chargingStateTexts, state);
}

constexpr std::optional<ChargingState> chargingState(std::string_view text) {
    return EnumText::find(chargingStateTexts, text);
}

inline JSONValue toJSON(ChargingState state) {
    return JSONValue(rawValue(state));
}

inline ChargingState fromJSON(const JSONValue& value, std::type_identity<ChargingState>) {
    return EnumText::decode(chargingStateTexts, value, "charging state");
}

} // namespace orvane

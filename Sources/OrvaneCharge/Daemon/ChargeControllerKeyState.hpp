#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// What a controller key is to this process, as the probe names it; the values are the
// order the daemon gives them.
enum class ChargeControllerKeyState : int {
    absent = 0,      // the controller does not know it
    placeholder = 1, // known, with no value
    gated = 2,       // the kernel refuses it to this process
    unreadable = 3,  // reading failed otherwise
    usable = 4,
};

inline constexpr EnumText::Table<ChargeControllerKeyState, 5> chargeControllerKeyStateTexts{{
    {ChargeControllerKeyState::absent, "absent"},
    {ChargeControllerKeyState::placeholder, "placeholder"},
    {ChargeControllerKeyState::gated, "gated"},
    {ChargeControllerKeyState::unreadable, "unreadable"},
    {ChargeControllerKeyState::usable, "usable"},
}};

constexpr std::string_view rawValue(ChargeControllerKeyState state) {
    return EnumText::text(chargeControllerKeyStateTexts, state);
}

constexpr std::optional<ChargeControllerKeyState> chargeControllerKeyState(std::string_view text) {
    return EnumText::find(chargeControllerKeyStateTexts, text);
}

inline JSONValue toJSON(ChargeControllerKeyState state) {
    return JSONValue(rawValue(state));
}

inline ChargeControllerKeyState fromJSON(const JSONValue& value,
                                         std::type_identity<ChargeControllerKeyState>) {
    return EnumText::decode(chargeControllerKeyStateTexts, value, "key state");
}

} // namespace orvane

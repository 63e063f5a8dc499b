#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// What a controller key is to this process, as the probe names it; the values are the
// order the daemon gives them.
enum class SMCKeyState : int {
    absent = 0,      // the controller does not know it
    placeholder = 1, // known, with no value
    gated = 2,       // the kernel refuses it to this process
    unreadable = 3,  // reading failed otherwise
    usable = 4,
};

inline constexpr EnumText::Table<SMCKeyState, 5> smcKeyStateTexts{{
    {SMCKeyState::absent, "absent"},
    {SMCKeyState::placeholder, "placeholder"},
    {SMCKeyState::gated, "gated"},
    {SMCKeyState::unreadable, "unreadable"},
    {SMCKeyState::usable, "usable"},
}};

constexpr std::string_view rawValue(SMCKeyState state) {
    return EnumText::text(smcKeyStateTexts, state);
}

constexpr std::optional<SMCKeyState> smcKeyState(std::string_view text) {
    return EnumText::find(smcKeyStateTexts, text);
}

inline JSONValue toJSON(SMCKeyState state) {
    return JSONValue(rawValue(state));
}

inline SMCKeyState fromJSON(const JSONValue& value, std::type_identity<SMCKeyState>) {
    return EnumText::decode(smcKeyStateTexts, value, "key state");
}

} // namespace orvane

#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// How the charge daemon holds the battery on this machine.
enum class ChargeMechanism : int {
    inhibit = 0, // the controller's charging keys
    native = 1,  // the system's built-in charge limit
    gated = 2,   // the keys are restricted and there is no built-in limit
    none = 3,    // neither keys, nor a built-in limit, nor a restricted key
};

inline constexpr EnumText::Table<ChargeMechanism, 4> chargeMechanismTexts{{
    {ChargeMechanism::inhibit, "inhibit"},
    {ChargeMechanism::native, "native"},
    {ChargeMechanism::gated, "gated"},
    {ChargeMechanism::none, "none"},
}};

constexpr std::string_view rawValue(ChargeMechanism mechanism) {
    return EnumText::text(chargeMechanismTexts, mechanism);
}

constexpr std::optional<ChargeMechanism> chargeMechanism(std::string_view text) {
    return EnumText::find(chargeMechanismTexts, text);
}

inline JSONValue toJSON(ChargeMechanism mechanism) {
    return JSONValue(rawValue(mechanism));
}

inline ChargeMechanism fromJSON(const JSONValue& value, std::type_identity<ChargeMechanism>) {
    return EnumText::decode(chargeMechanismTexts, value, "charge mechanism");
}

} // namespace orvane

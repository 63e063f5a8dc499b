/*
 * Maps the support levels to and from text and JSON, with one table as the source for both
 * directions. The texts are the JSON form, so changing one changes what is written and what can be
 * read back.
 */
#pragma once

#include "OrvaneCore/Text/EnumText.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// How far a capability is available on this machine.
enum class SupportLevel {
    supported,
    partial,
    unsupported,
    needsPermission,
    unknown,
};

inline constexpr EnumText::Table<SupportLevel, 5> supportLevelTexts{{
    {SupportLevel::supported, "supported"},
    {SupportLevel::partial, "partial"},
    {SupportLevel::unsupported, "unsupported"},
    {SupportLevel::needsPermission, "needsPermission"},
    {SupportLevel::unknown, "unknown"},
}};

// Derived from the table instead of listed again, so a row added there needs no second edit here.
inline constexpr auto allSupportLevels = EnumText::cases(supportLevelTexts);

constexpr std::string_view rawValue(SupportLevel level) {
    return EnumText::text(supportLevelTexts, level);
}

constexpr std::optional<SupportLevel> supportLevel(std::string_view text) {
    return EnumText::find(supportLevelTexts, text);
}

// Goes through rawValue, so the JSON form does not depend on the order of the cases.
inline JSONValue toJSON(SupportLevel level) {
    return JSONValue(rawValue(level));
}

inline SupportLevel fromJSON(const JSONValue& value, std::type_identity<SupportLevel>) {
    return EnumText::decode(supportLevelTexts, value, "support level");
}

} // namespace orvane

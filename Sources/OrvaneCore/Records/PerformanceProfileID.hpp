/*
 * Names the selectable performance profiles and maps them to and from their texts and JSON. One
 * compile-time table feeds the list of cases, both lookups and the converters, so they cannot
 * disagree about a spelling.
 */
#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// The performance profiles the user can select.
enum class PerformanceProfileID {
    balanced,
    batterySaver,
    quietCool,
    performance,
    developer,
    custom,
};

// Six rows for six profiles; a new profile needs an enumerator, a row and a larger size.
inline constexpr EnumText::Table<PerformanceProfileID, 6> performanceProfileIDTexts{{
    {PerformanceProfileID::balanced, "balanced"},
    {PerformanceProfileID::batterySaver, "batterySaver"},
    {PerformanceProfileID::quietCool, "quietCool"},
    {PerformanceProfileID::performance, "performance"},
    {PerformanceProfileID::developer, "developer"},
    {PerformanceProfileID::custom, "custom"},
}};

inline constexpr auto allPerformanceProfileIDs = EnumText::cases(performanceProfileIDTexts);

constexpr std::string_view rawValue(PerformanceProfileID profile) {
    return EnumText::text(performanceProfileIDTexts, profile);
}

// The case whose raw text is exactly `text` (case-sensitive), or nothing.
constexpr std::optional<PerformanceProfileID> performanceProfileID(std::string_view text) {
    return EnumText::find(performanceProfileIDTexts, text);
}

inline JSONValue toJSON(PerformanceProfileID profile) {
    return JSONValue(rawValue(profile));
}

// The last argument to decode describes the expected value in words; it is not a member name. The
// unnamed parameter only selects the overload for this type.
inline PerformanceProfileID fromJSON(const JSONValue& value,
                                     std::type_identity<PerformanceProfileID>) {
    return EnumText::decode(performanceProfileIDTexts, value, "performance profile");
}

} // namespace orvane

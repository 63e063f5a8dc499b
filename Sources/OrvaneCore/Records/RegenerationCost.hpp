/*
 * Ties each regeneration cost to its text through one table, used by the lookup in both directions
 * and by the JSON forms. Writing takes a case to its text and then to a JSON value; reading goes
 * back from text to a case. A new case needs its own row and a larger table size.
 */
#pragma once

#include "OrvaneCore/Text/EnumText.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// What getting removed data back takes. Has no order.
enum class RegenerationCost {
    none,
    rebuild,
    redownload,
    manual,
    impossible,
};

inline constexpr EnumText::Table<RegenerationCost, 5> regenerationCostTexts{{
    {RegenerationCost::none, "none"},
    {RegenerationCost::rebuild, "rebuild"},
    {RegenerationCost::redownload, "redownload"},
    {RegenerationCost::manual, "manual"},
    {RegenerationCost::impossible, "impossible"},
}};

inline constexpr auto allRegenerationCosts = EnumText::cases(regenerationCostTexts);

constexpr std::string_view rawValue(RegenerationCost cost) {
    return EnumText::text(regenerationCostTexts, cost);
}

constexpr std::optional<RegenerationCost> regenerationCost(std::string_view text) {
    return EnumText::find(regenerationCostTexts, text);
}

inline JSONValue toJSON(RegenerationCost cost) {
    return JSONValue(rawValue(cost));
}

// Overloads cannot differ by return type alone, so the tag argument picks this reader.
inline RegenerationCost fromJSON(const JSONValue& value, std::type_identity<RegenerationCost>) {
    return EnumText::decode(regenerationCostTexts, value, "regeneration cost");
}

} // namespace orvane

/*
 * Ties the three decisions to their texts in one table, from which the list of cases, the lookups
 * in both directions and the JSON conversion are derived.
 */
#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// A language model's three-way choice on one cleanup candidate.
enum class ModelDecision {
    remove,
    offer,
    keep,
};

// A new decision needs a row here and a larger table size. JSON holds these texts, so changing one
// affects reading data already written.
inline constexpr EnumText::Table<ModelDecision, 3> modelDecisionTexts{{
    {ModelDecision::remove, "remove"},
    {ModelDecision::offer, "offer"},
    {ModelDecision::keep, "keep"},
}};

inline constexpr auto allModelDecisions = EnumText::cases(modelDecisionTexts);

constexpr std::string_view rawValue(ModelDecision decision) {
    return EnumText::text(modelDecisionTexts, decision);
}

constexpr std::optional<ModelDecision> modelDecision(std::string_view text) {
    return EnumText::find(modelDecisionTexts, text);
}

inline JSONValue toJSON(ModelDecision decision) {
    return JSONValue(rawValue(decision));
}

inline ModelDecision fromJSON(const JSONValue& value, std::type_identity<ModelDecision>) {
    return EnumText::decode(modelDecisionTexts, value, "model decision");
}

} // namespace orvane

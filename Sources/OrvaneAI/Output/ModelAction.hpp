/*
 * Ties each recommended action to its text through one table, from which the case list, both
 * lookups and the JSON conversions are derived.
 */
#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// What a model recommends doing with a cleanup item.
enum class ModelAction {
    remove,
    offer,
    keep,
};

// A new action needs an enumerator, a row and a larger table size. OutputGrammar.cpp spells the
// same names itself and has to change along with this table.
inline constexpr EnumText::Table<ModelAction, 3> modelActionTexts{{
    {ModelAction::remove, "remove"},
    {ModelAction::offer, "offer"},
    {ModelAction::keep, "keep"},
}};

inline constexpr auto allModelActions = EnumText::cases(modelActionTexts);

constexpr std::string_view rawValue(ModelAction action) {
    return EnumText::text(modelActionTexts, action);
}

constexpr std::optional<ModelAction> modelAction(std::string_view text) {
    return EnumText::find(modelActionTexts, text);
}

inline JSONValue toJSON(ModelAction action) {
    return JSONValue(rawValue(action));
}

inline ModelAction fromJSON(const JSONValue& value, std::type_identity<ModelAction>) {
    return EnumText::decode(modelActionTexts, value, "model action");
}

} // namespace orvane

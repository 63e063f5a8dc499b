/*
 * Defines the kinds of place an item can lie in and ties each to the text that stands for it in
 * JSON. One constant table serves both directions, so writing, looking up and decoding cannot
 * drift apart.
 */
#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// The kind of place where an owned or orphaned item lies.
enum class OwnershipRelation {
    applicationSupport,
    caches,
    preferences,
    container,
    groupContainer,
    logs,
    savedState,
    httpStorages,
    webKit,
    launchAgent,
    launchDaemon,
    other,
};

// A new enumerator needs a row here and a higher count than 12. The texts are what `toJSON`
// writes, so changing one makes documents written earlier unreadable for that relation.
inline constexpr EnumText::Table<OwnershipRelation, 12> ownershipRelationTexts{{
    {OwnershipRelation::applicationSupport, "applicationSupport"},
    {OwnershipRelation::caches, "caches"},
    {OwnershipRelation::preferences, "preferences"},
    {OwnershipRelation::container, "container"},
    {OwnershipRelation::groupContainer, "groupContainer"},
    {OwnershipRelation::logs, "logs"},
    {OwnershipRelation::savedState, "savedState"},
    {OwnershipRelation::httpStorages, "httpStorages"},
    {OwnershipRelation::webKit, "webKit"},
    {OwnershipRelation::launchAgent, "launchAgent"},
    {OwnershipRelation::launchDaemon, "launchDaemon"},
    {OwnershipRelation::other, "other"},
}};

// Derived from the table, so a new row needs no second edit here.
inline constexpr auto allOwnershipRelations = EnumText::cases(ownershipRelationTexts);

constexpr std::string_view rawValue(OwnershipRelation relation) {
    return EnumText::text(ownershipRelationTexts, relation);
}

// For text that may be no relation at all: an unknown one is an ordinary empty result.
constexpr std::optional<OwnershipRelation> ownershipRelation(std::string_view text) {
    return EnumText::find(ownershipRelationTexts, text);
}

inline JSONValue toJSON(OwnershipRelation relation) {
    return JSONValue(rawValue(relation));
}

inline OwnershipRelation fromJSON(const JSONValue& value, std::type_identity<OwnershipRelation>) {
    return EnumText::decode(ownershipRelationTexts, value, "ownership relation");
}

} // namespace orvane

/*
 * Names the tools' cleanup commands that rules refer to and converts them to and from text and
 * JSON. One table pairs each command with its text, and the list of cases and the conversions are
 * derived from it, so the directions cannot drift apart.
 */
#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// The developer tools' own cleanup commands that a rule can point to.
enum class NativeCommandID {
    brewCleanup,
    npmCacheClean,
    pnpmStorePrune,
    yarnCacheClean,
    pipCachePurge,
    uvCacheClean,
    simctlDeleteUnavailable,
    dockerBuilderPrune,
    dockerImagePruneDangling,
};

// A new enumerator needs a row here and a higher count in the type. Changing a text changes what
// `toJSON` writes and what `fromJSON` is given to look up.
inline constexpr EnumText::Table<NativeCommandID, 9> nativeCommandIDTexts{{
    {NativeCommandID::brewCleanup, "brewCleanup"},
    {NativeCommandID::npmCacheClean, "npmCacheClean"},
    {NativeCommandID::pnpmStorePrune, "pnpmStorePrune"},
    {NativeCommandID::yarnCacheClean, "yarnCacheClean"},
    {NativeCommandID::pipCachePurge, "pipCachePurge"},
    {NativeCommandID::uvCacheClean, "uvCacheClean"},
    {NativeCommandID::simctlDeleteUnavailable, "simctlDeleteUnavailable"},
    {NativeCommandID::dockerBuilderPrune, "dockerBuilderPrune"},
    {NativeCommandID::dockerImagePruneDangling, "dockerImagePruneDangling"},
}};

inline constexpr auto allNativeCommandIDs = EnumText::cases(nativeCommandIDTexts);

constexpr std::string_view rawValue(NativeCommandID id) {
    return EnumText::text(nativeCommandIDTexts, id);
}

constexpr std::optional<NativeCommandID> nativeCommandID(std::string_view text) {
    return EnumText::find(nativeCommandIDTexts, text);
}

inline JSONValue toJSON(NativeCommandID id) {
    return JSONValue(rawValue(id));
}

// The unused `std::type_identity` argument selects this overload by target type, as a return type
// alone cannot.
inline NativeCommandID fromJSON(const JSONValue& value, std::type_identity<NativeCommandID>) {
    return EnumText::decode(nativeCommandIDTexts, value, "native command");
}

} // namespace orvane

/*
 * Names the kinds of data, maps them to and from their JSON texts through one table, and answers
 * two questions about protection. The table serves the text lookups, the list of cases and the
 * JSON converters. The two questions work differently: ownership is an explicit list of
 * categories, while the ban on automatic deletion depends on a category's position in the enum.
 * Moving or inserting an enumerator can therefore change what may be deleted without any other
 * edit.
 */
#pragma once

#include "OrvaneCore/Text/EnumText.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// What kind of data a file or folder holds. The order matters: every category from
// `backup` on is never deleted automatically.
enum class DataCategory {
    cache,
    log,
    buildArtifact,
    packageCache,
    downloadedModel,
    simulator,
    containerImage,
    temporary,
    trash,
    installer,
    // The boundary, with the underlying value 10. A new category placed above this line counts as
    // open to automatic deletion, one placed below it does not.
    backup,
    appBinary,
    appState,
    preferences,
    sharedContainer,
    userDocument,
    media,
    repository,
    database,
    containerVolume,
    conversationHistory,
    agentState,
    credentials,
    projectState,
    system,
    // Standing after the boundary, data that could not be classified is also barred from automatic
    // deletion.
    unknown,
};

// Holds 26 rows for the 26 categories; a new category needs a row here and a larger size.
inline constexpr EnumText::Table<DataCategory, 26> dataCategoryTexts{{
    {DataCategory::cache, "cache"},
    {DataCategory::log, "log"},
    {DataCategory::buildArtifact, "buildArtifact"},
    {DataCategory::packageCache, "packageCache"},
    {DataCategory::downloadedModel, "downloadedModel"},
    {DataCategory::simulator, "simulator"},
    {DataCategory::containerImage, "containerImage"},
    {DataCategory::temporary, "temporary"},
    {DataCategory::trash, "trash"},
    {DataCategory::installer, "installer"},
    {DataCategory::backup, "backup"},
    {DataCategory::appBinary, "appBinary"},
    {DataCategory::appState, "appState"},
    {DataCategory::preferences, "preferences"},
    {DataCategory::sharedContainer, "sharedContainer"},
    {DataCategory::userDocument, "userDocument"},
    {DataCategory::media, "media"},
    {DataCategory::repository, "repository"},
    {DataCategory::database, "database"},
    {DataCategory::containerVolume, "containerVolume"},
    {DataCategory::conversationHistory, "conversationHistory"},
    {DataCategory::agentState, "agentState"},
    {DataCategory::credentials, "credentials"},
    {DataCategory::projectState, "projectState"},
    {DataCategory::system, "system"},
    {DataCategory::unknown, "unknown"},
}};

inline constexpr auto allDataCategories = EnumText::cases(dataCategoryTexts);

constexpr std::string_view rawValue(DataCategory category) {
    return EnumText::text(dataCategoryTexts, category);
}

constexpr std::optional<DataCategory> dataCategory(std::string_view text) {
    return EnumText::find(dataCategoryTexts, text);
}

// Data the user made or owns: backups, documents, media, repositories, conversation
// histories, agent state, credentials and project state.
constexpr bool isUsersOwnData(DataCategory category) {
    // Each category listed here lies at or after the boundary, so the user's own data is never
    // automatically deletable either. The reverse does not hold: database and appState are barred
    // from automatic deletion but give false here. A new category falls to the default and gives
    // false until it is listed.
    switch (category) {
    case DataCategory::backup:
    case DataCategory::userDocument:
    case DataCategory::media:
    case DataCategory::repository:
    case DataCategory::conversationHistory:
    case DataCategory::agentState:
    case DataCategory::credentials:
    case DataCategory::projectState:
        return true;
    default:
        return false;
    }
}

// `backup` and every category after it.
constexpr bool isNeverAutoDeletable(DataCategory category) {
    // Compares positions: installer is 9 and gives false, backup is 10 and gives true, unknown is
    // 25 and gives true.
    return static_cast<int>(category) >= static_cast<int>(DataCategory::backup);
}

inline JSONValue toJSON(DataCategory category) {
    return JSONValue(rawValue(category));
}

inline DataCategory fromJSON(const JSONValue& value, std::type_identity<DataCategory>) {
    return EnumText::decode(dataCategoryTexts, value, "data category");
}

} // namespace orvane

#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// Why a safety check said no. `emergencyStop` and `ioError` are read but never produced here:
// a stopped batch reports skipped items and a failed file operation a failed item.
enum class RefusalCode {
    invalidPath,
    outsideAllowedRoots,
    structuralDirectory,
    ownData,
    symlinkInPath,
    isSymlink,
    missing,
    identityChanged,
    mountPoint,
    protected_, // "protected" is a keyword
    needsIndividualConfirmation,
    inUse,
    emergencyStop,
    notAuthorized,
    crossVolume,
    auditUnavailable,
    ioError,
    // The folder that holds the item is read-only (a volume or a bind mounted read-only).
    readOnlyFolder,
};

inline constexpr EnumText::Table<RefusalCode, 18> refusalCodeTexts{{
    {RefusalCode::invalidPath, "invalidPath"},
    {RefusalCode::outsideAllowedRoots, "outsideAllowedRoots"},
    {RefusalCode::structuralDirectory, "structuralDirectory"},
    {RefusalCode::ownData, "ownData"},
    {RefusalCode::symlinkInPath, "symlinkInPath"},
    {RefusalCode::isSymlink, "isSymlink"},
    {RefusalCode::missing, "missing"},
    {RefusalCode::identityChanged, "identityChanged"},
    {RefusalCode::mountPoint, "mountPoint"},
    {RefusalCode::protected_, "protected"},
    {RefusalCode::needsIndividualConfirmation, "needsIndividualConfirmation"},
    {RefusalCode::inUse, "inUse"},
    {RefusalCode::emergencyStop, "emergencyStop"},
    {RefusalCode::notAuthorized, "notAuthorized"},
    {RefusalCode::crossVolume, "crossVolume"},
    {RefusalCode::auditUnavailable, "auditUnavailable"},
    {RefusalCode::ioError, "ioError"},
    {RefusalCode::readOnlyFolder, "readOnlyFolder"},
}};

inline constexpr auto allRefusalCodes = EnumText::cases(refusalCodeTexts);

constexpr std::string_view rawValue(RefusalCode code) {
    return EnumText::text(refusalCodeTexts, code);
}

constexpr std::optional<RefusalCode> refusalCode(std::string_view text) {
    return EnumText::find(refusalCodeTexts, text);
}

inline JSONValue toJSON(RefusalCode code) {
    return JSONValue(rawValue(code));
}

inline RefusalCode fromJSON(const JSONValue& value, std::type_identity<RefusalCode>) {
    return EnumText::decode(refusalCodeTexts, value, "refusal code");
}

} // namespace orvane

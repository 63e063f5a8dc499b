#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// What a scan walks; the roots of each kind are in ScanLocations.
enum class ScanKind {
    quick,
    fullHome,
    fullVolume,
    developer,
    aiTools,
    custom,
};

inline constexpr EnumText::Table<ScanKind, 6> scanKindTexts{{
    {ScanKind::quick, "quick"},
    {ScanKind::fullHome, "fullHome"},
    {ScanKind::fullVolume, "fullVolume"},
    {ScanKind::developer, "developer"},
    {ScanKind::aiTools, "aiTools"},
    {ScanKind::custom, "custom"},
}};

inline constexpr auto allScanKinds = EnumText::cases(scanKindTexts);

constexpr std::string_view rawValue(ScanKind kind) {
    return EnumText::text(scanKindTexts, kind);
}

// Exact text only: letter case and blanks matter.
constexpr std::optional<ScanKind> scanKind(std::string_view text) {
    return EnumText::find(scanKindTexts, text);
}

inline JSONValue toJSON(ScanKind kind) {
    return JSONValue(rawValue(kind));
}

inline ScanKind fromJSON(const JSONValue& value, std::type_identity<ScanKind>) {
    return EnumText::decode(scanKindTexts, value, "scan kind");
}

} // namespace orvane

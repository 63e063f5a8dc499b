#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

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

inline constexpr std::array<ScanKind, 6> allScanKinds = {
    ScanKind::quick,     ScanKind::fullHome, ScanKind::fullVolume,
    ScanKind::developer, ScanKind::aiTools,  ScanKind::custom,
};

std::string toString(ScanKind kind);
// Exact text only: letter case and blanks matter.
std::optional<ScanKind> scanKindFromString(std::string_view text);

} // namespace orvane

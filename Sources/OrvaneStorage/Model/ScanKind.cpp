/*
 * Turns a scan kind into its text and back, the parser trying each of allScanKinds against
 * toString; a new kind therefore needs a case here as well as a row in scanKindTexts.
 */
#include "OrvaneStorage/Model/ScanKind.hpp"

namespace orvane {

std::string toString(ScanKind kind) {
    switch (kind) {
    case ScanKind::quick:
        return "quick";
    case ScanKind::fullHome:
        return "fullHome";
    case ScanKind::fullVolume:
        return "fullVolume";
    case ScanKind::developer:
        return "developer";
    case ScanKind::aiTools:
        return "aiTools";
    case ScanKind::custom:
        return "custom";
    }
    return "custom";
}

std::optional<ScanKind> scanKindFromString(std::string_view text) {
    for (const ScanKind kind : allScanKinds) {
        if (toString(kind) == text) {
            return kind;
        }
    }
    return std::nullopt;
}

} // namespace orvane

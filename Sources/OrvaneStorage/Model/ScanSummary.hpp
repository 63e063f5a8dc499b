#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneCore/Time/DateForm.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneStorage/Model/ScanKind.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// What a finished or cancelled scan reports.
struct ScanSummary {
    // `deniedPaths` keeps only the first this many; the count stays complete.
    static constexpr std::size_t deniedPathsLimit = 50;

    ScanKind kind = ScanKind::custom;
    // The roots walked, resolved.
    std::vector<std::string> roots;
    std::int64_t itemsScanned = 0;
    std::int64_t rowsIndexed = 0;
    std::int64_t logicalBytes = 0;
    // Hard-linked blocks once.
    std::int64_t allocatedBytes = 0;
    std::int64_t deniedDirectories = 0;
    std::vector<std::string> deniedPaths;
    std::vector<std::string> skippedMountPoints;
    // Requested roots that are missing or not directories, as the request gave them.
    std::vector<std::string> missingRoots;
    double duration = 0;
    bool cancelled = false;
    // The directory-reading method (ScanBackend's text).
    std::string backend;
    // The table of hard-linked files seen reached its limit; later links may count twice.
    bool hardLinkTableSaturated = false;
    Date startedAt;

    // Counts one unreadable directory and keeps its path while there is room.
    void noteDenied(const std::string& path);

    friend bool operator==(const ScanSummary&, const ScanSummary&) = default;
};

// JSON form: keys equal the field names. Reading fails with JSONDecodingError when a
// required member is missing or of the wrong kind.
JSONValue toJSON(const ScanSummary& value, DateForm dates = DateForm::secondsSince1970);
ScanSummary fromJSON(const JSONValue& json, std::type_identity<ScanSummary>);

} // namespace orvane

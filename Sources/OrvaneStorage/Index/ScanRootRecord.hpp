#pragma once

#include "OrvaneCore/Database/Row.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneCore/Time/DateForm.hpp"
#include "OrvaneStorage/Model/ScanKind.hpp"

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace orvane {

// What the index remembers of one committed scan root (one row of the table `roots`).
struct ScanRootRecord {
    std::string path;
    ScanKind kind = ScanKind::custom;
    Date scannedAt;
    // Seconds the root took to walk.
    double duration = 0;
    std::int64_t items = 0;
    std::int64_t deniedDirectories = 0;

    // Lenient: a missing or mistyped column takes its default, an unknown kind is `custom`.
    static ScanRootRecord fromRow(const Row& row);

    friend bool operator==(const ScanRootRecord&, const ScanRootRecord&) = default;
};

// When `path`, written into the index at `written`, was last looked at: a walk leaves an
// unchanged row as it was, so the latest walk of a root holding it says more than the row.
Date lastScanOf(const std::string& path, Date written, const std::vector<ScanRootRecord>& roots);

// Keys "path", "kind" (raw text), "scannedAt", "duration", "items", "deniedDirectories";
// every key is required when decoding and the kind must be a known raw text.
JSONValue toJSON(const ScanRootRecord& record, DateForm dates = DateForm::secondsSince1970);
ScanRootRecord fromJSON(const JSONValue& json, std::type_identity<ScanRootRecord>);

} // namespace orvane

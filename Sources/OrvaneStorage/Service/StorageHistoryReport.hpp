#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Time/DateForm.hpp"
#include "OrvaneStorage/History/StorageDiff.hpp"
#include "OrvaneStorage/History/StorageSnapshotInfo.hpp"

#include <string>
#include <type_traits>
#include <vector>

namespace orvane {

// The recorded scans and the growth between them.
struct StorageHistoryReport {
    // The same as `changes.available`.
    bool available = false;
    // Newest first.
    std::vector<StorageSnapshotInfo> scans;
    StorageDiff changes;
    // Periods without file events, one line each, newest first.
    std::vector<std::string> watchGaps;
    std::string note;

    friend bool operator==(const StorageHistoryReport&, const StorageHistoryReport&) = default;
};

// Keys equal the field names, all required.
JSONValue toJSON(const StorageHistoryReport& report, DateForm dates = DateForm::secondsSince1970);
StorageHistoryReport fromJSON(const JSONValue& json, std::type_identity<StorageHistoryReport>);

} // namespace orvane

#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneCore/Time/DateForm.hpp"
#include "OrvaneStorage/Index/ScanRootRecord.hpp"
#include "OrvaneStorage/Model/ReclaimCertainty.hpp"
#include "OrvaneStorage/Service/CategoryTotal.hpp"
#include "OrvaneStorage/Service/ItemSummary.hpp"
#include "OrvaneStorage/Volumes/SnapshotReport.hpp"
#include "OrvaneStorage/Volumes/VolumeInfo.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace orvane {

// The disk at a glance.
struct StorageOverview {
    // The volume that holds the home folder; absent when it cannot be read.
    std::optional<storage::VolumeInfo> volume;
    bool hasScanData = false;
    // The latest scan time among the roots; absent without roots.
    std::optional<Date> lastScan;
    std::vector<ScanRootRecord> scannedRoots;
    // When the last full scan walked every root; absent when none has.
    std::optional<Date> lastFullScan;
    // A full scan began after the last one that finished: it was cut short (or runs now).
    bool fullScanUnfinished = false;
    std::int64_t indexedItems = 0;
    std::vector<ItemSummary> topLevel;
    // Largest allocated bytes first.
    std::vector<CategoryTotal> categories;
    // What the pre-selected proposals are expected to free.
    std::int64_t estimatedReclaimableBytes = 0;
    ReclaimCertainty reclaimCertainty = ReclaimCertainty::unknown;
    // Index rows the scan could not read.
    std::int64_t unreadableDirectories = 0;
    SnapshotReport snapshots;
    // Folders marked changed that wait for a rescan.
    std::int64_t pendingChanges = 0;
    // Sentences that qualify the figures.
    std::vector<std::string> notes;

    friend bool operator==(const StorageOverview&, const StorageOverview&) = default;
};

// Keys equal the field names; "volume", "lastScan" and "lastFullScan" are left out when
// absent, and a missing "fullScanUnfinished" reads as false.
JSONValue toJSON(const StorageOverview& overview, DateForm dates = DateForm::secondsSince1970);
StorageOverview fromJSON(const JSONValue& json, std::type_identity<StorageOverview>);

} // namespace orvane

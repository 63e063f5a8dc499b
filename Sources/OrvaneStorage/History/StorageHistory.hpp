#pragma once

#include "OrvaneCore/Stores/TimeSeriesStore.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/History/GrowthEntry.hpp"
#include "OrvaneStorage/History/StorageDiff.hpp"
#include "OrvaneStorage/History/StorageSnapshotInfo.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Inventory/OwnershipGraph.hpp"
#include "OrvaneStorage/Model/ScanSummary.hpp"
#include "OrvaneStorage/Planner/CleanupProposal.hpp"
#include "OrvaneStorage/Volumes/VolumeInfo.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// How big the largest folders were at every completed scan, kept in the storage index's
// file (tables `snapshots` and `snapshot_entries`, component "storage-history"), and the
// size series each recorded scan writes to the time-series store. Compares two snapshots
// and finds strong growth.
//
// No state beyond its references: every fact lives in the tables and the series. No lock of
// its own; each call runs on the caller's thread through the index's Database, which
// serialises statements. Database failures are thrown as DatabaseError.
class StorageHistory {
public:
    // The volume holding a path; none when it cannot be examined.
    using VolumeLookup = std::function<std::optional<storage::VolumeInfo>(std::string_view)>;

    // Brings the history's tables up to date; the migration's error is thrown and no history
    // exists then. Without a time-series store no series are written. `volume` defaults to
    // the volume examiner.
    StorageHistory(std::shared_ptr<const StorageIndex> index,
                   std::shared_ptr<TimeSeriesStore> timeSeries, VolumeLookup volume = {});

    StorageHistory(const StorageHistory&) = delete;
    StorageHistory& operator=(const StorageHistory&) = delete;

    // Records the `maxEntries` largest folders reachable through folders from the summary's
    // roots (the roots always, below them only folders and packages of at least `minBytes`),
    // then writes the size series at `at`. Returns the new id, or -1 for a cancelled summary
    // or one without roots (nothing written).
    //
    // Contract: the snapshot and its entries are written in one transaction. Failures of the
    // series that follow are thrown although the snapshot stays stored and usable.
    std::int64_t recordSnapshot(const ScanSummary& after, std::int64_t minBytes,
                                std::int64_t maxEntries,
                                const std::vector<CleanupProposal>& proposals,
                                const OwnershipGraph* graph,
                                std::optional<std::int64_t> quarantineBytes, Date at);

    // The newest `limit` snapshots, newest first; damaged columns take their defaults.
    std::vector<StorageSnapshotInfo> snapshots(std::int64_t limit) const;

    // Deletes the snapshots older than `olderThanDays` (strictly), sparing the newest
    // `keepAtLeast` whatever their age (a negative count spares none), in one transaction.
    // Returns how many were deleted.
    std::int64_t prune(double olderThanDays, std::int64_t keepAtLeast, Date now);

    // Every snapshot and entry, in one transaction; ids are never reused.
    void deleteAll();

    // The recorded folders of one snapshot: path to allocated bytes.
    std::map<std::string, std::int64_t> entries(std::int64_t snapshotID) const;

    // Comparisons -------------------------------------------------------------------------

    // The folders that changed by at least `minDelta` bytes between `from` (older) and `to`
    // (newer) within the roots both cover; with `responsibleOnly` only the deepest folders
    // that account for a change. At most `limit` entries, largest change first.
    StorageDiff diff(const StorageSnapshotInfo& from, const StorageSnapshotInfo& to,
                     std::int64_t minDelta, bool responsibleOnly, std::int64_t limit) const;
    // The change from the last snapshot at or before `since` that overlaps the newest one, to
    // the newest one.
    StorageDiff changes(Date since, std::int64_t minDelta) const;
    // The folders that grew by at least `minBytes` and by at least `minRatio` of their old
    // size (any growth from nothing) since the previous overlapping snapshot.
    std::vector<GrowthEntry> growthFindings(std::int64_t minBytes, double minRatio) const;

private:
    std::vector<IndexedItem> largestFolders(const ScanSummary& after, std::int64_t minBytes,
                                            std::int64_t maxEntries) const;
    void recordSeries(const ScanSummary& after, std::int64_t minBytes,
                      const std::vector<CleanupProposal>& proposals, const OwnershipGraph* graph,
                      std::optional<std::int64_t> quarantineBytes, Date at) const;

    std::shared_ptr<const StorageIndex> index_;
    std::shared_ptr<TimeSeriesStore> timeSeries_;
    VolumeLookup volume_;
};

} // namespace orvane

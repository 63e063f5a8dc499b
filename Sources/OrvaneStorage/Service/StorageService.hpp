#pragma once

#include "OrvaneCore/Records/DataCategory.hpp"
#include "OrvaneCore/Stores/TimeSeriesStore.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/History/StorageHistory.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Inventory/OwnershipGraph.hpp"
#include "OrvaneStorage/Inventory/ProcessActivityProvider.hpp"
#include "OrvaneStorage/Planner/CleanupPlanner.hpp"
#include "OrvaneStorage/Planner/CleanupProposal.hpp"
#include "OrvaneStorage/Rules/RuleEngine.hpp"
#include "OrvaneStorage/Service/AppDependencies.hpp"
#include "OrvaneStorage/Service/DirectoryDetails.hpp"
#include "OrvaneStorage/Service/ItemSummary.hpp"
#include "OrvaneStorage/Service/StorageHistoryReport.hpp"
#include "OrvaneStorage/Service/StorageOverview.hpp"
#include "OrvaneStorage/Service/SystemDataExplanation.hpp"
#include "OrvaneStorage/Volumes/SnapshotReport.hpp"
#include "OrvaneStorage/Volumes/VolumeExaminer.hpp"
#include "OrvaneStorage/Volumes/VolumeInfo.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

class SnapshotCache;

// The read side of the storage module: every question about what fills the disk (overview,
// one category's proposals, a folder's children and details, an application's data, the
// scan history, the explanation of space no scan attributes) answered with plain records.
//
// Never writes the index nor changes a file; construction only brings the history's tables
// up to date. The only mutable state is the cached local-snapshot report, guarded by its
// own lock, so the service may be used from several threads at once. Apart from the
// constructor no operation fails: a failing index or planner query gives the empty or zero
// value its operation names, and the error is dropped.
class StorageService {
public:
    // What the service asks of the machine itself, replaceable so tests need no real volume.
    struct Probes {
        // The local snapshots of the volume mounted at "/".
        std::function<SnapshotReport()> localSnapshots;
        // The volume holding a path; none when it cannot be examined.
        std::function<std::optional<storage::VolumeInfo>(std::string_view)> volume;
        // The swap files in use.
        std::function<std::vector<VolumeExaminer::VirtualMemoryFile>()> virtualMemoryFiles;
        // "Now", for the age of the cached snapshot report and the history's look-back.
        Clock clock;

        // The volume examiner and the system clock.
        static Probes system();
    };

    // Creates the planner and the history over `index`; the history's migration error is
    // thrown and no service exists then. `home` is the rule engine's.
    StorageService(std::shared_ptr<const StorageIndex> index,
                   std::shared_ptr<const RuleEngine> rules,
                   std::shared_ptr<const ProcessActivityProvider> activity,
                   std::shared_ptr<TimeSeriesStore> timeSeries = nullptr,
                   Probes probes = Probes::system());
    ~StorageService();

    StorageService(const StorageService&) = delete;
    StorageService& operator=(const StorageService&) = delete;

    const std::string& home() const { return home_; }
    StorageHistory& history() { return *history_; }
    const CleanupPlanner& planner() const { return *planner_; }

    // The local snapshots of "/", listed at most once per 300 seconds.
    SnapshotReport snapshotReport() const;

    // `graph` may be null; `topLimit` bounds the summarised top-level rows (negative as 0).
    StorageOverview overview(const OwnershipGraph* graph, std::int64_t topLimit) const;
    // The proposals of one category that contain no others, largest allocated first.
    std::vector<CleanupProposal> categoryItems(DataCategory category, const OwnershipGraph* graph,
                                               const std::vector<std::string>& excluding) const;
    // The children of exactly the indexed path `of`, largest allocated first, at most `limit`.
    std::vector<ItemSummary> children(std::string_view of, std::int64_t limit) const;
    // The planner's proposals of at least 1 MiB, `limit` clamped to 1..2000.
    std::vector<CleanupProposal> cleanupCandidates(std::int64_t limit, const OwnershipGraph* graph,
                                                   bool includeManualReview,
                                                   const std::vector<std::string>& excluding) const;

    // One folder as typed by a person ("~/Documents" with blanks around it), with up to
    // `limit` (clamped to 1..200) children.
    DirectoryDetails directoryDetails(std::string_view path, std::int64_t limit) const;
    // The data the application with this identifier (any letter case, or a nested
    // component's) owns, with sizes from the last scan.
    AppDependencies appDependencies(std::string_view bundleID, const OwnershipGraph& graph) const;
    // The last 30 recorded scans and the growth over the last `days` days (at least 0.04).
    StorageHistoryReport storageHistory(double days) const;

    // Absent when the volume of the home folder cannot be examined.
    std::optional<SystemDataExplanation> systemDataExplanation() const;
    // The paths of the first `limit` folders the scans could not read, as the index keeps
    // them; none when the index cannot be read.
    std::vector<std::string> unreadableFolders(std::int64_t limit) const;

private:
    bool snapshotsPresent() const;
    ItemSummary summarise(const IndexedItem& item, bool snapshotsPresent) const;
    std::vector<CleanupProposal> proposalsOrNone(const OwnershipGraph* graph,
                                                 bool includeManualReview, std::int64_t limit,
                                                 const std::vector<std::string>& excluding) const;
    std::vector<ScanRootRecord> rootsOrNone() const;
    std::int64_t unreadableDirectories(const std::vector<ScanRootRecord>& roots) const;

    std::shared_ptr<const StorageIndex> index_;
    std::shared_ptr<const RuleEngine> rules_;
    std::string home_;
    std::unique_ptr<CleanupPlanner> planner_;
    std::unique_ptr<StorageHistory> history_;
    Probes probes_;
    std::unique_ptr<SnapshotCache> snapshotCache_;
};

} // namespace orvane

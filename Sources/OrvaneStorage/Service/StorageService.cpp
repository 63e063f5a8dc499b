/*
 * Answers storage questions by combining the index, the rules, the cleanup planner and a few
 * system probes. Most answers follow one path: find out whether local snapshots exist, read rows
 * or proposals, then filter, sort or summarise them. Reads wrapped in valueOr turn a standard
 * exception into an empty or zero result, so one failed read does not cost the rest of an answer.
 * The snapshot report is shared through a cache, which lets several steps of one answer ask for it
 * without listing again each time.
 */
#include "OrvaneStorage/Service/StorageService.hpp"

#include "OrvaneStorage/Index/FullScanMark.hpp"
#include "OrvaneStorage/Service/Internal/Fallback.hpp"
#include "OrvaneStorage/Service/Internal/SnapshotCache.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

namespace orvane {
namespace {

// Proposals below this size are not asked of the planner.
constexpr std::int64_t smallestProposal = 1'048'576;
// The most proposals asked of the planner for one answer.
constexpr std::int64_t proposalCeiling = 2000;

// The stable sort keeps proposals of equal allocated size in the order the planner gave them.
void sortByAllocated(std::vector<CleanupProposal>& proposals) {
    std::stable_sort(proposals.begin(), proposals.end(), [](const auto& lhs, const auto& rhs) {
        return lhs.size.allocated > rhs.size.allocated;
    });
}

} // namespace

// The real system probes; the constructor also uses them to fill each probe a caller left empty.
StorageService::Probes StorageService::Probes::system() {
    return Probes{
        .localSnapshots = [] { return VolumeExaminer::localSnapshots("/"); },
        .volume = [](std::string_view path) { return VolumeExaminer::volume(path); },
        .virtualMemoryFiles = [] { return VolumeExaminer::virtualMemoryFiles(); },
        .clock = systemClock(),
    };
}

StorageService::StorageService(std::shared_ptr<const StorageIndex> index,
                               std::shared_ptr<const RuleEngine> rules,
                               std::shared_ptr<const ProcessActivityProvider> activity,
                               std::shared_ptr<TimeSeriesStore> timeSeries, Probes probes)
    : index_(std::move(index)), rules_(std::move(rules)), probes_(std::move(probes)),
      snapshotCache_(std::make_unique<SnapshotCache>()) {
    // The index and rules are tested as members because the parameters were already moved from.
    // Activity is still a parameter here and is moved into the planner further down. The time
    // series is not checked and goes to the history as it is.
    if (!index_ || !rules_ || !activity) {
        throw std::invalid_argument("StorageService needs an index, rules and process activity");
    }
    // Filled in one by one, so a caller can replace just the clock and keep the other system
    // probes. This must come before the planner and history are built, as they receive the clock
    // and volume probes.
    const Probes defaults = Probes::system();
    if (!probes_.localSnapshots) {
        probes_.localSnapshots = defaults.localSnapshots;
    }
    if (!probes_.volume) {
        probes_.volume = defaults.volume;
    }
    if (!probes_.virtualMemoryFiles) {
        probes_.virtualMemoryFiles = defaults.virtualMemoryFiles;
    }
    if (!probes_.clock) {
        probes_.clock = defaults.clock;
    }
    home_ = rules_->home();
    planner_ = std::make_unique<CleanupPlanner>(index_, rules_, std::move(activity), probes_.clock);
    history_ = std::make_unique<StorageHistory>(index_, std::move(timeSeries), probes_.volume);
}

// Defined where SnapshotCache is a complete type, which deleting it through a unique_ptr requires.
StorageService::~StorageService() = default;

// Within the cache lifetime this returns the stored report; otherwise it lists anew, and
// concurrent callers wait for that listing.
SnapshotReport StorageService::snapshotReport() const {
    return snapshotCache_->report(probes_.clock, probes_.localSnapshots);
}

bool StorageService::snapshotsPresent() const {
    return !snapshotReport().snapshots.empty();
}

// Classifies the full path from the index, before the summary shortens it for display.
ItemSummary StorageService::summarise(const IndexedItem& item, bool snapshotsPresent) const {
    return ItemSummary::of(item, rules_->classify(item.path), snapshotsPresent, home_);
}

std::vector<CleanupProposal>
StorageService::proposalsOrNone(const OwnershipGraph* graph, bool includeManualReview,
                                std::int64_t limit,
                                const std::vector<std::string>& excluding) const {
    // Fetched before the guarded read, so the fallback covers only the planner call.
    const bool snapshots = snapshotsPresent();
    return valueOr(
        [&] {
            return planner_->proposals(graph, smallestProposal, includeManualReview, snapshots,
                                       limit, excluding);
        },
        std::vector<CleanupProposal>{});
}

std::vector<ScanRootRecord> StorageService::rootsOrNone() const {
    return valueOr([&] { return index_->roots(); }, std::vector<ScanRootRecord>{});
}

std::int64_t StorageService::unreadableDirectories(const std::vector<ScanRootRecord>& roots) const {
    // The index count is preferred. The second lambda is called on the spot, so the fallback sum
    // is computed even when the count succeeds: roots with 3 and 2 denied directories give a
    // fallback of 5.
    return valueOr([&] { return index_->count(ItemFlags::denied); },
                   [&] {
                       std::int64_t sum = 0;
                       for (const ScanRootRecord& root : roots) {
                           sum += root.deniedDirectories;
                       }
                       return sum;
                   }());
}

StorageOverview StorageService::overview(const OwnershipGraph* graph, std::int64_t topLimit) const {
    StorageOverview overview;
    // Taken first because the top-level summaries below need to know whether snapshots exist. The
    // proposal step asks again and normally gets this same cached report.
    overview.snapshots = snapshotReport();
    const bool snapshots = !overview.snapshots.snapshots.empty();
    overview.scannedRoots = rootsOrNone();

    const auto top = valueOr([&] { return index_->topLevelItems(); }, std::vector<IndexedItem>{});
    // Limits the count to what exists: with 12 rows, a limit of 50 shows 12 and a limit of -1
    // shows none. The rows keep the order the index returned.
    const auto shown =
        static_cast<std::size_t>(std::clamp<std::int64_t>(topLimit, 0, std::ssize(top)));
    for (std::size_t index = 0; index < shown; ++index) {
        overview.topLevel.push_back(summarise(top[index], snapshots));
    }

    const std::vector<CleanupProposal> proposals =
        proposalsOrNone(graph, true, proposalCeiling, {});
    std::map<DataCategory, CategoryTotal> totals;
    std::vector<CleanupProposal> selected;
    for (const CleanupProposal& proposal : proposals) {
        // Collected before the skip below, so a pre-selected proposal that contains others still
        // reaches the overall estimate, though it adds to no category.
        if (proposal.autoSelectable) {
            selected.push_back(proposal);
        }
        // If a 500-byte proposal contains a listed one of 200 bytes, only the 200 are added;
        // counting both would give 700.
        if (proposal.containsOtherProposals) {
            continue;
        }
        const DataCategory category = proposal.classification.category;
        // The first access creates a zeroed total, so a category appears only when at least one
        // counted proposal belongs to it.
        CategoryTotal& total = totals[category];
        total.category = category;
        total.allocatedBytes += proposal.size.allocated;
        total.estimatedReclaimableBytes += proposal.size.estimatedReclaimable;
        total.itemCount += 1;
        if (proposal.autoSelectable) {
            total.autoSelectableBytes += proposal.size.estimatedReclaimable;
        }
    }
    for (const auto& [category, total] : totals) {
        overview.categories.push_back(total);
    }
    // The map yields categories in enumerator order, and the stable sort keeps that order between
    // equal sizes.
    std::stable_sort(
        overview.categories.begin(), overview.categories.end(),
        [](const auto& lhs, const auto& rhs) { return lhs.allocatedBytes > rhs.allocatedBytes; });
    const CleanupTotals selectedTotals = CleanupPlanner::totals(selected);
    overview.estimatedReclaimableBytes = selectedTotals.estimatedReclaimable;
    // Without a selection there is nothing to be certain about, so the certainty is set to unknown
    // whatever the totals say.
    overview.reclaimCertainty =
        selected.empty() ? ReclaimCertainty::unknown : selectedTotals.certainty;

    overview.unreadableDirectories = unreadableDirectories(overview.scannedRoots);
    if (overview.scannedRoots.empty()) {
        overview.notes.emplace_back("No scan has been run yet.");
    }
    if (snapshots) {
        overview.notes.push_back(overview.snapshots.note);
    }
    overview.notes.emplace_back(
        "Reclaimable figures are estimates: the file system may share blocks between copies, "
        "hard links and snapshots, so the space actually freed is measured after the fact.");
    overview.volume = probes_.volume(home_);
    overview.hasScanData = !overview.scannedRoots.empty();
    // Keeps the maximum: the first root is taken because lastScan is still empty, and later ones
    // replace it only when strictly newer.
    for (const ScanRootRecord& root : overview.scannedRoots) {
        if (!overview.lastScan || root.scannedAt > *overview.lastScan) {
            overview.lastScan = root.scannedAt;
        }
    }
    const auto fullScan = FullScanMark::read(*index_);
    overview.lastFullScan = fullScan.completed;
    overview.fullScanUnfinished = fullScan.unfinished();
    overview.indexedItems = valueOr([&] { return index_->itemCount(); }, std::int64_t{0});
    overview.pendingChanges = valueOr(
        [&] { return static_cast<std::int64_t>(index_->dirtyPaths().size()); }, std::int64_t{0});
    return overview;
}

std::vector<CleanupProposal>
StorageService::categoryItems(DataCategory category, const OwnershipGraph* graph,
                              const std::vector<std::string>& excluding) const {
    std::vector<CleanupProposal> kept;
    // The ceiling applies to all categories together, before this filter. With the same graph and
    // no exclusions, the filter matches the one in overview, so the list agrees with that
    // category's item count.
    for (CleanupProposal& proposal : proposalsOrNone(graph, true, proposalCeiling, excluding)) {
        if (proposal.classification.category == category && !proposal.containsOtherProposals) {
            kept.push_back(std::move(proposal));
        }
    }
    sortByAllocated(kept);
    return kept;
}

std::vector<ItemSummary> StorageService::children(std::string_view of, std::int64_t limit) const {
    const bool snapshots = snapshotsPresent();
    const auto row = valueOr([&] { return index_->item(of); }, std::optional<IndexedItem>{});
    // A path the index does not hold and a failed lookup both end here, with the same empty list
    // as a folder without children.
    if (!row) {
        return {};
    }
    auto rows = valueOr([&] { return index_->children(row->id, ItemSort::allocated, limit, 0); },
                        std::vector<IndexedItem>{});
    // Orders only the rows the index returned under the limit; it cannot bring in a larger child
    // that was left out.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& lhs, const auto& rhs) {
        return lhs.allocatedSize > rhs.allocatedSize;
    });
    std::vector<ItemSummary> summaries;
    summaries.reserve(rows.size());
    for (const IndexedItem& child : rows) {
        summaries.push_back(summarise(child, snapshots));
    }
    return summaries;
}

std::vector<CleanupProposal>
StorageService::cleanupCandidates(std::int64_t limit, const OwnershipGraph* graph,
                                  bool includeManualReview,
                                  const std::vector<std::string>& excluding) const {
    // A limit of 0 or less becomes 1, and 5000 becomes 2000. The planner's order is returned
    // unchanged, and proposals that contain others are kept, unlike in categoryItems.
    return proposalsOrNone(graph, includeManualReview,
                           std::clamp<std::int64_t>(limit, 1, proposalCeiling), excluding);
}

} // namespace orvane

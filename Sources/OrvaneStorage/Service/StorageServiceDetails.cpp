// Questions about one thing: a folder as typed, an application's data, the scan history.
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Service/Internal/Fallback.hpp"
#include "OrvaneStorage/Service/StorageService.hpp"
#include "Platform/Trim.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace orvane {
namespace {

// Counted in bytes on the argument as given, blanks included, whereas the limit below counts
// characters after trimming.
constexpr std::size_t longestTypedPath = 4096;
constexpr std::size_t longestBundleID = 200;
constexpr std::int64_t historyScans = 30;
// 0.04 days is 3,456 seconds, a little under an hour.
constexpr double shortestLookBackDays = 0.04;
// About a century: no history is older, and the product with 86,400 stays finite.
constexpr double longestLookBackDays = 36'525.0;
// 50 MiB (50 × 1,048,576 bytes), handed to the history as the threshold for changes.
constexpr std::int64_t smallestReportedChange = 52'428'800;
constexpr std::int64_t listedWatchGaps = 20;

// The number of characters (code points) of UTF-8 text; a stray byte counts as one.
std::size_t characterCount(std::string_view text) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so each character counts
    // once, at its lead byte: "é" is stored as 0xC3 0xA9 and gives 1.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
}

// Stands in for the comparison when the history query fails, so the report still carries a note
// saying why there are no changes.
StorageDiff unavailableHistory() {
    StorageDiff diff;
    diff.note = "History unavailable.";
    return diff;
}

} // namespace

// Turns the typed text into the index's form of a path in steps (length, blanks, "~", normalising)
// and then looks up that exact path. Each step that cannot go on returns its own not-found reason.
DirectoryDetails StorageService::directoryDetails(std::string_view path, std::int64_t limit) const {
    if (path.size() > longestTypedPath) {
        return DirectoryDetails::notFound("Path too long.");
    }
    std::string typed(platform::trimmedOfPastedBlanks(path));
    if (typed == "~") {
        typed = home_;
    } else if (typed.starts_with("~/")) {
        // Dropping only the "~" keeps the slash, so with the home folder /home/u the text
        // "~/Documents" becomes /home/u/Documents. Text such as "~other/x" matches neither branch
        // and goes to the normaliser unchanged.
        typed = home_ + typed.substr(1);
    }
    const auto normalised = PathUtil::normalize(typed);
    if (!normalised) {
        return DirectoryDetails::notFound("Not an absolute path (or it contains '..').");
    }
    // A failed query and a path without a row both end up as an empty optional, so both get the
    // same answer below.
    const auto row =
        valueOr([&] { return index_->item(*normalised); }, std::optional<IndexedItem>{});
    if (!row) {
        return DirectoryDetails::notFound(
            "This path is not in the scanned index. Either it was not scanned, it is smaller "
            "than the indexing threshold, or it does not exist.");
    }
    // Asked once and reused for the folder and its children, so all the summaries in one answer
    // rest on the same snapshot state.
    const bool snapshots = snapshotsPresent();
    const Classification classification = rules_->classify(row->path);
    // A limit of 0 or less still lists one child, and 500 lists at most 200.
    const std::int64_t shown = std::clamp<std::int64_t>(limit, 1, 200);
    const auto rows =
        valueOr([&] { return index_->children(row->id, ItemSort::allocated, shown, 0); },
                std::vector<IndexedItem>{});

    DirectoryDetails details;
    details.found = true;
    details.item = ItemSummary::of(*row, classification, snapshots, home_);
    details.evidence = classification.evidence;
    for (const IndexedItem& child : rows) {
        details.children.push_back(summarise(child, snapshots));
    }
    // Counted separately because the list is cut at the limit: a folder with 1,000 children and a
    // limit of 50 lists 50 and reports 1,000. If the count fails, the number of rows fetched is
    // used.
    details.totalChildren = valueOr([&] { return index_->childCount(row->id); }, std::ssize(rows));
    details.scannedAt = row->scannedAt;
    return details;
}

// Looks the application up in the ownership graph, then joins each item it owns with its index row
// for the size and with the rules for category and risk.
AppDependencies StorageService::appDependencies(std::string_view bundleID,
                                                const OwnershipGraph& graph) const {
    const std::string_view typed = platform::trimmedOfPastedBlanks(bundleID);
    if (characterCount(typed) > longestBundleID) {
        return AppDependencies::notFound();
    }
    const InstalledApp* app = graph.app(typed);
    if (app == nullptr) {
        return AppDependencies::notFound();
    }
    AppDependencies dependencies;
    dependencies.found = true;
    dependencies.app = *app;
    // Keyed by the identifier of the application found, not by the typed text, since the graph
    // also accepts other spellings and nested components.
    if (const auto owned = graph.owned.find(app->bundleID); owned != graph.owned.end()) {
        for (const OwnedItem& item : owned->second) {
            const auto row =
                valueOr([&] { return index_->item(item.path); }, std::optional<IndexedItem>{});
            const Classification classification = rules_->classify(item.path);
            // Only items with a row and no other owner add to the total. With 300 bytes owned
            // alone and 200 shared, both items are listed but the total is 300.
            if (row && item.sharedWith.empty()) {
                dependencies.attributedBytes += row->allocatedSize;
            }
            dependencies.items.push_back(AppDependencyItem{
                .path = PathUtil::abbreviate(item.path, home_),
                .relation = item.relation,
                .confidence = item.confidence,
                .evidence = item.evidence,
                .shared = !item.sharedWith.empty(),
                .sharedWith = item.sharedWith,
                .allocatedBytes = row ? std::optional(row->allocatedSize) : std::nullopt,
                .category = classification.category,
                .risk = classification.risk,
            });
        }
    }
    // Items without a size compare as -1 and so come after those of 0 bytes. Equal sizes keep the
    // order the graph gave them.
    std::stable_sort(dependencies.items.begin(), dependencies.items.end(),
                     [](const auto& lhs, const auto& rhs) {
                         return lhs.allocatedBytes.value_or(-1) > rhs.allocatedBytes.value_or(-1);
                     });
    const auto bundle =
        valueOr([&] { return index_->item(app->path); }, std::optional<IndexedItem>{});
    // A desktop entry is only the launcher: its own bytes are not the application's size.
    if (bundle && !app->path.ends_with(".desktop")) {
        dependencies.bundleBytes = bundle->allocatedSize;
    }
    dependencies.note = "Sizes are from the last scan; items without a size were not covered by "
                        "it. Shared items are listed but not counted in the total.";
    return dependencies;
}

// Gathers scans, changes and watch gaps with independent queries, so a failure in one leaves the
// others in the report.
StorageHistoryReport StorageService::storageHistory(double days) const {
    StorageHistoryReport report;
    report.scans = valueOr([&] { return history_->snapshots(historyScans); },
                           std::vector<StorageSnapshotInfo>{});
    // Clamped before it becomes a time, so no typed number makes the start undefined.
    const double lookBack =
        std::isfinite(days) && days >= shortestLookBackDays
            ? std::min(days, longestLookBackDays)
            : (days == std::numeric_limits<double>::infinity() ? longestLookBackDays
                                                               : shortestLookBackDays);
    // 7 days go back 604,800 seconds. Negative values, NaN and anything below the minimum use 0.04
    // days, while positive infinity uses the longest look-back.
    const Date since = probes_.clock().addingSeconds(-lookBack * 86'400.0);
    report.changes = valueOr([&] { return history_->changes(since, smallestReportedChange); },
                             unavailableHistory());
    const auto gaps =
        valueOr([&] { return index_->watchGaps(listedWatchGaps); }, std::vector<WatchGap>{});
    for (const WatchGap& gap : gaps) {
        report.watchGaps.push_back(gap.start.iso8601() + " \u2013 " + gap.end.iso8601() + ": " +
                                   gap.reason);
    }
    report.note = report.scans.empty()
                      ? "No scans recorded yet."
                      : "History consists of " + std::to_string(report.scans.size()) +
                            " recorded scan(s); sizes between scans are not known.";
    // Follows the comparison and not the list of scans, so the two can differ: scans may be listed
    // although no changes are available.
    report.available = report.changes.available;
    return report;
}

} // namespace orvane

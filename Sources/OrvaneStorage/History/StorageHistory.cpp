/*
 * Stores the largest folders of a finished scan as a snapshot in the index's database, lists
 * snapshots, and removes them by age or altogether. Recording walks the index first, then writes
 * the snapshot and its entries in one transaction, and last passes derived size samples to the
 * time-series store if there is one. The constructor creates the tables the other methods rely on.
 * Entries are tied to their snapshot by id alone, without a foreign key, so a deletion has to
 * clear both tables itself.
 */
#include "OrvaneStorage/History/StorageHistory.hpp"

#include "OrvaneCore/Records/DataCategory.hpp"
#include "OrvaneStorage/History/Internal/SnapshotRootsText.hpp"
#include "OrvaneStorage/Volumes/VolumeExaminer.hpp"

#include <algorithm>
#include <queue>
#include <stdexcept>
#include <utility>

namespace orvane {
namespace {

// AUTOINCREMENT keeps SQLite from giving a deleted snapshot's id to a new one. WITHOUT ROWID
// stores the entries in primary key order, so the rows of one snapshot lie together and are found
// through the first key column.
const std::vector<std::string> migrationScripts{
    "CREATE TABLE snapshots (\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    t REAL NOT NULL,\n"
    "    kind TEXT NOT NULL,\n"
    "    roots TEXT NOT NULL\n"
    ");\n"
    "CREATE TABLE snapshot_entries (\n"
    "    snapshot INTEGER NOT NULL,\n"
    "    path TEXT NOT NULL,\n"
    "    allocated INTEGER NOT NULL,\n"
    "    logical INTEGER NOT NULL,\n"
    "    files INTEGER NOT NULL,\n"
    "    PRIMARY KEY (snapshot, path)\n"
    ") WITHOUT ROWID;\n",
};

// At most this many children of one expanded folder are considered.
constexpr std::int64_t childrenPerFolder = 400;

// One candidate of the best-first walk: the largest allocated size first, and of equal
// sizes the one found first, which is the order a stable re-sort of the list would give.
struct Candidate {
    IndexedItem item;
    std::uint64_t found = 0;
};
// std::priority_queue puts the element that compares greatest on top, so a "smaller" test on the
// size brings out the largest candidate first.
struct SmallerFirst {
    bool operator()(const Candidate& lhs, const Candidate& rhs) const {
        if (lhs.item.allocatedSize != rhs.item.allocatedSize) {
            return lhs.item.allocatedSize < rhs.item.allocatedSize;
        }
        // Reversed on purpose: the later find counts as the smaller one. Of two 500-byte
        // candidates found as 2 and 5, number 2 comes out first.
        return lhs.found > rhs.found;
    }
};

// Proposals that count in the category series: disposable categories, and never a folder
// together with the proposals inside it.
bool countsInCategorySeries(const CleanupProposal& proposal) {
    return !isNeverAutoDeletable(proposal.classification.category) &&
           !proposal.containsOtherProposals;
}

} // namespace

StorageHistory::StorageHistory(std::shared_ptr<const StorageIndex> index,
                               std::shared_ptr<TimeSeriesStore> timeSeries, VolumeLookup volume)
    : index_(std::move(index)), timeSeries_(std::move(timeSeries)), volume_(std::move(volume)) {
    // Has to come before the migration below, which dereferences the index.
    if (!index_) {
        throw std::invalid_argument("StorageHistory needs a storage index");
    }
    // An empty std::function throws when called, so the default is filled in here and recordSeries
    // can call volume_ without a test.
    if (!volume_) {
        volume_ = [](std::string_view path) { return VolumeExaminer::volume(path); };
    }
    index_->db()->migrate("storage-history", migrationScripts);
}

// Takes the largest open candidate, adds its folder children as new candidates and repeats until
// the list is full, so small branches are never opened. With maxEntries 3, a root of 100 holding A
// (60) and B (30), and A holding C (40), the result is root, A, C; B is still waiting when the
// walk stops. A maxEntries of zero or less gives an empty list.
std::vector<IndexedItem> StorageHistory::largestFolders(const ScanSummary& after,
                                                        std::int64_t minBytes,
                                                        std::int64_t maxEntries) const {
    std::priority_queue<Candidate, std::vector<Candidate>, SmallerFirst> candidates;
    std::uint64_t found = 0;
    for (const std::string& root : after.roots) {
        // Roots enter without the minBytes test. A root the index does not hold is skipped, so a
        // snapshot can end up with no entries at all.
        if (auto row = index_->item(root)) {
            candidates.push(Candidate{std::move(*row), found++});
        }
    }
    std::vector<IndexedItem> entries;
    while (!candidates.empty() && static_cast<std::int64_t>(entries.size()) < maxEntries) {
        // A copy, since top() gives only a const reference, and it must be taken before pop()
        // destroys the element.
        IndexedItem next = candidates.top().item;
        candidates.pop();
        // Only directories are opened. A package is recorded with its total size, but nothing
        // inside it becomes an entry.
        if (next.kind == ItemKind::directory) {
            // The limit applies before the filter below, so children that are not folders use up
            // places among the 400 as well.
            for (IndexedItem& child :
                 index_->children(next.id, ItemSort::allocated, childrenPerFolder, 0)) {
                const bool folderLike =
                    child.kind == ItemKind::directory || child.kind == ItemKind::package;
                if (folderLike && child.allocatedSize >= minBytes) {
                    candidates.push(Candidate{std::move(child), found++});
                }
            }
        }
        entries.push_back(std::move(next));
    }
    return entries;
}

std::int64_t StorageHistory::recordSnapshot(const ScanSummary& after, std::int64_t minBytes,
                                            std::int64_t maxEntries,
                                            const std::vector<CleanupProposal>& proposals,
                                            const OwnershipGraph* graph,
                                            std::optional<std::int64_t> quarantineBytes, Date at) {
    if (after.cancelled || after.roots.empty()) {
        return -1;
    }
    // The walk and the encoding finish before the transaction opens, which keeps the write short
    // and means that a failed index read stores nothing.
    const std::vector<IndexedItem> entries = largestFolders(after, minBytes, maxEntries);
    const std::string rootsText = SnapshotRootsText::encode(after.roots);
    Database& db = *index_->db();
    const std::int64_t id = db.transaction([&] {
        db.execute("INSERT INTO snapshots (t, kind, roots) VALUES (?, ?, ?)",
                   {at.secondsSince1970, std::string(rawValue(after.kind)), rootsText});
        const std::int64_t snapshot = db.lastInsertRowID();
        for (const IndexedItem& entry : entries) {
            // Nested roots can bring the same path twice: with roots /a and /a/b, the walk meets
            // /a/b as a root and again as a child of /a. A plain INSERT would then break the
            // (snapshot, path) key and roll back the whole snapshot.
            db.execute(
                "INSERT OR REPLACE INTO snapshot_entries (snapshot, path, allocated, "
                "logical, files) VALUES (?, ?, ?, ?, ?)",
                {snapshot, entry.path, entry.allocatedSize, entry.logicalSize, entry.fileCount});
        }
        return snapshot;
    });
    if (timeSeries_) {
        recordSeries(after, minBytes, proposals, graph, quarantineBytes, at);
    }
    return id;
}

// Collects all samples first and writes them with one call, so they share the time `at`. The
// fourth value of a sample, where given, tells apart the roots, categories or bundle ids within
// one series.
void StorageHistory::recordSeries(const ScanSummary& after, std::int64_t minBytes,
                                  const std::vector<CleanupProposal>& proposals,
                                  const OwnershipGraph* graph,
                                  std::optional<std::int64_t> quarantineBytes, Date at) const {
    using Sample = TimeSeriesStore::Sample;
    // A double holds whole numbers exactly up to 2^53, about 9 petabytes, so sizes below that lose
    // nothing.
    const auto bytes = [](std::int64_t value) { return static_cast<double>(value); };
    std::vector<Sample> samples;
    // front() needs at least one root, which recordSnapshot ensures by returning early. The volume
    // figures describe the first root's volume only.
    if (const auto volume = volume_(after.roots.front())) {
        samples.emplace_back("storage.volume.used", bytes(volume->usedBytes()), "bytes");
        samples.emplace_back("storage.volume.available", bytes(volume->availableBytes), "bytes");
    }
    for (const std::string& root : after.roots) {
        if (const auto row = index_->item(root)) {
            samples.emplace_back("storage.scanned.allocated", bytes(row->allocatedSize), "bytes",
                                 root);
        }
    }
    // Summed per category before sampling. A category without a counted proposal gets no sample
    // rather than a zero.
    std::map<DataCategory, std::int64_t> categories;
    for (const CleanupProposal& proposal : proposals) {
        if (countsInCategorySeries(proposal)) {
            categories[proposal.classification.category] += proposal.size.allocated;
        }
    }
    for (const auto& [category, allocated] : categories) {
        samples.emplace_back("storage.category.allocated", bytes(allocated), "bytes",
                             std::string(rawValue(category)));
    }
    if (graph != nullptr) {
        for (const auto& [bundleID, items] : graph->owned) {
            std::int64_t sum = 0;
            for (const OwnedItem& item : items) {
                // Shared items are charged to no app, so their bytes do not show up under several
                // bundle ids.
                if (item.isShared()) {
                    continue;
                }
                if (const auto row = index_->item(item.path)) {
                    sum += row->allocatedSize;
                }
            }
            // The threshold applies to the sum, not to single items: with minBytes 100, two items
            // of 60 give 120 and are written.
            if (sum >= minBytes) {
                samples.emplace_back("storage.app.allocated", bytes(sum), "bytes", bundleID);
            }
        }
    }
    // Tests presence, not value: a known size of 0 is written as a sample, an unknown one is left
    // out.
    if (quarantineBytes) {
        samples.emplace_back("storage.quarantine.bytes", bytes(*quarantineBytes), "bytes");
    }
    timeSeries_->record(samples, at);
}

std::vector<StorageSnapshotInfo> StorageHistory::snapshots(std::int64_t limit) const {
    // The count is a subquery rather than a join so that a snapshot without entries is still
    // listed, with n = 0. SQLite reads a negative LIMIT as no limit.
    const std::vector<Row> rows = index_->db()->query(
        "SELECT s.id, s.t, s.kind, s.roots, (SELECT COUNT(*) FROM snapshot_entries e WHERE "
        "e.snapshot = s.id) AS n\nFROM snapshots s ORDER BY s.t DESC LIMIT ?",
        {limit});
    std::vector<StorageSnapshotInfo> infos;
    infos.reserve(rows.size());
    for (const Row& row : rows) {
        StorageSnapshotInfo info;
        info.id = row["id"].intValue().value_or(0);
        info.time = Date(row["t"].doubleValue().value_or(0));
        const auto kindText = row["kind"].textValue();
        info.kind = kindText ? scanKind(*kindText).value_or(ScanKind::custom) : ScanKind::custom;
        // A missing value decodes to no roots. Such a snapshot overlaps no other, so the
        // comparisons pass over it.
        info.roots = SnapshotRootsText::decode(row["roots"].textValue().value_or("[]"));
        info.entryCount = row["n"].intValue().value_or(0);
        infos.push_back(std::move(info));
    }
    return infos;
}

// An id without entries, known or not, gives an empty map.
std::map<std::string, std::int64_t> StorageHistory::entries(std::int64_t snapshotID) const {
    std::map<std::string, std::int64_t> sizes;
    for (const Row& row : index_->db()->query(
             "SELECT path, allocated FROM snapshot_entries WHERE snapshot = ?", {snapshotID})) {
        sizes[row["path"].textValue().value_or("")] = row["allocated"].intValue().value_or(0);
    }
    return sizes;
}

// Relies on snapshots() returning the newest first, so the spared ones are simply the first
// positions. With 30 days, keepAtLeast 2 and ages of 1, 40 and 50 days, the first two are spared;
// the third, 4,320,000 seconds old against a maximum of 2,592,000, is deleted and the result is 1.
// One call considers at most the newest 100000 snapshots.
std::int64_t StorageHistory::prune(double olderThanDays, std::int64_t keepAtLeast, Date now) {
    const std::vector<StorageSnapshotInfo> list = snapshots(100000);
    // A negative count spares nothing extra instead of failing.
    const auto spared =
        static_cast<std::size_t>(std::clamp<std::int64_t>(keepAtLeast, 0, std::ssize(list)));
    const double maximumAge = olderThanDays * 86400.0;
    std::vector<std::int64_t> victims;
    for (std::size_t position = spared; position < list.size(); ++position) {
        if (now.secondsSince(list[position].time) > maximumAge) {
            victims.push_back(list[position].id);
        }
    }
    Database& db = *index_->db();
    db.transaction([&] {
        for (const std::int64_t victim : victims) {
            db.execute("DELETE FROM snapshot_entries WHERE snapshot = ?", {victim});
            db.execute("DELETE FROM snapshots WHERE id = ?", {victim});
        }
    });
    return std::ssize(victims);
}

// Plain DELETEs leave SQLite's AUTOINCREMENT counter alone, so numbering goes on after the highest
// id ever given.
void StorageHistory::deleteAll() {
    Database& db = *index_->db();
    db.transaction([&] {
        db.execute("DELETE FROM snapshot_entries");
        db.execute("DELETE FROM snapshots");
    });
}

} // namespace orvane

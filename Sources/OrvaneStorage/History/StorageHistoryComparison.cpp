// The comparisons of StorageHistory: two snapshots, the change since a date, strong growth.
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneStorage/History/StorageHistory.hpp"

#include <algorithm>
#include <cstdint>
#include <set>

namespace orvane {
namespace {

// The size of a change, exact for any two stored sizes (no signed overflow).
std::uint64_t magnitude(const GrowthEntry& entry) {
    // Unsigned subtraction wraps modulo 2^64, and with the larger size on the left it yields the
    // true distance even for a negative stored size: before -1 and after 2 give 2 - (2^64 - 1),
    // which wraps to 3.
    const auto before = static_cast<std::uint64_t>(entry.before);
    const auto after = static_cast<std::uint64_t>(entry.after);
    return entry.after >= entry.before ? after - before : before - after;
}

bool grew(const GrowthEntry& entry) {
    return entry.after > entry.before;
}

// Tests both directions because either scan may be the wider one: /home and /home/anna overlap
// whichever comes first. An empty list overlaps nothing.
bool overlap(const std::vector<std::string>& lhs, const std::vector<std::string>& rhs) {
    for (const std::string& left : lhs) {
        for (const std::string& right : rhs) {
            if (PathUtil::isSameOrInside(left, right) || PathUtil::isSameOrInside(right, left)) {
                return true;
            }
        }
    }
    return false;
}

// Keeps the narrower root of each overlapping pair, since only that part was measured by both
// scans. Older /home against newer /home/anna and /opt gives just /home/anna. The set removes
// duplicates and sorts.
std::vector<std::string> comparedRoots(const StorageSnapshotInfo& older,
                                       const StorageSnapshotInfo& newer) {
    std::set<std::string> roots;
    for (const std::string& b : newer.roots) {
        for (const std::string& a : older.roots) {
            if (PathUtil::isSameOrInside(b, a)) {
                roots.insert(b);
            } else if (PathUtil::isSameOrInside(a, b)) {
                roots.insert(a);
            }
        }
    }
    return {roots.begin(), roots.end()};
}

// Drops every entry of which a folder below it, changing the same way, accounts for at least
// 80 % of the change. `entries` is ordered by path bytes, so the folders below an entry are
// the run of paths in its subtree range.
std::vector<GrowthEntry> responsibleFolders(const std::vector<GrowthEntry>& entries) {
    const auto byPath = [](const GrowthEntry& entry, const std::string& path) {
        return entry.path < path;
    };
    std::vector<GrowthEntry> kept;
    // Each entry is tested against the full list, not against `kept`, so a dropped folder still
    // explains its parent. With changes of 100 for /a, 85 for /a/b and 70 for /a/b/c, the last
    // explains /a/b (70 >= 68) and /a/b explains /a (85 >= 80), leaving only /a/b/c.
    for (const GrowthEntry& entry : entries) {
        auto first = entries.begin();
        auto last = entries.end();
        // Without a range, the whole list is searched. The entry itself is then among the
        // candidates, hence the path test below; otherwise it would explain itself.
        if (const auto range = PathUtil::subtreeRange(entry.path)) {
            first = std::lower_bound(entries.begin(), entries.end(), range->after, byPath);
            last = std::lower_bound(first, entries.end(), range->before, byPath);
        }
        const double share = 0.8 * static_cast<double>(magnitude(entry));
        const bool explained = std::any_of(first, last, [&](const GrowthEntry& inner) {
            return inner.path != entry.path && grew(inner) == grew(entry) &&
                   static_cast<double>(magnitude(inner)) >= share;
        });
        if (!explained) {
            kept.push_back(entry);
        }
    }
    return kept;
}

} // namespace

// Joins the entries of both snapshots by path, keeps the covered paths that changed enough, then
// narrows, sorts and cuts the list in that order.
StorageDiff StorageHistory::diff(const StorageSnapshotInfo& from, const StorageSnapshotInfo& to,
                                 std::int64_t minDelta, bool responsibleOnly,
                                 std::int64_t limit) const {
    StorageDiff result;
    result.from = from.time;
    result.to = to.time;
    const std::vector<std::string> roots = comparedRoots(from, to);
    // `available` stays false here, which tells "cannot compare" apart from a comparison that
    // found no change.
    if (roots.empty()) {
        result.note = "The two scans cover different folders, so nothing can be compared.";
        return result;
    }
    const auto before = entries(from.id);
    const auto after = entries(to.id);
    // The set gives each path once and in byte order. `changed` inherits that order, and the
    // binary searches in responsibleFolders depend on it.
    std::set<std::string> paths;
    for (const auto& [path, bytes] : before) {
        paths.insert(path);
    }
    for (const auto& [path, bytes] : after) {
        paths.insert(path);
    }
    // A negative minDelta counts as 0, and at 0 unchanged folders pass as well.
    const auto threshold = static_cast<std::uint64_t>(std::max<std::int64_t>(minDelta, 0));
    std::vector<GrowthEntry> changed;
    for (const std::string& path : paths) {
        // Without this test a narrower scan would look like deletion: if the older one covered
        // /home and the newer only /home/anna, /home/bob would seem to shrink to 0.
        const bool covered = std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
            return PathUtil::isSameOrInside(path, root);
        });
        if (!covered) {
            continue;
        }
        const auto old = before.find(path);
        const auto now = after.find(path);
        // A snapshot holds only the largest folders, so a missing path may have been too small to
        // record rather than absent. Its size is taken as 0 and the entry marked approximate.
        GrowthEntry entry{.path = path,
                          .before = old != before.end() ? old->second : 0,
                          .after = now != after.end() ? now->second : 0,
                          .approximate = old == before.end() || now == after.end()};
        if (magnitude(entry) >= threshold) {
            changed.push_back(std::move(entry));
        }
    }
    if (responsibleOnly) {
        changed = responsibleFolders(changed);
    }
    // Must follow responsibleFolders, which needs path order. Being stable, the sort leaves equal
    // changes in path order.
    std::stable_sort(changed.begin(), changed.end(), [](const auto& lhs, const auto& rhs) {
        return magnitude(lhs) > magnitude(rhs);
    });
    // Chosen before the list is cut, so a limit of 0 does not turn real changes into "No folder
    // changed".
    result.note = changed.empty()
                      ? "No folder changed by more than " + Format::bytes(minDelta) +
                            " between the two scans."
                      : "Changes between two scans; anything that happened in between and was "
                        "undone again is invisible.";
    const auto kept =
        static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 0, std::ssize(changed)));
    changed.resize(kept);
    result.available = true;
    result.comparedRoots = roots;
    result.entries = std::move(changed);
    return result;
}

StorageDiff StorageHistory::changes(Date since, std::int64_t minDelta) const {
    const std::vector<StorageSnapshotInfo> list = snapshots(1000);
    if (list.empty()) {
        StorageDiff nothing;
        nothing.note = "No storage scan has been recorded yet.";
        return nothing;
    }
    const StorageSnapshotInfo& newest = list.front();
    // The list runs from newest to oldest, so the first match is the latest suitable snapshot. The
    // id test matters when `since` is later than the newest scan, which would otherwise be
    // compared with itself.
    const auto base = std::find_if(list.begin(), list.end(), [&](const StorageSnapshotInfo& info) {
        return info.id != newest.id && info.time <= since && overlap(info.roots, newest.roots);
    });
    if (base != list.end()) {
        return diff(*base, newest, minDelta, true, 50);
    }
    StorageDiff noBase;
    noBase.to = newest.time;
    noBase.note = "No scan data exists from before " + since.iso8601() +
                  " for these folders (earliest scan: " + list.back().time.iso8601() +
                  "). Kestrin cannot reconstruct sizes it never measured.";
    return noBase;
}

std::vector<GrowthEntry> StorageHistory::growthFindings(std::int64_t minBytes,
                                                        double minRatio) const {
    const std::vector<StorageSnapshotInfo> list = snapshots(50);
    if (list.empty()) {
        return {};
    }
    const StorageSnapshotInfo& newest = list.front();
    const auto previous = std::find_if(list.begin() + 1, list.end(), [&](const auto& info) {
        return overlap(info.roots, newest.roots);
    });
    if (previous == list.end()) {
        return {};
    }
    std::vector<GrowthEntry> findings;
    // diff() has already cut the list to the 50 largest changes, shrinking folders included, so
    // the filters below can only shorten it.
    for (GrowthEntry& entry : diff(*previous, newest, minBytes, true, 50).entries) {
        if (!grew(entry)) {
            continue;
        }
        // The zero test comes first and avoids a division by zero. Growth from 200 to 260 is 60 /
        // 200 = 0.3 and passes a minRatio of 0.25.
        if (entry.before == 0 ||
            static_cast<double>(magnitude(entry)) / static_cast<double>(entry.before) >= minRatio) {
            findings.push_back(std::move(entry));
        }
    }
    return findings;
}

} // namespace orvane

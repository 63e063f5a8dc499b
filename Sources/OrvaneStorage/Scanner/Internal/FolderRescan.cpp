#include "OrvaneStorage/Scanner/Internal/FolderRescan.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Index/SizeDelta.hpp"
#include "OrvaneStorage/Scanner/Internal/IndexedChildren.hpp"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <utility>

namespace orvane {

FolderRescan::FolderRescan(StorageIndex& index, IndexedItem folder, std::int64_t minIndexedFileSize,
                           Date now)
    : index_(index), folder_(std::move(folder)), now_(now), hardLinks_(index),
      accounting_(minIndexedFileSize, now, hardLinks_) {
    hardLinks_.noteSightingsIn(&sightings_);
}

// Contract: inside the caller's transaction under the gate; on a throw, once that is rolled
// back, the folder, its rows, its ancestors and its mark are as before. The subtrees of vanished
// subfolders and the rows of vanished files go before the file rows are written, so a name
// whose kind changed leaves its new row in place. The names of files with several links
// that leave (from the listing or with a vanished subfolder) are forgotten before the
// listing is counted, so a file counts here unless a name that stays elsewhere counts it;
// a file none of whose remaining names counts any more is handed to one of them last, once
// this folder's totals are written.
std::vector<std::string> FolderRescan::apply(const std::vector<RawEntry>& entries,
                                             std::int64_t folderMTime) {
    index_.inTransaction([&] {
        takeChildRows();
        for (const RawEntry& entry : entries) {
            if (entry.error == 0 && entry.vtype == RawEntry::typeDirectory) {
                accountSubfolder(entry);
            }
        }
        released_ = index_.releaseHardLinks(folder_.path, true);
        removeVanishedSubfolders();
        // The index knew these files, though it no longer records the names taken out.
        sightings_.noteKnown(released_);
        bool unexamined = false;
        for (const RawEntry& entry : entries) {
            if (entry.error == 0 && entry.vtype != RawEntry::typeDirectory) {
                accountFile(entry);
            }
            unexamined = unexamined || (entry.error != 0 && entry.error != ENOENT);
        }
        removeVanishedFiles();
        index_.recordHardLinks(hardLinks_.takeNames());
        for (const IndexedItem& row : changedRows_) {
            index_.upsert(row);
        }
        writeNewRows();
        updateFolderRow(folderMTime);
        index_.handOverHardLinks(released_);
        if (unexamined) {
            // As in the walk: a listed name that could not be examined leaves the totals a
            // lower bound.
            index_.markIncomplete(folder_.id);
        }
        if (toWalk_.empty()) {
            index_.deleteDirtyMark(folder_.path);
        }
    });
    return std::move(toWalk_);
}

void FolderRescan::takeChildRows() {
    for (IndexedItem& child : index_.children(folder_.id, ItemSort::allocated, -1, 0)) {
        std::string name = child.name;
        auto& rows = isContainer(child.kind) ? subfolders_ : files_;
        rows.insert_or_assign(std::move(name), std::move(child));
    }
}

void FolderRescan::accountFile(const RawEntry& entry) {
    std::optional<IndexedItem> row =
        accounting_.addEntry(totals_, FolderAccounting::Folder{folder_.id, folder_.path}, entry);
    if (!row) {
        return;
    }
    const auto before = files_.find(entry.name);
    if (before == files_.end()) {
        newRows_.push_back(std::move(*row));
        return;
    }
    row->id = before->second.id;
    const bool unchanged = IndexedChildren::unchanged(before->second, *row);
    files_.erase(before);
    if (!unchanged) {
        changedRows_.push_back(std::move(*row));
    }
}

// Ids are reserved for new rows only: a rescan that finds nothing new takes no block.
void FolderRescan::writeNewRows() {
    if (newRows_.empty()) {
        return;
    }
    std::int64_t id = index_.reserveIDs(static_cast<std::int64_t>(newRows_.size()));
    for (IndexedItem& row : newRows_) {
        row.id = id++;
        index_.upsert(row);
    }
}

void FolderRescan::removeVanishedFiles() {
    for (const auto& [name, row] : files_) {
        index_.deleteItem(row.id);
    }
    files_.clear();
}

void FolderRescan::accountSubfolder(const RawEntry& entry) {
    const auto found = subfolders_.find(entry.name);
    const bool wasMountPoint =
        found != subfolders_.end() && found->second.flags.contains(ItemFlags::mountPoint);
    // As in the walk: a mount root keeps its device under a bind mount, so it counts as
    // another volume too, and another volume is never entered.
    if (entry.dev != folder_.dev || entry.mountRoot) {
        if (wasMountPoint) {
            subfolders_.erase(found); // still the same marker
            return;
        }
        IndexedItem marker =
            accounting_.addMarker(totals_, FolderAccounting::Folder{folder_.id, folder_.path},
                                  entry, ItemFlags::mountPoint);
        if (found != subfolders_.end() &&
            FolderAccounting::keepsOwnRoot(totals_, marker, found->second)) {
            subfolders_.erase(found);
            return;
        }
        // A folder now covered by a mount leaves with its subtree, as one that vanished.
        newRows_.push_back(std::move(marker));
        return;
    }
    if (found == subfolders_.end()) {
        nameForWalk(entry);
        return;
    }
    // A replaced subfolder counts with its old sizes until the walk's commit carries the
    // difference up; the folder's totals then end as those of its new content. A marker of
    // a volume since unmounted is walked like a new folder.
    totals_.add(FolderTotals::of(found->second));
    if (found->second.inode != entry.inode || wasMountPoint) {
        nameForWalk(entry);
    }
    subfolders_.erase(found);
}

void FolderRescan::nameForWalk(const RawEntry& entry) {
    std::string path = PathUtil::join(folder_.path, entry.name);
    toWalk_.push_back(path);
    walkEntries_.insert_or_assign(std::move(path), entry);
}

// Contract: one transaction under the gate. A replaced subfolder's old rows leave with their
// sizes taken off the folders above, and the new row counts nothing, so the totals stay a
// lower bound that the `incomplete` flags announce.
void FolderRescan::recordUnreadable(const std::vector<std::string>& unread) {
    if (unread.empty()) {
        return;
    }
    const std::lock_guard<ScanGate> gate(index_.scanGate());
    index_.inTransaction([&] {
        std::int64_t id = index_.reserveIDs(static_cast<std::int64_t>(unread.size()));
        bool privateUnknown = false;
        for (const std::string& path : unread) {
            const auto entry = walkEntries_.find(path);
            if (entry == walkEntries_.end()) {
                continue;
            }
            index_.removeSubtree(path);
            FolderTotals ignored;
            IndexedItem row =
                accounting_.addMarker(ignored, FolderAccounting::Folder{folder_.id, folder_.path},
                                      entry->second, ItemFlags::denied);
            row.id = id++;
            privateUnknown = privateUnknown || !row.privateSize;
            index_.upsert(row);
        }
        if (privateUnknown) {
            SizeDelta unknown;
            unknown.privateBytes = std::nullopt;
            index_.correctAncestors(folder_.id, unknown);
        }
        index_.markIncomplete(folder_.id);
    });
}

void FolderRescan::removeVanishedSubfolders() {
    for (const auto& [name, row] : subfolders_) {
        index_.deleteSubtreeRows(row.path);
        std::vector<HardLinkName> released = index_.releaseHardLinks(row.path, false);
        released_.insert(released_.end(), std::make_move_iterator(released.begin()),
                         std::make_move_iterator(released.end()));
    }
    subfolders_.clear();
}

void FolderRescan::updateFolderRow(std::int64_t folderMTime) {
    IndexedItem updated = folder_;
    updated.logicalSize = totals_.logical;
    updated.allocatedSize = totals_.allocated;
    updated.privateSize = totals_.privateSize();
    updated.fileCount = totals_.files;
    // A folder whose totals and time stayed keeps its row, as an unchanged row of a walk does.
    const bool same = updated.logicalSize == folder_.logicalSize &&
                      updated.allocatedSize == folder_.allocatedSize &&
                      updated.privateSize == folder_.privateSize &&
                      updated.fileCount == folder_.fileCount &&
                      folder_.modified.wholeSeconds() == folderMTime;
    if (!same) {
        index_.setFolderTotals(folder_.id, totals_, folderMTime, now_);
    }
    // An unknown private size on the way up makes every ancestor's unknown too.
    const SizeDelta delta = SizeDelta::replacing(&folder_, updated);
    if (folder_.parentID && delta != SizeDelta{}) {
        index_.correctAncestors(*folder_.parentID, delta);
    }
}

} // namespace orvane

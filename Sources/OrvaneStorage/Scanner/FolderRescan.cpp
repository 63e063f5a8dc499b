#include "OrvaneStorage/Scanner/FolderRescan.hpp"

#include "OrvaneCore/Text/NumericConversion.hpp"
#include "OrvaneStorage/Index/SizeDelta.hpp"
#include "OrvaneStorage/Scanner/EntryKind.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

namespace orvane {

namespace {

// A rescan reads the flags the listing names and nothing more: it guesses neither
// sparseness from the sizes nor purgeability.
ItemFlags listedFlags(const RawEntry& entry) {
    ItemFlags flags;
    if ((entry.bsdFlags & RawEntry::flagDataless) != 0) {
        flags.insert(ItemFlags::dataless);
    }
    if ((entry.bsdFlags & RawEntry::flagCompressed) != 0) {
        flags.insert(ItemFlags::compressed);
    }
    if (entry.extFlags) {
        if ((*entry.extFlags & RawEntry::extMayShareBlocks) != 0) {
            flags.insert(ItemFlags::mayShareBlocks);
        }
        if ((*entry.extFlags & RawEntry::extSparse) != 0) {
            flags.insert(ItemFlags::sparse);
        }
    }
    return flags;
}

} // namespace

FolderRescan::FolderRescan(StorageIndex& index, IndexedItem folder, std::int64_t minIndexedFileSize,
                           Date now)
    : index_(index), folder_(std::move(folder)), minIndexedFileSize_(minIndexedFileSize),
      now_(now) {}

// Contract: one transaction under the gate; on a throw the folder, its rows, its ancestors
// and its mark are as before and nothing is named for a walk. The subtrees of vanished
// subfolders go before the file rows are written, so a subfolder replaced by a file of the
// same name leaves the file's new row in place.
std::vector<std::string> FolderRescan::apply(const std::vector<RawEntry>& entries,
                                             std::int64_t folderMTime) {
    const std::lock_guard<std::mutex> gate(index_.scanGate());
    index_.db()->transaction([&] {
        takeChildRows();
        nextID_ = index_.reserveIDs(static_cast<std::int64_t>(entries.size()) + 1);
        for (const RawEntry& entry : entries) {
            if (entry.error == 0) {
                account(entry);
            }
        }
        removeVanishedSubfolders();
        for (const IndexedItem& row : fileRows_) {
            index_.upsert(row);
        }
        updateFolderRow(folderMTime);
        index_.db()->execute("DELETE FROM dirty WHERE path = ?", {folder_.path});
    });
    return std::move(toWalk_);
}

void FolderRescan::takeChildRows() {
    for (IndexedItem& child : index_.children(folder_.id, ItemSort::allocated, -1, 0)) {
        if (isContainer(child.kind)) {
            std::string name = child.name;
            subfolders_.insert_or_assign(std::move(name), std::move(child));
        } else {
            index_.db()->execute("DELETE FROM items WHERE id = ?", {child.id});
        }
    }
}

void FolderRescan::keepSubfolder(const IndexedItem& row) {
    totals_.logical = saturatingAdd(totals_.logical, row.logicalSize);
    totals_.allocated = saturatingAdd(totals_.allocated, row.allocatedSize);
    totals_.files = saturatingAdd(totals_.files, row.fileCount);
    if (row.privateSize) {
        totals_.privateBytes = saturatingAdd(totals_.privateBytes, *row.privateSize);
    } else {
        totals_.privateKnown = false;
    }
}

void FolderRescan::account(const RawEntry& entry) {
    if (entry.vtype == RawEntry::typeDirectory) {
        const auto found = subfolders_.find(entry.name);
        if (found == subfolders_.end()) {
            toWalk_.push_back(childPath(entry.name));
            return;
        }
        // A replaced subfolder counts with its old sizes until the walk's commit carries
        // the difference up; the folder's totals then end as those of its new content.
        keepSubfolder(found->second);
        if (found->second.inode != entry.inode) {
            toWalk_.push_back(childPath(entry.name));
        }
        subfolders_.erase(found);
        return;
    }

    ItemFlags flags = listedFlags(entry);
    std::int64_t countedAllocated = entry.allocated;
    std::optional<std::int64_t> countedPrivate = entry.privateSize;
    if (entry.vtype == RawEntry::typeRegular && entry.nlink >= 2) {
        flags.insert(ItemFlags::hardLinked);
        if (hardLinks_.note(entry.dev, entry.inode) == HardLinkTable::Outcome::repeated) {
            countedAllocated = 0;
            if (countedPrivate) {
                countedPrivate = 0;
            }
        }
    }

    totals_.logical = saturatingAdd(totals_.logical, entry.logical);
    totals_.allocated = saturatingAdd(totals_.allocated, countedAllocated);
    totals_.files = saturatingAdd(totals_.files, 1);
    if (countedPrivate) {
        totals_.privateBytes = saturatingAdd(totals_.privateBytes, *countedPrivate);
    } else {
        // As in the walk: an object without a private size makes the folder's figure
        // unknown, so a rescan of an unchanged folder leaves its totals as walked.
        totals_.privateKnown = false;
    }

    if (std::max(entry.logical, entry.allocated) < minIndexedFileSize_) {
        return;
    }
    IndexedItem row;
    row.id = nextID_++;
    row.parentID = folder_.id;
    row.path = childPath(entry.name);
    row.name = entry.name;
    row.kind = fileKind(entry.vtype);
    row.logicalSize = entry.logical;
    row.allocatedSize = entry.allocated;
    row.privateSize = entry.privateSize;
    row.fileCount = 1;
    row.dev = entry.dev;
    row.inode = entry.inode;
    row.linkCount = entry.nlink;
    row.modified = Date(static_cast<double>(entry.mtime));
    row.flags = flags;
    row.scannedAt = now_;
    fileRows_.push_back(std::move(row));
}

void FolderRescan::removeVanishedSubfolders() {
    for (const auto& [name, row] : subfolders_) {
        index_.db()->execute("DELETE FROM items WHERE path = ? OR (path > ? AND path < ?)",
                             {row.path, row.path + "/", row.path + "0"});
    }
    subfolders_.clear();
}

void FolderRescan::updateFolderRow(std::int64_t folderMTime) {
    IndexedItem updated = folder_;
    updated.logicalSize = totals_.logical;
    updated.allocatedSize = totals_.allocated;
    updated.privateSize =
        totals_.privateKnown ? std::optional<std::int64_t>(totals_.privateBytes) : std::nullopt;
    updated.fileCount = totals_.files;
    index_.db()->execute(
        "UPDATE items SET logical = ?, allocated = ?, private = ?, files = ?, mtime = ?, "
        "scanned = ? WHERE id = ?",
        {updated.logicalSize, updated.allocatedSize, updated.privateSize, updated.fileCount,
         folderMTime, now_.secondsSince1970, folder_.id});
    if (folder_.parentID) {
        // An unknown private size on the way up makes every ancestor's unknown too.
        index_.correctAncestors(*folder_.parentID, SizeDelta::replacing(&folder_, updated));
    }
}

std::string FolderRescan::childPath(const std::string& name) const {
    return folder_.path == "/" ? "/" + name : folder_.path + "/" + name;
}

} // namespace orvane

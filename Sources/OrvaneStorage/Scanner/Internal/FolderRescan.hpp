#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Model/IndexedItem.hpp"
#include "OrvaneStorage/Scanner/Internal/FolderAccounting.hpp"
#include "OrvaneStorage/Scanner/Internal/HardLinkLedger.hpp"
#include "OrvaneStorage/Scanner/Internal/LinkSightings.hpp"
#include "OrvaneStorage/Scanner/RawEntry.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvane {

// The index side of a single-folder rescan: brings one indexed folder's own rows up to
// date from a fresh listing of its entries, without entering any subfolder.
//
// Invariants: everything it writes (the folder's file rows, the subtrees of vanished
// subfolders, the folder's totals and its ancestors' totals) changes in the caller's one
// transaction under the scan gate, or not at all. A file row that would store the same values is
// not written again, and a changed one keeps its id. Subfolders that stayed keep their rows and
// totals; the new and replaced ones are only named, for a walk after the gate is released,
// whose commit then carries their sizes up. The folder's own dirty mark goes in the same
// transaction when nothing is named; otherwise the caller deletes it once the walk has
// committed them.
class FolderRescan {
public:
    // `folder` is the folder's row as it stands; `now` dates the rows written.
    FolderRescan(StorageIndex& index, IndexedItem folder, std::int64_t minIndexedFileSize,
                 Date now);

    FolderRescan(const FolderRescan&) = delete;
    FolderRescan& operator=(const FolderRescan&) = delete;

    // The folder's path as indexed (its exact bytes).
    const std::string& path() const { return folder_.path; }

    // Applies the listing (`entries` in reader order, `folderMTime` in whole seconds from
    // the folder's own handle) and returns the paths of the subfolders to walk: new ones
    // and those replaced by another folder of the same name. The caller holds the scan gate
    // and a transaction, which on a throw of the index's database errors it rolls back; so
    // the corrections a rescan makes to other folders commit together with its own rows.
    std::vector<std::string> apply(const std::vector<RawEntry>& entries, std::int64_t folderMTime);

    // After the walk of the named subfolders: those of `unread` (named by apply, there but not
    // committed by the walk) get a `denied` row in place of whatever row they had, and the
    // folder and every folder above it become `incomplete`, as a walk would have left them.
    // One transaction under the gate; the caller must not hold it.
    void recordUnreadable(const std::vector<std::string>& unread);

    // After apply: the files with several links whose names it met or took out.
    const LinkSightings& sightings() const { return sightings_; }

private:
    void takeChildRows();
    void accountSubfolder(const RawEntry& entry);
    void accountFile(const RawEntry& entry);
    void nameForWalk(const RawEntry& entry);
    void removeVanishedSubfolders();
    void removeVanishedFiles();
    void writeNewRows();
    void updateFolderRow(std::int64_t folderMTime);

    StorageIndex& index_;
    const IndexedItem folder_;
    const Date now_;

    // Rows of the subfolders not yet met in the listing, by name.
    std::map<std::string, IndexedItem> subfolders_;
    // Rows of the other entries not yet met in the listing, by name.
    std::map<std::string, IndexedItem> files_;
    // Rows to write: those that replace a row of the same name, and those new to the index.
    std::vector<IndexedItem> changedRows_;
    std::vector<IndexedItem> newRows_;
    std::vector<std::string> toWalk_;
    // The listing's entries of the subfolders named for a walk, by path.
    std::map<std::string, RawEntry> walkEntries_;
    LinkSightings sightings_;
    HardLinkLedger hardLinks_;
    // The counting names of files with several links that left.
    std::vector<HardLinkName> released_;
    FolderAccounting accounting_;
    FolderTotals totals_;
};

} // namespace orvane

#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Model/FolderTotals.hpp"
#include "OrvaneStorage/Model/IndexedItem.hpp"
#include "OrvaneStorage/Model/ItemFlags.hpp"
#include "OrvaneStorage/Scanner/RawEntry.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// Decides at which of its names a file with several links counts its blocks, so that they
// count once in every total that holds more than one of its names.
class HardLinkCounting {
public:
    virtual ~HardLinkCounting() = default;

    // Whether the blocks of `entry`, a regular file with two or more links listed at `path`,
    // count at this name. Called once per name met.
    virtual bool countsHere(const RawEntry& entry, const std::string& path) = 0;
};

// How the walk and the single-folder rescan account one folder's listing: which entries
// count and how much, the flags and rows they get, and how subfolders' totals add up. Both
// use it, so that a rescan of an unchanged folder writes what a walk of it writes.
class FolderAccounting {
public:
    // The folder whose listing is accounted: its row id and path.
    struct Folder {
        std::int64_t id = 0;
        const std::string& path;
    };

    FolderAccounting(std::int64_t minIndexedFileSize, Date scannedAt, HardLinkCounting& hardLinks);

    // Counts a listed entry that is not a directory into `totals` and returns its row when it
    // is large enough for one (its id still 0, for the caller to give).
    std::optional<IndexedItem> addEntry(FolderTotals& totals, const Folder& folder,
                                        const RawEntry& entry);

    // Whether where `entry` counts depends on the other names met before it: a regular file
    // with several links, which only addEntry accounts, in the walk's order.
    static bool countsInWalkOrder(const RawEntry& entry) {
        return entry.vtype == RawEntry::typeRegular && entry.nlink >= 2;
    }
    // addEntry in two steps for an entry that does not count in the walk's order: counts it
    // into `totals` and says whether it gets a row, then makes that row. Neither reads
    // anything that changes during a walk, so any thread may call them.
    bool countUnordered(FolderTotals& totals, const RawEntry& entry) const;
    // Whether a file that does not count in the walk's order is large enough for a row.
    bool getsRow(const RawEntry& entry) const {
        return std::max(entry.logical, entry.allocated) >= minIndexedFileSize_;
    }
    IndexedItem unorderedRow(const Folder& folder, const RawEntry& entry) const;
    // addEntry for a file with several links, on any thread, leaving out the blocks: those
    // count, or not, once the walk meets the name in its order (`blocksOf` then adds them).
    // Its row is unorderedRow's.
    bool countWithoutBlocks(FolderTotals& totals, const RawEntry& entry) const;
    // The blocks a name of a file with several links adds where it counts: its allocated and,
    // when known, its private bytes.
    static FolderTotals blocksOf(const RawEntry& entry);

    // The scan time every row of the walk carries.
    Date scannedAt() const { return scannedAt_; }

    // The row of a listed subfolder that is recorded without its contents (`flag` says why)
    // and what it does to the folder's totals; its id is still 0.
    IndexedItem addMarker(FolderTotals& totals, const Folder& folder, const RawEntry& entry,
                          ItemFlags flag) const;

    // Whether a listed subfolder on another device, `marker` its row from addMarker, keeps
    // `indexed`, the row it has: true when a walk of its own wrote that row, as a root on that
    // device, which keeps it and everything below it current. The row's totals then count in
    // `totals`, beside the marker's, as that walk's commit carried them up.
    static bool keepsOwnRoot(FolderTotals& totals, const IndexedItem& marker,
                             const IndexedItem& indexed);

    // The flags a child folder passes to its parent: a parent of a folder that was denied or
    // is incomplete is incomplete too.
    static ItemFlags inheritedFlags(ItemFlags childFlags);

    // `package` for a folder whose name carries a package extension, else `directory`.
    static ItemKind containerKind(const std::string& name);

    // The flags of a regular file's row, `hardLinked` included.
    static ItemFlags regularFileFlags(const RawEntry& entry);

private:
    // Counts `entry` with the blocks it counts here; whether it is large enough for a row.
    bool count(FolderTotals& totals, const RawEntry& entry, std::int64_t countedAllocated,
               std::optional<std::int64_t> countedPrivate) const;
    // The row of a file; `path` is its path when already joined.
    IndexedItem fileRow(const Folder& folder, const RawEntry& entry, ItemFlags flags,
                        std::string path) const;
    IndexedItem entryRow(const Folder& folder, const RawEntry& entry) const;

    std::int64_t minIndexedFileSize_;
    Date scannedAt_;
    HardLinkCounting& hardLinks_;
};

} // namespace orvane

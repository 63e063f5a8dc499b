/*
 * Turns one listed entry at a time into additions to a folder's totals and, where one is due, an
 * index row. `addEntry` is the way in for files: a regular file with several links first asks
 * `hardLinks_` whether its blocks count at this name, while any other file goes through
 * `countUnordered` and `unorderedRow`. Both routes end in `count` and `fileRow`, so they add up
 * and fill rows alike. Subfolders recorded without their contents go through `addMarker` instead,
 * and `keepsOwnRoot` may follow it on the same totals. The only state kept is the row threshold,
 * the scan time and the reference to the hard link counting.
 */
#include "OrvaneStorage/Scanner/Internal/FolderAccounting.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/NumericConversion.hpp"
#include "OrvaneStorage/Scanner/Internal/EntryKind.hpp"
#include "OrvaneStorage/Scanner/ScanLocations.hpp"

namespace orvane {

namespace {

// Below this many missing bytes a file is not called sparse: tails and inline data.
constexpr std::int64_t sparseSlack = 65536;

} // namespace

FolderAccounting::FolderAccounting(std::int64_t minIndexedFileSize, Date scannedAt,
                                   HardLinkCounting& hardLinks)
    : minIndexedFileSize_(minIndexedFileSize), scannedAt_(scannedAt), hardLinks_(hardLinks) {}

ItemKind FolderAccounting::containerKind(const std::string& name) {
    return ScanLocations::isPackageName(name) ? ItemKind::package : ItemKind::directory;
}

ItemFlags FolderAccounting::regularFileFlags(const RawEntry& entry) {
    ItemFlags flags;
    const bool dataless = (entry.bsdFlags & RawEntry::flagDataless) != 0;
    const bool compressed = (entry.bsdFlags & RawEntry::flagCompressed) != 0;
    if (dataless) {
        flags.insert(ItemFlags::dataless);
    }
    if (compressed) {
        flags.insert(ItemFlags::compressed);
    }
    if (entry.nlink >= 2) {
        flags.insert(ItemFlags::hardLinked);
    }
    // Without extended flags, sparseness is judged from the sizes: 4096 bytes allocated plus the
    // slack of 65536 make 69632, so a logical size of 70000 is sparse and one of 69632 is not.
    // Dataless and compressed files are left out because they take up less than their logical size
    // without having holes.
    if (!entry.extFlags) {
        if (!dataless && !compressed &&
            saturatingAdd(entry.allocated, sparseSlack) < entry.logical) {
            flags.insert(ItemFlags::sparse);
        }
        return flags;
    }
    const std::uint64_t ext = *entry.extFlags;
    if ((ext & RawEntry::extMayShareBlocks) != 0) {
        flags.insert(ItemFlags::mayShareBlocks);
    }
    if ((ext & RawEntry::extSparse) != 0) {
        flags.insert(ItemFlags::sparse);
    }
    if ((ext & RawEntry::extPurgeable) != 0) {
        flags.insert(ItemFlags::purgeable);
    }
    return flags;
}

ItemFlags FolderAccounting::inheritedFlags(ItemFlags childFlags) {
    return childFlags.isDisjoint(ItemFlags{ItemFlags::denied, ItemFlags::incomplete})
               ? ItemFlags()
               : ItemFlags(ItemFlags::incomplete);
}

std::optional<IndexedItem> FolderAccounting::addEntry(FolderTotals& totals, const Folder& folder,
                                                      const RawEntry& entry) {
    if (!countsInWalkOrder(entry)) {
        return countUnordered(totals, entry) ? std::optional(unorderedRow(folder, entry))
                                             : std::nullopt;
    }
    std::int64_t countedAllocated = entry.allocated;
    std::optional<std::int64_t> countedPrivate = entry.privateSize;
    std::string path = PathUtil::join(folder.path, entry.name);
    // Asked before anything is added, and once for this name, since the answer may depend on the
    // names met earlier.
    if (!hardLinks_.countsHere(entry, path)) {
        countedAllocated = 0;
        // Only a known private size becomes 0. An unknown one stays unknown, so that `count` still
        // marks the folder's figure as unknown.
        if (countedPrivate) {
            countedPrivate = 0;
        }
    }
    if (!count(totals, entry, countedAllocated, countedPrivate)) {
        return std::nullopt;
    }
    return fileRow(folder, entry, regularFileFlags(entry), std::move(path));
}

bool FolderAccounting::countUnordered(FolderTotals& totals, const RawEntry& entry) const {
    return count(totals, entry, entry.allocated, entry.privateSize);
}

// The row is decided from the entry's full sizes, though 0 allocated bytes are added. An unknown
// private size is passed on as unknown, because `blocksOf` cannot report it later.
bool FolderAccounting::countWithoutBlocks(FolderTotals& totals, const RawEntry& entry) const {
    return count(totals, entry, 0,
                 entry.privateSize ? std::optional<std::int64_t>(0) : std::nullopt);
}

// Leaves files and logical size alone, as `countWithoutBlocks` has added them for every name. A
// file with three names and 8192 bytes in both sizes thus adds 24576 logical bytes, but 8192
// allocated bytes if one name counts.
FolderTotals FolderAccounting::blocksOf(const RawEntry& entry) {
    FolderTotals blocks;
    blocks.allocated = entry.allocated;
    blocks.privateBytes = entry.privateSize.value_or(0);
    return blocks;
}

IndexedItem FolderAccounting::unorderedRow(const Folder& folder, const RawEntry& entry) const {
    return fileRow(folder, entry,
                   entry.vtype == RawEntry::typeRegular ? regularFileFlags(entry) : ItemFlags(),
                   {});
}

bool FolderAccounting::count(FolderTotals& totals, const RawEntry& entry,
                             std::int64_t countedAllocated,
                             std::optional<std::int64_t> countedPrivate) const {
    totals.files = saturatingAdd(totals.files, 1);
    totals.logical = saturatingAdd(totals.logical, entry.logical);
    totals.allocated = saturatingAdd(totals.allocated, countedAllocated);
    if (countedPrivate) {
        totals.privateBytes = saturatingAdd(totals.privateBytes, *countedPrivate);
    } else {
        // Any object without a private size makes the folder's figure unknown.
        totals.privateKnown = false;
    }
    // Goes by the entry's own sizes, not the counted ones, so a repeated hard link that added no
    // blocks still gets its row.
    return getsRow(entry);
}

// An empty `path` keeps the one `entryRow` joined.
IndexedItem FolderAccounting::fileRow(const Folder& folder, const RawEntry& entry, ItemFlags flags,
                                      std::string path) const {
    IndexedItem row = entryRow(folder, entry);
    if (!path.empty()) {
        row.path = std::move(path);
    }
    row.kind = fileKind(entry.vtype);
    // A repeated hard link keeps its full size in its own row.
    row.logicalSize = entry.logical;
    row.allocatedSize = entry.allocated;
    row.privateSize = entry.privateSize;
    row.fileCount = 1;
    row.flags = flags;
    return row;
}

// Adds no files or bytes to `totals`; at most it makes the private figure unknown.
IndexedItem FolderAccounting::addMarker(FolderTotals& totals, const Folder& folder,
                                        const RawEntry& entry, ItemFlags flag) const {
    IndexedItem row = entryRow(folder, entry);
    row.kind = containerKind(entry.name);
    row.logicalSize = 0;
    row.allocatedSize = 0;
    row.fileCount = 0;
    row.flags = flag;
    // Only the presence of the private size matters here; its value is not used.
    if (entry.privateSize) {
        // On a volume that never shares blocks the uncounted contents hold no bytes of
        // anything counted, so the marker's private size is its allocated size.
        row.privateSize = 0;
    } else {
        // What lies below was not counted, so the folder cannot name its unshared bytes.
        row.privateSize = std::nullopt;
        totals.privateKnown = false;
    }
    return row;
}

// Device and inode must both match, since an inode number is unique only within its device. When
// the answer is false, `totals` is left untouched.
bool FolderAccounting::keepsOwnRoot(FolderTotals& totals, const IndexedItem& marker,
                                    const IndexedItem& indexed) {
    // A walk's rows of folders carry its root's device; a marker carries the volume's too, but
    // says it was not entered.
    const bool ownRoot = isContainer(indexed.kind) &&
                         !indexed.flags.contains(ItemFlags::mountPoint) &&
                         indexed.dev == marker.dev && indexed.inode == marker.inode;
    if (ownRoot) {
        totals.add(FolderTotals::of(indexed));
    }
    return ownRoot;
}

// Fills what files and markers share. The id, kind, sizes, file count and flags are left for
// `fileRow`, `addMarker` or the caller to set.
IndexedItem FolderAccounting::entryRow(const Folder& folder, const RawEntry& entry) const {
    IndexedItem row;
    row.parentID = folder.id;
    row.path = PathUtil::join(folder.path, entry.name);
    row.name = entry.name;
    row.dev = entry.dev;
    row.inode = entry.inode;
    row.linkCount = entry.nlink;
    row.modified = Date(static_cast<double>(entry.mtime));
    row.scannedAt = scannedAt_;
    return row;
}

} // namespace orvane

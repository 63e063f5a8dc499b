/*
 * Turns a depth-first walk into flat lists of rows, linked entries and folders, and cuts sealed
 * subtrees from them. Entering a folder pushes a frame with its id, its totals and the list sizes
 * at that moment. Leaving it pops the frame, appends the folder's own row and adds its totals to
 * the frame below, so children must be left before their parent. The lists only grow during the
 * walk, so a subtree is one unbroken range in each.
 */
#include "OrvaneStorage/Scanner/Internal/SealedSubtreeBuilder.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/NumericConversion.hpp"

#include <cassert>
#include <iterator>
#include <utility>

namespace orvane {

SealedSubtreeBuilder::SealedSubtreeBuilder(const FolderAccounting& accounting,
                                           std::int64_t rootDevice)
    : accounting_(accounting), rootDevice_(rootDevice) {}

void SealedSubtreeBuilder::enter(const std::string& path, const FiledListing& filed) {
    Open folder;
    folder.id = nextID_++;
    folder.rows = rows_.size();
    folder.links = links_.size();
    folder.folder = folders_.size();
    folder.totals = filed.totals;
    folder.flags = filed.flags;
    folder.items = filed.items;
    // The parent is read from open_ before this folder is pushed there. The row index stays none
    // until leave() appends the folder's row.
    folders_.push_back(SealedSubtree::Folder{
        SealedSubtree::none, open_.empty() ? SealedSubtree::none : open_.back().folder});

    // As the walk files a folder it enters: its id first, then those of the rows of its files
    // in the order they were listed.
    const FolderAccounting::Folder here{folder.id, path};
    for (const RawEntry& entry : filed.later) {
        const bool linked = FolderAccounting::countsInWalkOrder(entry);
        // An entry that is not linked gets a row without countWithoutBlocks() being called; a
        // linked one gets a row only when that returns true, and goes to links_ either way.
        if (!linked || accounting_.countWithoutBlocks(folder.totals, entry)) {
            IndexedItem row = accounting_.unorderedRow(here, entry);
            row.id = nextID_++;
            rows_.push_back(std::move(row));
        }
        if (linked) {
            links_.push_back(
                SealedSubtree::Link{entry, PathUtil::join(path, entry.name), folder.folder});
        }
    }
    open_.push_back(std::move(folder));
}

SealedSubtreeBuilder::Finished SealedSubtreeBuilder::leave(std::string path, std::string name,
                                                           std::uint64_t inode,
                                                           std::int64_t mtime) {
    assert(!open_.empty());
    Open folder = std::move(open_.back());
    open_.pop_back();

    // Last, as the walk emits a folder's row once it leaves it.
    IndexedItem row;
    row.id = folder.id;
    if (!open_.empty()) {
        row.parentID = open_.back().id;
    }
    row.kind = FolderAccounting::containerKind(name);
    row.path = std::move(path);
    row.name = std::move(name);
    row.logicalSize = folder.totals.logical;
    row.allocatedSize = folder.totals.allocated;
    row.privateSize = folder.totals.privateSize();
    row.fileCount = folder.totals.files;
    row.dev = rootDevice_;
    row.inode = inode;
    row.linkCount = 1;
    row.modified = Date(static_cast<double>(mtime));
    row.flags = folder.flags;
    row.scannedAt = accounting_.scannedAt();
    folders_[folder.folder].row = rows_.size();
    rows_.push_back(std::move(row));

    if (!open_.empty()) {
        Open& parent = open_.back();
        parent.totals.add(folder.totals);
        parent.flags.insert(FolderAccounting::inheritedFlags(folder.flags));
        parent.items = saturatingAdd(parent.items, folder.items);
    } else {
        items_ = folder.items;
    }
    // Each pair is a half-open range from entry to now. With two unlinked files in the first
    // folder (ids 1 and 2) and one in a subfolder (id 3, its file 4), the subfolder's rows are 2
    // to 4 and its ids 3 to 5.
    return Finished{folder.rows,     rows_.size(), folder.links, links_.size(), folder.folder,
                    folders_.size(), folder.id,    nextID_,      folder.items};
}

std::unique_ptr<SealedSubtree> SealedSubtreeBuilder::whole() {
    assert(open_.empty() && !rows_.empty());
    auto sealed = std::make_unique<SealedSubtree>();
    sealed->rows = std::move(rows_);
    sealed->links = std::move(links_);
    sealed->folders = std::move(folders_);
    sealed->ids = nextID_;
    sealed->items = items_;
    return sealed;
}

std::unique_ptr<SealedSubtree> SealedSubtreeBuilder::part(const Finished& finished) {
    auto sealed = std::make_unique<SealedSubtree>();
    sealed->rows.reserve(finished.rowsEnd - finished.rows);
    for (std::size_t k = finished.rows; k < finished.rowsEnd; ++k) {
        // Rows are changed and moved out of the shared list, so a range can be given out only
        // once. For a subfolder with id 3, its file's id 4 becomes 1.
        IndexedItem& row = rows_[k];
        row.id -= finished.id;
        if (row.parentID) {
            row.parentID = *row.parentID - finished.id;
        }
        sealed->rows.push_back(std::move(row));
    }
    // leave() appends a folder's row after those below it, so the last row is the subtree's root.
    // Its parent lies outside the subtree: parent id 0 less 3 would leave -3 here.
    sealed->rows.back().parentID.reset();
    sealed->links.reserve(finished.linksEnd - finished.links);
    for (std::size_t k = finished.links; k < finished.linksEnd; ++k) {
        SealedSubtree::Link& link = links_[k];
        link.folder -= finished.folders;
        sealed->links.push_back(std::move(link));
    }
    sealed->folders.reserve(finished.foldersEnd - finished.folders);
    for (std::size_t k = finished.folders; k < finished.foldersEnd; ++k) {
        const SealedSubtree::Folder& folder = folders_[k];
        sealed->folders.push_back(SealedSubtree::Folder{
            folder.row - finished.rows,
            k == finished.folders ? SealedSubtree::none : folder.parent - finished.folders});
    }
    sealed->ids = finished.idsEnd - finished.id;
    sealed->items = finished.items;
    return sealed;
}

} // namespace orvane

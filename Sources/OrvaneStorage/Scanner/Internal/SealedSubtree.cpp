/*
 * Makes a subtree's rows final: blocks of counted links climb the parent chain, then positions
 * become real ids.
 */
#include "OrvaneStorage/Scanner/Internal/SealedSubtree.hpp"

#include "OrvaneCore/Text/NumericConversion.hpp"

#include <cassert>
#include <utility>

namespace orvane {

FolderTotals SealedSubtree::settle(const CountsHere& countsHere, std::span<const std::int64_t> idOf,
                                   std::int64_t parentID, std::int64_t mtime) {
    for (const Link& link : links) {
        if (!countsHere(link)) {
            continue;
        }
        const FolderTotals blocks = FolderAccounting::blocksOf(link.entry);
        // A link two folders below the top adds its blocks to three rows: its own folder's, the
        // one between and the top's, whose parent is none.
        for (std::size_t folder = link.folder; folder != none; folder = folders[folder].parent) {
            IndexedItem& row = rows[folders[folder].row];
            row.allocatedSize = saturatingAdd(row.allocatedSize, blocks.allocated);
            if (row.privateSize) {
                row.privateSize = saturatingAdd(*row.privateSize, blocks.privateBytes);
            }
        }
    }
    assert(idOf.size() == static_cast<std::size_t>(ids));
    for (IndexedItem& row : rows) {
        row.id = idOf[static_cast<std::size_t>(row.id)];
        if (row.parentID) {
            row.parentID = idOf[static_cast<std::size_t>(*row.parentID)];
        }
    }
    // Set after the loop because parentID is already a real id, which the loop would look up as a
    // position.
    IndexedItem& folder = top();
    folder.parentID = parentID;
    folder.modified = Date(static_cast<double>(mtime));
    return FolderTotals::of(folder);
}

} // namespace orvane

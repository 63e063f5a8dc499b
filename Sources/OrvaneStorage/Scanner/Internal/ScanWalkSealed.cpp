/*
 * Merges a subtree that was read elsewhere into the walk: ids are drawn first, settling then fixes
 * sizes and ids, and only afterwards do the totals reach the parent and the rows get staged.
 */
#include "OrvaneCore/Text/NumericConversion.hpp"
#include "OrvaneStorage/Scanner/Internal/ScanWalk.hpp"

#include <utility>

namespace orvane {

void ScanWalk::takeSealed(Frame& parent, const RawEntry& entry, SealedSubtree& sealed) {
    sealedIDs_.resize(static_cast<std::size_t>(sealed.ids));
    // Drawn in position order, so position 0, the top folder, takes the first id.
    for (std::int64_t& id : sealedIDs_) {
        id = newID();
    }
    const auto countsHere = [this](const SealedSubtree::Link& link) {
        const bool counts = hardLinks_.countsHere(link.entry, link.path);
        // Checked after each name rather than once per subtree, since a single subtree can hold
        // more linked names than the limit.
        if (hardLinks_.namesHeld() >= linkNamesHeld) {
            std::vector<HardLinkName> names = hardLinks_.takeNames();
            writer_.stageLinks(names);
        }
        return counts;
    };
    const FolderTotals totals = sealed.settle(countsHere, sealedIDs_, parent.id, entry.mtime);
    summary_.itemsScanned += sealed.items;
    report_.bytesAllocated = saturatingAdd(report_.bytesAllocated, totals.allocated);
    parent.totals.add(totals);
    parent.flags.insert(FolderAccounting::inheritedFlags(sealed.top().flags));
    reportProgress(sealed.top().path);
    // Its rows stay as they are, for the helpers to free, in the heaps of the threads that
    // made them.
    for (const IndexedItem& row : sealed.rows) {
        emitCopyOf(row);
    }
}

} // namespace orvane

/*
 * Estimates the bytes that removing an item frees. It starts from the allocated size, lowers it to
 * the private size where that is known, then checks flags and snapshots, adding a caveat for each
 * condition met. Later checks overwrite the certainty, so their order matters: unknown is assigned
 * after every likelyLower and wins.
 */
#include "OrvaneStorage/Model/SizeEstimate.hpp"

#include "OrvaneCore/Text/Format.hpp"

#include <algorithm>
#include <limits>

namespace orvane {

SizeEstimate SizeEstimate::forItem(const IndexedItem& item, bool snapshotsPresent) {
    SizeEstimate estimate;
    estimate.logical = item.logicalSize;
    estimate.allocated = item.allocatedSize;
    estimate.certainty = ReclaimCertainty::exact;

    std::int64_t base = item.allocatedSize;
    if (!item.privateSize) {
        estimate.certainty = ReclaimCertainty::likelyLower;
        estimate.caveats.emplace_back(
            "This filesystem does not report unshared bytes; the estimate is the allocated size.");
    } else {
        // With 100 allocated and 30 private, the base is 30 and 70 is reported as shared. The
        // certainty stays exact, since the shared part is already taken off.
        base = std::min(item.allocatedSize, *item.privateSize);
        if (*item.privateSize < item.allocatedSize) {
            // Both are sizes of one item, so the difference cannot overflow for real
            // figures; a corrupt row with a negative private size is still kept in range.
            std::int64_t shared = 0;
            if (__builtin_sub_overflow(item.allocatedSize, *item.privateSize, &shared)) {
                shared = std::numeric_limits<std::int64_t>::max();
            }
            estimate.caveats.push_back(
                Format::bytes(shared) +
                " is shared with other files (clones or hard links) and would not be freed.");
        }
    }
    if (item.flags.contains(ItemFlags::hardLinked)) {
        estimate.caveats.emplace_back(
            "Has other hard links: blocks are freed only when the last link is removed.");
        estimate.certainty = ReclaimCertainty::likelyLower;
    }
    // With a private size known, the shared amount was already stated above, so this vaguer
    // sentence would add nothing.
    if (item.flags.contains(ItemFlags::mayShareBlocks) && !item.privateSize) {
        estimate.caveats.emplace_back("May share blocks with clones.");
    }
    if (snapshotsPresent) {
        estimate.caveats.emplace_back(
            "Local btrfs snapshots exist: space may stay in use until they are removed.");
        estimate.certainty = ReclaimCertainty::likelyLower;
    }
    if (item.flags.contains(ItemFlags::denied) || item.flags.contains(ItemFlags::incomplete)) {
        estimate.caveats.emplace_back(
            "Part of this folder could not be read, so its size is a lower bound.");
        estimate.certainty = ReclaimCertainty::unknown;
    }
    if (item.flags.contains(ItemFlags::dataless)) {
        estimate.caveats.emplace_back("Cloud placeholder: the content is not stored on this disk.");
        // Nothing is stored locally, so this discards whatever base the sizes gave.
        base = 0;
        estimate.certainty = ReclaimCertainty::unknown;
    }
    // A negative size in a corrupt row ends up as 0 here.
    estimate.estimatedReclaimable = std::max<std::int64_t>(base, 0);
    return estimate;
}

} // namespace orvane

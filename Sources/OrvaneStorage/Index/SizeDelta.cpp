/*
 * Computes how far folder totals move when a row is replaced or removed, as new minus old for each
 * total, with a removal counted as a change to zero.
 */
#include "OrvaneStorage/Index/SizeDelta.hpp"

#include "OrvaneCore/Text/NumericConversion.hpp"

namespace orvane {

SizeDelta SizeDelta::replacing(const IndexedItem* before, const IndexedItem& after) {
    IndexedItem none;
    // Set explicitly so that a path without a row counts no files: a new file with a count of 1
    // then gives 1 - 0 = 1.
    none.fileCount = 0;
    const IndexedItem& old = before != nullptr ? *before : none;
    SizeDelta delta;
    delta.logical = saturatingSubtract(after.logicalSize, old.logicalSize);
    delta.allocated = saturatingSubtract(after.allocatedSize, old.allocatedSize);
    delta.privateBytes = after.privateSize ? std::optional<std::int64_t>(saturatingSubtract(
                                                 *after.privateSize, old.privateSize.value_or(0)))
                                           : std::nullopt;
    delta.files = saturatingSubtract(after.fileCount, old.fileCount);
    return delta;
}

SizeDelta SizeDelta::removing(const IndexedItem& removed) {
    SizeDelta delta;
    delta.logical = saturatingSubtract(0, removed.logicalSize);
    delta.allocated = saturatingSubtract(0, removed.allocatedSize);
    // An unknown size gives 0 - 0 = 0, a known change, so a removal does not make the folders
    // above unknown.
    delta.privateBytes = saturatingSubtract(0, removed.privateSize.value_or(0));
    delta.files = saturatingSubtract(0, removed.fileCount);
    return delta;
}

} // namespace orvane

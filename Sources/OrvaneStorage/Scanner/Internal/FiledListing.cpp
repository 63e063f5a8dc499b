/*
 * Sorts a folder's listed entries: subfolders stay in the caller's vector, the others are added to
 * the totals or set aside in `later`. The tally counts earlier, while names are examined, those
 * needing neither a row nor walk order.
 */
#include "OrvaneStorage/Scanner/Internal/FiledListing.hpp"

#include <cerrno>

namespace orvane {

void FiledListing::clear() {
    totals = FolderTotals();
    flags = ItemFlags();
    items = 0;
    later.clear();
}

void FiledListing::file(const FolderAccounting& accounting, std::vector<RawEntry>& entries) {
    items += static_cast<std::int64_t>(entries.size());
    std::size_t kept = 0;
    for (RawEntry& entry : entries) {
        if (entry.error != 0) {
            // Listed but not examined: its size is missing from the folder's totals, which
            // are then a lower bound. A name gone since the listing is simply gone.
            if (entry.error != ENOENT) {
                flags.insert(ItemFlags::incomplete);
            }
            continue;
        }
        if (entry.vtype == RawEntry::typeDirectory) {
            // Subfolders are packed to the front in their order; until something is dropped, an
            // entry would be moved onto itself.
            if (&entries[kept] != &entry) {
                entries[kept] = std::move(entry);
            }
            ++kept;
        } else if (FolderAccounting::countsInWalkOrder(entry) ||
                   accounting.countUnordered(totals, entry)) {
            later.push_back(std::move(entry));
        }
    }
    entries.resize(kept);
}

bool FiledListing::Tally::countedAway(const RawEntry& entry) {
    if (entry.error != 0 || entry.vtype == RawEntry::typeDirectory ||
        FolderAccounting::countsInWalkOrder(entry) || accounting_.getsRow(entry)) {
        return false;
    }
    // `file` adds only the entries it is handed, so a name counted away is added here.
    ++filed_.items;
    accounting_.countUnordered(filed_.totals, entry);
    return true;
}

void FiledListing::Tally::restart() {
    // Flags and `later` stay, since counting away changes neither.
    filed_.totals = totalsBefore_;
    filed_.items = itemsBefore_;
}

} // namespace orvane

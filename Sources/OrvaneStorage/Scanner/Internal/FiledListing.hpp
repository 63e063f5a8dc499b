#pragma once

#include "OrvaneStorage/Model/FolderTotals.hpp"
#include "OrvaneStorage/Model/IndexedItem.hpp"
#include "OrvaneStorage/Model/ItemFlags.hpp"
#include "OrvaneStorage/Scanner/DirectoryReader.hpp"
#include "OrvaneStorage/Scanner/Internal/FolderAccounting.hpp"
#include "OrvaneStorage/Scanner/RawEntry.hpp"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace orvane {

// One folder's listing as filed by the thread that read it: what its entries add to the
// folder's totals, leaving to the walk, which meets folders in its own order, only what
// depends on that order or is only made for the index: the files with several links (which
// count at the first name the walk meets), the rows of the files large enough for one (whose
// ids follow the walk's order; made there too, so that a row for every entry is not held
// ahead), and the subfolders. A helper files what it read ahead, so the walk does per folder
// what it did per entry, save the rows.
struct FiledListing {
    // Of the entries counted here: neither subfolders nor files with several links.
    FolderTotals totals;
    // `incomplete` when a name was listed but could not be examined.
    ItemFlags flags;
    // Every name listed.
    std::int64_t items = 0;
    // In reader order, the entries left to the walk: files with several links, to count
    // (FolderAccounting::countsInWalkOrder), and files counted here that get a row.
    std::vector<RawEntry> later;

    // The room it holds, in entries, for the read-ahead's budget.
    std::size_t room() const { return later.capacity(); }

    // Empties it, keeping its room.
    void clear();

    // Files the listing `entries` of a folder, adding to what is filed already (a folder of
    // very many names is filed part by part), and leaves in `entries` only the subfolders,
    // in reader order. Any thread may call it: it reads only what `accounting` keeps fixed
    // for the whole walk.
    void file(const FolderAccounting& accounting, std::vector<RawEntry>& entries);

    // Files, as a reader examines them, the names `file` would only count: files that get no
    // row and count where they are listed, most of a walk's names. The reader then makes no
    // entry for them; `file` files the rest as before.
    class Tally final : public DirectoryReader::Tally {
    public:
        Tally(const FolderAccounting& accounting, FiledListing& filed)
            : accounting_(accounting), filed_(filed), totalsBefore_(filed.totals),
              itemsBefore_(filed.items) {}

        bool countedAway(const RawEntry& entry) override;
        // Back to what was filed when the read began: a reader starts again only before it
        // has handed over any part.
        void restart() override;

    private:
        const FolderAccounting& accounting_;
        FiledListing& filed_;
        FolderTotals totalsBefore_;
        std::int64_t itemsBefore_;
    };
};

} // namespace orvane

#pragma once

#include "OrvaneStorage/Model/FolderTotals.hpp"
#include "OrvaneStorage/Model/IndexedItem.hpp"
#include "OrvaneStorage/Model/ItemFlags.hpp"
#include "OrvaneStorage/Scanner/Internal/FolderAccounting.hpp"
#include "OrvaneStorage/Scanner/RawEntry.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

// One folder's listing as filed by the thread that read it: what its entries add to the
// folder's totals and the rows they get, leaving to the walk, which meets folders in its
// own order, only what depends on that order: the rows' identifiers and parent, the files
// with several links (which count at the first name the walk meets) and the subfolders.
// A helper files what it read ahead, so the walk does per folder what it did per entry.
struct FiledListing {
    // Of the entries filed here: neither subfolders nor files with several links.
    FolderTotals totals;
    // `incomplete` when a name was listed but could not be examined.
    ItemFlags flags;
    // Every name listed.
    std::int64_t items = 0;
    // The rows of the entries filed here, in reader order; their ids are 0 and their
    // parent is for the walk to set.
    std::vector<IndexedItem> rows;
    // Files with several links, in reader order, each with the number of `rows` listed
    // before it, so that the walk gives ids in the order the names were listed.
    std::vector<std::pair<std::size_t, RawEntry>> linked;

    // The room it holds, in entries, for the read-ahead's budget: a row, with its path,
    // takes the room of about four entries.
    static constexpr std::size_t rowRoom = 4;
    std::size_t room() const { return rowRoom * rows.capacity() + linked.capacity(); }

    // Empties it, keeping its room.
    void clear();

    // Files the listing `entries` of the folder at `path`, adding to what is filed already
    // (a folder of very many names is filed part by part), and leaves in `entries` only the
    // subfolders, in reader order. Any thread may call it: it reads only what `accounting`
    // keeps fixed for the whole walk.
    void file(const FolderAccounting& accounting, const std::string& path,
              std::vector<RawEntry>& entries);
};

} // namespace orvane

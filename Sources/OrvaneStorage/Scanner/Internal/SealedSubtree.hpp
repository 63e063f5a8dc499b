#pragma once

#include "OrvaneStorage/Model/FolderTotals.hpp"
#include "OrvaneStorage/Model/IndexedItem.hpp"
#include "OrvaneStorage/Model/ItemFlags.hpp"
#include "OrvaneStorage/Scanner/Internal/FolderAccounting.hpp"
#include "OrvaneStorage/Scanner/RawEntry.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace orvane {

// A folder and everything below it, walked whole by a read-ahead helper: its rows as the walk
// would emit them, and what only the walk can decide, in its own order. Every id in it is a
// position: the n-th id the walk would give inside the subtree, 0 being the folder's own; the
// walk gives the real ones when it takes the subtree. The files with several links count
// their names without their blocks; the walk meets each name in its order and adds the
// blocks to every folder above it that counts them. So the walk does per subtree what it did
// per folder, and the rows are those of a walk that read every folder itself.
struct SealedSubtree {
    static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

    // A name of a file with several links, in the walk's order.
    struct Link {
        RawEntry entry;
        std::string path;
        // The folder holding it, an index into `folders`.
        std::size_t folder = 0;
    };
    // A folder of the subtree: its row in `rows` and its parent in `folders` (none for the
    // top, the first).
    struct Folder {
        std::size_t row = none;
        std::size_t parent = none;
    };

    // In the walk's order of emitting them; the top folder's row is the last, without a
    // parent. Parents are positions too.
    std::vector<IndexedItem> rows;
    std::vector<Link> links;
    std::vector<Folder> folders;
    // The ids the subtree takes.
    std::int64_t ids = 0;
    // Every name listed in it.
    std::int64_t items = 0;

    IndexedItem& top() { return rows.back(); }
    // The room it holds, in entries, for the read-ahead's budget: a row with its path holds
    // about three listed entries' room.
    std::size_t room() const { return 3 * rows.size() + links.size(); }

    // Asks the walk, in its order, whether a name of a file with several links counts its
    // blocks there.
    using CountsHere = std::function<bool(const Link&)>;
    // What the walk does when it takes the subtree: adds the blocks of the names that count
    // to the folders above them, then gives each row the id of its position in `idOf` (which
    // holds `ids` of them) and the top folder's row `parentID` and `mtime`, as the walk's own
    // listing has it. Returns the top folder's totals.
    FolderTotals settle(const CountsHere& countsHere, std::span<const std::int64_t> idOf,
                        std::int64_t parentID, std::int64_t mtime);
};

} // namespace orvane

/*
 * Maps a sort choice to fixed ORDER BY text, which a query can include without quoting.
 */
#include "OrvaneStorage/Index/ItemSort.hpp"

namespace orvane {

std::string_view orderByClause(ItemSort sort) {
    switch (sort) {
    case ItemSort::allocated:
        return "allocated DESC";
    case ItemSort::logical:
        return "logical DESC";
    case ItemSort::name:
        return "name COLLATE NOCASE ASC";
    case ItemSort::modified:
        return "mtime DESC";
    case ItemSort::files:
        return "files DESC";
    }
    // Reached by a value no case names; largest allocated first.
    return "allocated DESC";
}

} // namespace orvane

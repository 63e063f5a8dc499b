#include "OrvaneStorage/Index/ItemSort.hpp"

#include <array>

namespace orvane {

namespace {

constexpr std::array<ItemSort, 5> allSorts = {ItemSort::allocated, ItemSort::logical,
                                              ItemSort::name, ItemSort::modified, ItemSort::files};

} // namespace

std::string toString(ItemSort sort) {
    switch (sort) {
    case ItemSort::allocated:
        return "allocated";
    case ItemSort::logical:
        return "logical";
    case ItemSort::name:
        return "name";
    case ItemSort::modified:
        return "modified";
    case ItemSort::files:
        return "files";
    }
    return "allocated";
}

std::optional<ItemSort> itemSortFromString(std::string_view text) {
    for (const ItemSort sort : allSorts) {
        if (toString(sort) == text) {
            return sort;
        }
    }
    return std::nullopt;
}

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
    return "allocated DESC";
}

} // namespace orvane

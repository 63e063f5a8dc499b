#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The order in which StorageIndex::children lists a folder's rows.
enum class ItemSort {
    allocated, // largest allocated size first
    logical,   // largest logical size first
    name,      // by name, letter case ignored
    modified,  // newest modification first
    files,     // most files first
};

std::string toString(ItemSort sort);
// Exact raw text only; any other text gives no value.
std::optional<ItemSort> itemSortFromString(std::string_view text);
// The ORDER BY clause, a constant of the library: never built from outside text.
std::string_view orderByClause(ItemSort sort);

} // namespace orvane

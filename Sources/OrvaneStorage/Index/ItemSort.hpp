#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// The order in which StorageIndex::children lists a folder's rows.
enum class ItemSort {
    allocated, // largest allocated size first
    logical,   // largest logical size first
    name,      // by name, letter case ignored
    modified,  // newest modification first
    files,     // most files first
};

inline constexpr EnumText::Table<ItemSort, 5> itemSortTexts{{
    {ItemSort::allocated, "allocated"},
    {ItemSort::logical, "logical"},
    {ItemSort::name, "name"},
    {ItemSort::modified, "modified"},
    {ItemSort::files, "files"},
}};

inline constexpr auto allItemSorts = EnumText::cases(itemSortTexts);

constexpr std::string_view rawValue(ItemSort sort) {
    return EnumText::text(itemSortTexts, sort);
}

// Exact raw text only; any other text gives no value.
constexpr std::optional<ItemSort> itemSort(std::string_view text) {
    return EnumText::find(itemSortTexts, text);
}

inline JSONValue toJSON(ItemSort sort) {
    return JSONValue(rawValue(sort));
}

inline ItemSort fromJSON(const JSONValue& value, std::type_identity<ItemSort>) {
    return EnumText::decode(itemSortTexts, value, "item sort");
}

// The ORDER BY clause, a constant of the library: never built from outside text.
std::string_view orderByClause(ItemSort sort);

} // namespace orvane

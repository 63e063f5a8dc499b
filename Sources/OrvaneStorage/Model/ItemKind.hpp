#pragma once

#include <cstdint>
#include <optional>

namespace orvane {

// What one row of the storage index describes. The index stores the number.
enum class ItemKind : std::int64_t {
    file = 0,
    directory = 1,
    symlink = 2, // never followed
    package = 3, // a directory whose name carries a package extension
    other = 4,   // device node, socket, pipe
};

std::optional<ItemKind> itemKindFromNumber(std::int64_t number);
std::int64_t toNumber(ItemKind kind);
// Directories and packages hold other items.
bool isContainer(ItemKind kind);

} // namespace orvane

#pragma once

#include "OrvaneStorage/Index/StorageIndex.hpp"

#include <filesystem>
#include <memory>
#include <string_view>

namespace orvane {

// What a damaged index file is told to the user as, once a new one stands in its place.
inline constexpr std::string_view rebuiltIndexSentence =
    "The storage index was damaged and has been rebuilt; run a scan.";

// The storage index at `file`, and whether a damaged one had to make room for it.
struct RepairedIndex {
    std::shared_ptr<StorageIndex> index;
    bool rebuilt = false;
};

// Opens the index file at `file` as StorageIndex does. The index is a cache of the disk, so
// a file that cannot be one (something other than a regular file, bytes that are no
// database, a database cut short, one SQLite finds malformed) is moved aside to
// "<file>.damaged" (replacing an earlier one) with its journal files removed, and a new,
// empty index is made in its place; nothing is ever read from a folder, pipe or link put
// there. Throws what opening the new file throws, and an index that is only unreachable
// (no room, no permission) is left alone and its error thrown.
RepairedIndex openRepairingDamage(const std::filesystem::path& file);

} // namespace orvane

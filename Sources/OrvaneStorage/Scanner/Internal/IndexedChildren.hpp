#pragma once

#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Model/IndexedItem.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The rows a folder had in the index before a walk entered it again, so that the walk
// writes only what changed: each row met again is taken by name, and the rows never taken
// belong to entries that are gone. Their paths are not kept; a row's path is its folder's
// path and its name. A folder of more rows than `mostHeld` is never held: each row is looked
// up when its name is met, only the ids taken are kept, and the rows left are found by
// reading the folder's rows again at the end.
class IndexedChildren {
public:
    static constexpr std::size_t mostHeld = 65536;
    // Room for this many rows stays with the holder for the next folder; more is let go.
    static constexpr std::size_t keptRows = 1024;

    // Replaces what is held by the rows whose parent is `folderID`, the row of `folderPath`.
    // The index must outlive what is loaded.
    void load(const StorageIndex& index, std::int64_t folderID, std::string_view folderPath);
    // Holds nothing, keeping the memory for the next folder at this depth.
    void clear();

    // The row named `name`, which counts as met from now on; null when the folder had no
    // row of that name or, for a folder whose rows are held, it was met already. The row
    // stays valid until the next call.
    const IndexedItem* take(std::string_view name);

    // Calls `visit` with the name of each row never taken.
    void forEachLeft(const std::function<void(const std::string&)>& visit) const;

    // Whether `now`, a row the walk made where `before` stood, would store the same values:
    // everything but the time of the scan that recorded it.
    static bool unchanged(const IndexedItem& before, const IndexedItem& now);

private:
    // By name, in byte order, for a folder whose rows are held.
    std::vector<IndexedItem> rows_;
    std::vector<bool> taken_;

    // For a folder too large to hold.
    const StorageIndex* index_ = nullptr;
    std::int64_t folderID_ = 0;
    std::string folderPath_;
    bool lookedUp_ = false;
    IndexedItem found_;
    std::vector<std::int64_t> takenIDs_;
};

} // namespace orvane

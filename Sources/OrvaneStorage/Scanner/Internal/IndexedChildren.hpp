#pragma once

#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Model/IndexedItem.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace orvane {

// The rows a folder had in the index before a walk entered it again, so that the walk
// writes only what changed: each row met again is taken by name, and the rows never taken
// belong to entries that are gone. Their paths are not kept; a row's path is its folder's
// path and its name.
class IndexedChildren {
public:
    // Replaces what is held by the rows whose parent is `folderID`.
    void load(const StorageIndex& index, std::int64_t folderID);
    // Holds nothing, keeping the memory for the next folder at this depth.
    void clear();

    // The row named `name`, which counts as met from now on; null when the folder had no
    // row of that name or it was met already.
    const IndexedItem* take(std::string_view name);

    // Calls `visit` with the name of each row never taken.
    template <typename Visit> void forEachLeft(Visit&& visit) const {
        for (std::size_t k = 0; k < rows_.size(); ++k) {
            if (!taken_[k]) {
                visit(rows_[k].name);
            }
        }
    }

    // Whether `now`, a row the walk made where `before` stood, would store the same values:
    // everything but the time of the scan that recorded it.
    static bool unchanged(const IndexedItem& before, const IndexedItem& now);

private:
    // By name, in byte order.
    std::vector<IndexedItem> rows_;
    std::vector<bool> taken_;
};

} // namespace orvane

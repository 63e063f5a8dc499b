#pragma once

#include "OrvaneStorage/Model/IndexedItem.hpp"
#include "OrvaneStorage/Rules/Classification.hpp"

#include <cstdint>

namespace orvane {

// One row of the storage browser or of an index search: the index row and what the rules
// say of its path. Rows are identified by their item's id; equal when both parts are.
struct BrowseRow {
    IndexedItem item;
    Classification classification;

    std::int64_t id() const { return item.id; }

    friend bool operator==(const BrowseRow&, const BrowseRow&) = default;
};

} // namespace orvane

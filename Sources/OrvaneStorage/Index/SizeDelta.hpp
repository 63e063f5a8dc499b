#pragma once

#include "OrvaneStorage/Model/IndexedItem.hpp"

#include <cstdint>
#include <optional>

namespace orvane {

// A change to the four totals of a folder, carried up its parent chain when a subtree
// below it is replaced or removed. Arithmetic saturates at the 64-bit bounds.
struct SizeDelta {
    std::int64_t logical = 0;
    std::int64_t allocated = 0;
    // Absent when the new content's private size is unknown: every folder above then has
    // an unknown private size too, so that no estimate built on it is too low.
    std::optional<std::int64_t> privateBytes = 0;
    std::int64_t files = 0;

    // From `before` (absent when the path had no row) to `after`. An absent private size
    // counts as 0 on the `before` side and makes the private change unknown on the `after` side.
    static SizeDelta replacing(const IndexedItem* before, const IndexedItem& after);
    // Taking `removed` away; its absent private size counts as 0.
    static SizeDelta removing(const IndexedItem& removed);

    friend bool operator==(const SizeDelta&, const SizeDelta&) = default;
};

} // namespace orvane

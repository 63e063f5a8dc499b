#pragma once

#include "OrvaneCore/Text/NumericConversion.hpp"
#include "OrvaneStorage/Model/IndexedItem.hpp"

#include <cstdint>
#include <optional>

namespace orvane {

// The four totals a folder's row carries: sums over everything counted beneath it, each
// saturating at the 64-bit bounds. The private sum is known only while every object counted
// beneath the folder had a private size: a sum that left some bytes out would claim they
// are shared.
struct FolderTotals {
    std::int64_t logical = 0;
    std::int64_t allocated = 0;
    std::int64_t privateBytes = 0;
    bool privateKnown = true;
    std::int64_t files = 0;

    // The private size a row stores: the sum when known, absent otherwise.
    std::optional<std::int64_t> privateSize() const {
        return privateKnown ? std::optional<std::int64_t>(privateBytes) : std::nullopt;
    }

    // Adds a child folder's totals.
    void add(const FolderTotals& child) {
        logical = saturatingAdd(logical, child.logical);
        allocated = saturatingAdd(allocated, child.allocated);
        privateBytes = saturatingAdd(privateBytes, child.privateBytes);
        files = saturatingAdd(files, child.files);
        privateKnown = privateKnown && child.privateKnown;
    }

    // The totals an indexed folder row carries.
    static FolderTotals of(const IndexedItem& row) {
        return FolderTotals{row.logicalSize, row.allocatedSize, row.privateSize.value_or(0),
                            row.privateSize.has_value(), row.fileCount};
    }

    friend bool operator==(const FolderTotals&, const FolderTotals&) = default;
};

} // namespace orvane

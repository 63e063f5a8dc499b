#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Model/IndexedItem.hpp"

#include <cstddef>
#include <string>
#include <string_view>

// An indexed row without its path and parent as a short run of bytes: the name's length and
// bytes first, then every value as a variable-length integer. A wide folder's rows held this
// way take a few dozen bytes each beside their names, where whole rows take well over a
// hundred; reading a record back gives exactly the values written.
namespace orvane::RowRecord {

// Appends the record of `row` to `out`. `usualScan` is the scan time that most rows of the
// same holder share: a row with exactly that time stores none.
void append(const IndexedItem& row, Date usualScan, std::string& out);

// The name of the record that starts at `record`. Inline: searches and sorts of held rows
// compare names many times over.
inline std::string_view name(const char* record) {
    std::size_t length = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*record++);
        length |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            return {record, length};
        }
    }
}

// Sets every field of `into` but `path` and `parentID` from the record that starts at
// `record`, written with the same `usualScan`.
void read(const char* record, Date usualScan, IndexedItem& into);

} // namespace orvane::RowRecord

#pragma once

#include "OrvaneStorage/Model/IndexedItem.hpp"

#include <cstddef>
#include <span>
#include <vector>

namespace orvane {

// A batch of rows on their way to the index writer, whose rows are kept when it is emptied
// and written over by the next batch, texts into the room they already have. Every row of a
// scan passes through one: new texts for each would have the writer free, in the walk's
// heap, as many blocks as the walk allocates there, each side waiting for the other's lock.
class RowBatch {
public:
    // Takes `row`'s fields; its texts are copied into the room of the row it replaces.
    void add(IndexedItem row);
    // Copies `row`, texts into the room of the row it replaces: a row made on another thread
    // is then freed where it was made, not here.
    void copy(const IndexedItem& row);

    std::span<const IndexedItem> rows() const { return {rows_.data(), used_}; }
    std::size_t size() const { return used_; }
    bool empty() const { return used_ == 0; }
    // The bytes of the rows' paths and names.
    std::size_t textBytes() const { return textBytes_; }

    // Forgets the rows, keeping them with their texts' room.
    void clear() {
        used_ = 0;
        textBytes_ = 0;
    }
    void reserve(std::size_t rows) { rows_.reserve(rows); }

private:
    std::vector<IndexedItem> rows_;
    std::size_t used_ = 0;
    std::size_t textBytes_ = 0;
};

} // namespace orvane

#include "OrvaneStorage/Scanner/Internal/RowBatch.hpp"

#include <string>
#include <utility>

namespace orvane {

namespace {

// Whether a kept room holds much more than `text` needs: such a room goes, so that kept
// rooms grow no further than the texts they held, however long the longest path a row once
// had.
bool tooLargeFor(const std::string& room, const std::string& text) {
    constexpr std::size_t slack = 32;
    return room.capacity() > 2 * text.size() + slack;
}

// Leaves `text` in `kept`: copied into its room when that fits and is not too large, else
// `kept` takes `text`'s own block.
void keep(std::string& kept, std::string& text) {
    if (kept.capacity() >= text.size() && !tooLargeFor(kept, text)) {
        kept.assign(text);
    } else {
        kept.swap(text);
    }
}

} // namespace

void RowBatch::copy(const IndexedItem& row) {
    textBytes_ += row.path.size() + row.name.size();
    if (used_ == rows_.size()) {
        rows_.push_back(row);
        ++used_;
        return;
    }
    IndexedItem& kept = rows_[used_++];
    for (auto [room, text] : {std::pair{&kept.path, &row.path}, std::pair{&kept.name, &row.name}}) {
        if (tooLargeFor(*room, *text)) {
            std::string().swap(*room);
        }
    }
    kept = row;
}

void RowBatch::add(IndexedItem row) {
    textBytes_ += row.path.size() + row.name.size();
    if (used_ == rows_.size()) {
        rows_.push_back(std::move(row));
        ++used_;
        return;
    }
    IndexedItem& kept = rows_[used_++];
    keep(kept.path, row.path);
    keep(kept.name, row.name);
    std::string path = std::move(kept.path);
    std::string name = std::move(kept.name);
    kept = std::move(row);
    // The texts kept go back in; the others are freed here, on the thread that made the row.
    kept.path.swap(path);
    kept.name.swap(name);
}

} // namespace orvane

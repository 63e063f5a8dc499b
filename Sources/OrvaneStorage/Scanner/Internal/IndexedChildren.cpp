#include "OrvaneStorage/Scanner/Internal/IndexedChildren.hpp"

#include <algorithm>

namespace orvane {

void IndexedChildren::load(const StorageIndex& index, std::int64_t folderID) {
    rows_.clear();
    index.forEachChild(folderID, [this](IndexedItem row) { rows_.push_back(std::move(row)); });
    std::sort(rows_.begin(), rows_.end(),
              [](const IndexedItem& a, const IndexedItem& b) { return a.name < b.name; });
    taken_.assign(rows_.size(), false);
}

void IndexedChildren::clear() {
    rows_.clear();
    taken_.clear();
}

const IndexedItem* IndexedChildren::take(std::string_view name) {
    const auto found = std::lower_bound(
        rows_.begin(), rows_.end(), name,
        [](const IndexedItem& row, std::string_view key) { return row.name < key; });
    if (found == rows_.end() || found->name != name) {
        return nullptr;
    }
    const auto k = static_cast<std::size_t>(found - rows_.begin());
    if (taken_[k]) {
        return nullptr;
    }
    taken_[k] = true;
    return &*found;
}

bool IndexedChildren::unchanged(const IndexedItem& before, const IndexedItem& now) {
    // The stored modification time is in whole seconds.
    return before.id == now.id && before.parentID == now.parentID && before.name == now.name &&
           before.kind == now.kind && before.logicalSize == now.logicalSize &&
           before.allocatedSize == now.allocatedSize && before.privateSize == now.privateSize &&
           before.fileCount == now.fileCount && before.dev == now.dev &&
           before.inode == now.inode && before.linkCount == now.linkCount &&
           before.modified.wholeSeconds() == now.modified.wholeSeconds() &&
           before.flags == now.flags;
}

} // namespace orvane

#include "OrvaneStorage/Scanner/Internal/IndexedChildren.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace orvane {

void IndexedChildren::load(const StorageIndex& index, std::int64_t folderID,
                           std::string_view folderPath) {
    clear();
    // One row more than may be held tells a folder to look up, without reading all of it.
    index.forEachChild(folderID, static_cast<std::int64_t>(mostHeld) + 1,
                       [this](IndexedItem row) { rows_.push_back(std::move(row)); });
    if (rows_.size() > mostHeld) {
        rows_.clear();
        rows_.shrink_to_fit();
        lookedUp_ = true;
        index_ = &index;
        folderID_ = folderID;
        folderPath_ = folderPath;
        return;
    }
    std::sort(rows_.begin(), rows_.end(),
              [](const IndexedItem& a, const IndexedItem& b) { return a.name < b.name; });
    taken_.assign(rows_.size(), false);
}

void IndexedChildren::clear() {
    // The rows of a wide folder are let go: kept for the next folder at this depth, those of
    // every depth that once held one would stay with the walk to its end.
    if (rows_.capacity() > keptRows) {
        std::vector<IndexedItem>().swap(rows_);
        std::vector<bool>().swap(taken_);
    }
    rows_.clear();
    taken_.clear();
    lookedUp_ = false;
    index_ = nullptr;
    takenIDs_.clear();
    takenIDs_.shrink_to_fit();
}

const IndexedItem* IndexedChildren::take(std::string_view name) {
    if (lookedUp_) {
        std::optional<IndexedItem> row =
            index_->itemAtExactPath(PathUtil::join(folderPath_, std::string(name)));
        if (!row || row->parentID != folderID_) {
            return nullptr;
        }
        takenIDs_.push_back(row->id);
        found_ = std::move(*row);
        return &found_;
    }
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

void IndexedChildren::forEachLeft(const std::function<void(const std::string&)>& visit) const {
    if (!lookedUp_) {
        for (std::size_t k = 0; k < rows_.size(); ++k) {
            if (!taken_[k]) {
                visit(rows_[k].name);
            }
        }
        return;
    }
    std::vector<std::int64_t> taken = takenIDs_;
    std::sort(taken.begin(), taken.end());
    // Gathered first: `visit` may use the index, which its reading of the rows may not.
    std::vector<std::string> left;
    index_->forEachChild(folderID_, -1, [&](const IndexedItem& row) {
        if (!std::binary_search(taken.begin(), taken.end(), row.id)) {
            left.push_back(row.name);
        }
    });
    for (const std::string& name : left) {
        visit(name);
    }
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

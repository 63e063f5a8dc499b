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
    folderID_ = folderID;
    // One row more than may be held tells a folder to look up, without reading all of it.
    index.forEachChild(folderID, static_cast<std::int64_t>(mostHeld) + 1,
                       [this](const IndexedItem& row) { hold(row); });
    if (rows_.size() > mostHeld) {
        clear();
        folderID_ = folderID;
        lookedUp_ = true;
        index_ = &index;
        folderPath_ = folderPath;
        return;
    }
    std::sort(rows_.begin(), rows_.end(),
              [](const Held& a, const Held& b) { return a.name < b.name; });
}

void IndexedChildren::hold(const IndexedItem& row) {
    Held& held = rows_.emplace_back();
    held.id = row.id;
    held.logicalSize = row.logicalSize;
    held.allocatedSize = row.allocatedSize;
    held.hasPrivateSize = row.privateSize.has_value();
    held.privateSize = row.privateSize.value_or(0);
    held.fileCount = row.fileCount;
    held.dev = row.dev;
    held.inode = row.inode;
    held.linkCount = row.linkCount;
    held.modified = row.modified;
    held.scannedAt = row.scannedAt;
    held.flags = row.flags;
    held.name = names_.add(row.name);
    held.kind = static_cast<std::uint8_t>(toNumber(row.kind));
}

const IndexedItem* IndexedChildren::unpacked(const Held& held) {
    found_.id = held.id;
    found_.parentID = folderID_;
    found_.path.clear();
    found_.name.assign(held.name);
    found_.kind = static_cast<ItemKind>(held.kind);
    found_.logicalSize = held.logicalSize;
    found_.allocatedSize = held.allocatedSize;
    found_.privateSize =
        held.hasPrivateSize ? std::optional<std::int64_t>(held.privateSize) : std::nullopt;
    found_.fileCount = held.fileCount;
    found_.dev = held.dev;
    found_.inode = held.inode;
    found_.linkCount = held.linkCount;
    found_.modified = held.modified;
    found_.flags = held.flags;
    found_.scannedAt = held.scannedAt;
    return &found_;
}

void IndexedChildren::clear() {
    // Cleared, a deque keeps a single block: what a wide folder held goes at once.
    rows_.clear();
    names_.clear();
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
    const auto found =
        std::lower_bound(rows_.begin(), rows_.end(), name,
                         [](const Held& row, std::string_view key) { return row.name < key; });
    if (found == rows_.end() || found->name != name || found->taken) {
        return nullptr;
    }
    found->taken = true;
    return unpacked(*found);
}

void IndexedChildren::forgetTaken() {
    // A small folder's rows are gone soon anyway; copying them would cost more than they hold.
    constexpr std::size_t worthForgetting = 1024;
    if (lookedUp_ || rows_.size() < worthForgetting) {
        return;
    }
    std::deque<Held> left;
    PackedNames leftNames;
    for (const Held& row : rows_) {
        if (!row.taken) {
            Held& kept = left.emplace_back(row);
            kept.name = leftNames.add(row.name);
        }
    }
    rows_.swap(left);
    std::swap(names_, leftNames);
}

void IndexedChildren::forEachLeft(const std::function<void(const std::string&)>& visit) const {
    if (!lookedUp_) {
        std::string name;
        for (const Held& row : rows_) {
            if (!row.taken) {
                name.assign(row.name);
                visit(name);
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

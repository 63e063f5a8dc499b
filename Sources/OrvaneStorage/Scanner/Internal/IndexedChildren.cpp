/*
 * Matches a folder's listing against the rows the index already has for it. load() comes first and
 * picks one of two modes: rows packed and sorted by name for take() to search, or, for a folder
 * too large, a lookup in the index for each name. take() marks what it finds by position in taken_
 * or by id in takenIDs_, and forEachLeft() reports the rows without a mark. Both modes answer
 * through found_, so each row returned overwrites the one before.
 */
#include "OrvaneStorage/Scanner/Internal/IndexedChildren.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Scanner/Internal/RowRecord.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace orvane {

namespace {

// Room for the records of this many rows is kept from one folder to the next.
constexpr std::size_t roomKept = 1024;

} // namespace

void IndexedChildren::load(StorageIndex::ChildReads& reads, std::int64_t folderID,
                           std::string_view folderPath) {
    clear();
    folderID_ = folderID;
    // One row more than may be held tells a folder to look up, without reading all of it.
    reads.forEachChild(folderID, static_cast<std::int64_t>(mostHeld) + 1,
                       [this](const IndexedItem& row) { hold(row); });
    // A folder of exactly 65536 rows is still held; a 65537th row, the last one asked for,
    // switches to lookups and drops everything packed so far.
    if (rows_.size() > mostHeld) {
        clear();
        folderID_ = folderID;
        lookedUp_ = true;
        index_ = &reads.index();
        folderPath_ = folderPath;
        return;
    }
    std::sort(rows_.begin(), rows_.end(),
              [](const char* a, const char* b) { return RowRecord::name(a) < RowRecord::name(b); });
    // Marks go by position in the sorted list, so rows_ must not be reordered from here on without
    // rebuilding taken_.
    taken_.assign(rows_.size(), false);
}

void IndexedChildren::hold(const IndexedItem& row) {
    // The first row's scan time stands for the usual one. It must stay the same while these
    // records are held, since reading them back needs the value they were written with.
    if (rows_.empty()) {
        usualScan_ = row.scannedAt;
    }
    record_.clear();
    RowRecord::append(row, usualScan_, record_);
    // Keeping the bare pointer works because the blocks of PackedNames never move; record_ itself
    // is only a buffer used again for the next row.
    rows_.push_back(records_.add(record_).data());
}

const IndexedItem* IndexedChildren::unpacked(const char* record) {
    RowRecord::read(record, usualScan_, found_);
    // The parent is the same for all held rows, so it is filled in here; the path is emptied so
    // that none from an earlier use of found_ shows through.
    found_.parentID = folderID_;
    found_.path.clear();
    return &found_;
}

void IndexedChildren::clear() {
    records_.clear();
    if (rows_.capacity() > roomKept) {
        rows_ = {};
        taken_ = {};
    } else {
        rows_.clear();
        taken_.clear();
    }
    lookedUp_ = false;
    index_ = nullptr;
    takenIDs_.clear();
    takenIDs_.shrink_to_fit();
}

const IndexedItem* IndexedChildren::take(std::string_view name) {
    if (lookedUp_) {
        std::optional<IndexedItem> row =
            index_->itemAtExactPath(PathUtil::join(folderPath_, std::string(name)));
        // A row found at that path but filed under another parent is not one of this folder's
        // rows.
        if (!row || row->parentID != folderID_) {
            return nullptr;
        }
        takenIDs_.push_back(row->id);
        found_ = std::move(*row);
        return &found_;
    }
    // The search compares names exactly as the sort in load() did, and stops at the first name not
    // below the key: with rows "a" and "c", asking for "b" lands on "c", so equality is checked
    // next.
    const auto found = std::lower_bound(
        rows_.begin(), rows_.end(), name,
        [](const char* record, std::string_view key) { return RowRecord::name(record) < key; });
    if (found == rows_.end() || RowRecord::name(*found) != name) {
        return nullptr;
    }
    const auto position = static_cast<std::size_t>(found - rows_.begin());
    if (taken_[position]) {
        return nullptr;
    }
    taken_[position] = true;
    return unpacked(*found);
}

void IndexedChildren::forgetTaken() {
    // A small folder's rows are gone soon anyway; copying them would cost more than they hold.
    constexpr std::size_t worthForgetting = 1024;
    if (lookedUp_ || rows_.size() < worthForgetting) {
        return;
    }
    std::vector<const char*> left;
    PackedNames leftRecords;
    IndexedItem row;
    for (std::size_t k = 0; k < rows_.size(); ++k) {
        if (!taken_[k]) {
            // Written again with the same usual time, so the record reads back the same.
            RowRecord::read(rows_[k], usualScan_, row);
            record_.clear();
            RowRecord::append(row, usualScan_, record_);
            // Rows are visited in name order, so the new list is sorted already.
            left.push_back(leftRecords.add(record_).data());
        }
    }
    // The pointers in rows_ lead into the blocks of records_, so both are exchanged together; the
    // old blocks go when this method returns. A name dropped here is then simply not found, which
    // take() answers with null just as for a marked one.
    rows_.swap(left);
    std::swap(records_, leftRecords);
    taken_.assign(rows_.size(), false);
}

void IndexedChildren::forEachLeft(const std::function<void(const std::string&)>& visit) const {
    if (!lookedUp_) {
        std::string name;
        for (std::size_t k = 0; k < rows_.size(); ++k) {
            if (!taken_[k]) {
                name.assign(RowRecord::name(rows_[k]));
                visit(name);
            }
        }
        return;
    }
    // Sorted in a copy, for the binary search, because this method is const; an id noted twice
    // does no harm there.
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

// Comparing modification times in full would make a file stamped 100.7 differ from its stored 100
// on every walk, and its row would be written again each time.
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

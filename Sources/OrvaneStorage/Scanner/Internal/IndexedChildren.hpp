#pragma once

#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Model/IndexedItem.hpp"
#include "OrvaneStorage/Scanner/Internal/PackedNames.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The rows a folder had in the index before a walk entered it again, so that the walk
// writes only what changed: each row met again is taken by name, and the rows never taken
// belong to entries that are gone. Their paths are not kept; a row's path is its folder's
// path and its name. The rows are held packed, each a few dozen bytes beside its name, and
// those taken can be let go once the folder's listing is through; a wide folder's rows otherwise
// stay while the walk goes through everything below it. A folder of more rows than `mostHeld` is
// never held: each row is looked up when its name is met, only the ids taken are kept, and the rows
// left are found by reading the folder's rows again at the end.
class IndexedChildren {
public:
    static constexpr std::size_t mostHeld = 65536;

    // Replaces what is held by the rows whose parent is `folderID`, the row of `folderPath`,
    // read through `reads`. Its index must outlive what is loaded.
    void load(StorageIndex::ChildReads& reads, std::int64_t folderID, std::string_view folderPath);
    // Holds nothing.
    void clear();

    // The row named `name`, which counts as met from now on; null when the folder had no
    // row of that name or, for a folder whose rows are held, it was met already. The row
    // stays valid until the next call.
    const IndexedItem* take(std::string_view name);
    // Lets the rows taken so far go; what take() and forEachLeft() answer stays the same.
    // For after the folder's listing, when only its subfolders are still to be met.
    void forgetTaken();

    // Calls `visit` with the name of each row never taken.
    void forEachLeft(const std::function<void(const std::string&)>& visit) const;

    // Whether `now`, a row the walk made where `before` stood, would store the same values:
    // everything but the time of the scan that recorded it.
    static bool unchanged(const IndexedItem& before, const IndexedItem& now);

private:
    void hold(const IndexedItem& row);
    // The row the record at `record` stands for, made in `found_`.
    const IndexedItem* unpacked(const char* record);

    // For a folder whose rows are held: each row one record (RowRecord) in `records_`,
    // the records by name in byte order in `rows_`, and whether each was met in `taken_`.
    PackedNames records_;
    std::vector<const char*> rows_;
    std::vector<bool> taken_;
    // The scan time most held rows share, so that their records leave it out.
    Date usualScan_;
    std::string record_;
    std::int64_t folderID_ = 0;
    IndexedItem found_;

    // For a folder too large to hold.
    const StorageIndex* index_ = nullptr;
    std::string folderPath_;
    bool lookedUp_ = false;
    std::vector<std::int64_t> takenIDs_;
};

} // namespace orvane

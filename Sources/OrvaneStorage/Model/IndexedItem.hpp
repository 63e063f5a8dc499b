#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneCore/Time/DateForm.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneStorage/Model/ItemFlags.hpp"
#include "OrvaneStorage/Model/ItemKind.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// One row of the storage index: a file, directory, package, link or other object the
// walk met, with its sizes, its identity on disk and the conditions found on it.
struct IndexedItem {
    std::int64_t id = 0;
    // Absent for a scan root.
    std::optional<std::int64_t> parentID;
    // Absolute and normalised; the file name's bytes, not repaired.
    std::string path;
    // The last component of `path` ("/" for the volume's root folder).
    std::string name;
    ItemKind kind = ItemKind::file;
    // For a directory or package, the sums counted beneath it.
    std::int64_t logicalSize = 0;
    // Hard-linked blocks count at one name only within a folder's total.
    std::int64_t allocatedSize = 0;
    // Bytes shared with no clone, where the file system reports them.
    std::optional<std::int64_t> privateSize;
    std::int64_t fileCount = 1;
    std::int64_t dev = 0;
    std::uint64_t inode = 0;
    std::int64_t linkCount = 1;
    Date modified;
    ItemFlags flags;
    Date scannedAt;

    friend bool operator==(const IndexedItem&, const IndexedItem&) = default;
};

// JSON form: keys equal the field names. Reading fails with JSONDecodingError when a
// required member is missing or of the wrong kind.
JSONValue toJSON(const IndexedItem& value, DateForm dates = DateForm::secondsSince1970);
IndexedItem fromJSON(const JSONValue& json, std::type_identity<IndexedItem>);

} // namespace orvane

#pragma once

#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "Support/TemporaryFolder.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orvane::testing {

// A storage index in a real "storage-index.sqlite" inside a fresh temporary data folder.
class IndexFixture {
public:
    IndexFixture() : index(std::make_unique<StorageIndex>(AppPaths(folder.path()))) {}

    Database& db() const { return *index->db(); }

    // Closes the index and its connection, then opens the same file again.
    void reopen() {
        index.reset();
        index = std::make_unique<StorageIndex>(AppPaths(folder.path()));
    }

    std::int64_t rowsIn(const std::string& table) const {
        return db().scalar("SELECT COUNT(*) FROM " + table).intValue().value_or(-1);
    }

    TemporaryFolder folder;
    std::unique_ptr<StorageIndex> index;
};

// A row with the given place and totals; the name is the last component.
inline IndexedItem makeItem(std::int64_t id, std::optional<std::int64_t> parent, std::string path,
                            ItemKind kind = ItemKind::directory, std::int64_t logical = 0,
                            std::int64_t allocated = 0,
                            std::optional<std::int64_t> privateBytes = 0, std::int64_t files = 0) {
    IndexedItem item;
    item.id = id;
    item.parentID = parent;
    const auto slash = path.rfind('/');
    item.name = path == "/" ? "/" : path.substr(slash + 1);
    item.path = std::move(path);
    item.kind = kind;
    item.logicalSize = logical;
    item.allocatedSize = allocated;
    item.privateSize = privateBytes;
    item.fileCount = files;
    return item;
}

inline IndexedItem makeFile(std::int64_t id, std::int64_t parent, std::string path,
                            std::int64_t allocated) {
    return makeItem(id, parent, std::move(path), ItemKind::file, allocated, allocated, allocated,
                    1);
}

} // namespace orvane::testing

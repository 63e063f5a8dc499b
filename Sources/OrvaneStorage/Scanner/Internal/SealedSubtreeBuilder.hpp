#pragma once

#include "OrvaneStorage/Model/FolderTotals.hpp"
#include "OrvaneStorage/Model/ItemFlags.hpp"
#include "OrvaneStorage/Scanner/Internal/FiledListing.hpp"
#include "OrvaneStorage/Scanner/Internal/FolderAccounting.hpp"
#include "OrvaneStorage/Scanner/Internal/SealedSubtree.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvane {

// Makes sealed subtrees on a helper that walks folders depth first, entering and leaving them
// as the walk would: every row goes once into one list, in the walk's order, so that the whole
// walked or any subtree finished in it comes out without moving a row twice.
class SealedSubtreeBuilder {
public:
    // Where the subtree of a folder left lies in the lists.
    struct Finished {
        std::size_t rows = 0, rowsEnd = 0;
        std::size_t links = 0, linksEnd = 0;
        std::size_t folders = 0, foldersEnd = 0;
        std::int64_t id = 0, idsEnd = 0;
        std::int64_t items = 0;
    };

    SealedSubtreeBuilder(const FolderAccounting& accounting, std::int64_t rootDevice);

    // Enters the folder at `path`, inside the one entered last and not left, from its filed
    // listing, which stays as it is: past the bounds the walk files it again.
    void enter(const std::string& path, const FiledListing& filed);
    // Leaves the folder entered last, named `name`, examined as `inode`, its parent listing it
    // with `mtime`.
    Finished leave(std::string path, std::string name, std::uint64_t inode, std::int64_t mtime);

    // The rows and names of linked files held.
    std::size_t room() const { return rows_.size() + links_.size(); }

    // The subtree of the first folder entered, once it is left.
    std::unique_ptr<SealedSubtree> whole();
    // The subtree of a folder left, on its own.
    std::unique_ptr<SealedSubtree> part(const Finished& finished);

private:
    struct Open {
        std::int64_t id = 0;
        std::size_t rows = 0;
        std::size_t links = 0;
        std::size_t folder = 0;
        FolderTotals totals;
        ItemFlags flags;
        std::int64_t items = 0;
    };

    const FolderAccounting& accounting_;
    std::int64_t rootDevice_;
    std::vector<IndexedItem> rows_;
    std::vector<SealedSubtree::Link> links_;
    std::vector<SealedSubtree::Folder> folders_;
    std::vector<Open> open_;
    std::int64_t nextID_ = 0;
    std::int64_t items_ = 0;
};

} // namespace orvane

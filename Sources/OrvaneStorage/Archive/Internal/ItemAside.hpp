#pragma once

#include "OrvaneStorage/Archive/ArchiveWork.hpp"
#include "Platform/EntryCalls.hpp"
#include "Platform/FileDescriptor.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::ZrkArchive {

// The item being archived, moved under a hidden name in its own folder for the check of its
// archive and its removal: nothing written through its old path can then reach what is
// removed. The name is the partial archive's with "aside" for "partial", and the run holds
// a lock on the item so that a sweep of abandoned work leaves it alone; a sweep puts back an
// item whose run ended without doing so.
class ItemAside {
public:
    // Moves `name` in the open folder `folderFD` (which must outlive this) to `asideName`.
    // Throws ArchiveError `refused` when it cannot be moved, or is locked by another program.
    ItemAside(int folderFD, std::string name, std::string asideName,
              std::shared_ptr<const platform::EntryCalls> entries);
    // Leaves `name` where it is, locked as above, for a volume where it cannot be moved whole
    // (a folder on FAT through fusefat, whose renames lose a folder's files): the check and
    // the removal then work on it under its own name.
    struct InPlace {};
    ItemAside(int folderFD, std::string name, InPlace,
              std::shared_ptr<const platform::EntryCalls> entries);
    ItemAside(const ItemAside&) = delete;
    ItemAside& operator=(const ItemAside&) = delete;
    // Puts the item back when nobody did.
    ~ItemAside();

    const std::string& asideName() const { return asideName_; }
    // The descriptor that holds the run's lock on the item; -1 when it could not be opened.
    int lockDescriptor() const { return lock_.get(); }
    // Closes the descriptor that holds the lock, for a removal that must not hold the item
    // open; the item is no longer locked against a sweep.
    void unlock() noexcept { lock_.reset(); }

    // Puts what is left of the item back under its name. None when it is back or nothing is
    // left; else the sentence that says where it stays (something new took its name).
    std::optional<std::string> putBack() noexcept;

private:
    void lock();

    int folderFD_;
    std::string name_;
    std::string asideName_;
    std::shared_ptr<const platform::EntryCalls> entries_;
    platform::FileDescriptor lock_;
    bool aside_ = false;
};

// The item's own name within an aside name (isAsideName).
std::string nameBeforeAside(std::string_view asideName);

} // namespace orvane::ZrkArchive

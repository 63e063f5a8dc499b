/*
 * Renames an item to a hidden name in its own folder, takes an flock on it there, and renames it
 * back on request or at the latest in the destructor. `aside_` ties the steps together: it is set
 * once the first rename has succeeded and cleared once the item is back or gone, so a further
 * putBack does nothing, while one that failed can be tried again.
 */
#include "OrvaneStorage/Archive/Internal/ItemAside.hpp"

#include "OrvaneStorage/Archive/ArchiveError.hpp"
#include "OrvaneStorage/Archive/ArchiveWork.hpp"
#include "OrvaneStorage/Archive/Internal/VolumeAnswer.hpp"
#include "Platform/ErrorMessage.hpp"
#include "Platform/ExclusiveRename.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace orvane::ZrkArchive {

namespace {

constexpr std::string_view asideMark = ".zrk-aside-";

} // namespace

bool isAsideName(std::string_view name) {
    const auto stem = withoutRunSuffix(name);
    // The mark has 11 characters, so a stem needs at least 13: the dot, one character of a name,
    // and the mark. `.a.zrk-aside-` just passes.
    return stem && stem->size() > asideMark.size() + 1 && stem->front() == '.' &&
           stem->ends_with(asideMark);
}

std::string nameBeforeAside(std::string_view asideName) {
    const auto stem = withoutRunSuffix(asideName).value_or(asideName);
    // Cuts the leading dot and the mark: of the 13 characters of `.a.zrk-aside-`, 13 - 1 - 11 = 1
    // is kept, `a`. The subtraction is unsigned, so the name must have passed isAsideName.
    return std::string(stem.substr(1, stem.size() - 1 - asideMark.size()));
}

ItemAside::ItemAside(int folderFD, std::string name, std::string asideName,
                     std::shared_ptr<const platform::EntryCalls> entries)
    : folderFD_(folderFD), name_(std::move(name)), asideName_(std::move(asideName)),
      entries_(std::move(entries)) {
    if (platform::exclusiveRename(*entries_, folderFD_, name_.c_str(), folderFD_,
                                  asideName_.c_str()) != 0) {
        throw ArchiveError::refused("It could not be moved aside to be checked (" +
                                    platform::errorMessage(errno) + "), so nothing was changed.");
    }
    aside_ = true;
    entries_->fsync(folderFD_);
    lock();
}

ItemAside::ItemAside(int folderFD, std::string name, InPlace,
                     std::shared_ptr<const platform::EntryCalls> entries)
    : folderFD_(folderFD), name_(std::move(name)), asideName_(name_), entries_(std::move(entries)) {
    lock();
}

void ItemAside::lock() {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer. An item that cannot be
    // opened, such as a symbolic link under O_NOFOLLOW, goes on without a lock and is not refused.
    lock_ = platform::FileDescriptor(
        ::openat(folderFD_, asideName_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (lock_ && ::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) {
        // The destructor does not run for a constructor that throws, so the item has to go back
        // here. For an item locked in place `aside_` is false and this does nothing.
        putBack();
        throw ArchiveError::refused(
            "Another program holds a lock on it, so nothing was changed. Close it there, then "
            "archive again.");
    }
}

ItemAside::~ItemAside() {
    putBack();
}

std::optional<std::string> ItemAside::putBack() noexcept {
    if (!aside_) {
        return std::nullopt;
    }
    if (platform::exclusiveRename(*entries_, folderFD_, asideName_.c_str(), folderFD_,
                                  name_.c_str()) == 0) {
        aside_ = false;
        entries_->fsync(folderFD_);
        return std::nullopt;
    }
    if (errno == ENOENT) {
        aside_ = false; // nothing is left of it
        return std::nullopt;
    }
    if (volumeStoppedAnswering(errno)) {
        return "It stays as “" + asideName_ + "” beside where it was, since " +
               failureClause(errno) + "; once the volume is back, the next command of Kestrin " +
               "puts it back under “" + name_ + "”.";
    }
    return "What is left of it stays as “" + asideName_ + "” beside it, since something new " +
           "took the name “" + name_ + "”.";
}

} // namespace orvane::ZrkArchive

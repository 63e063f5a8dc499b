#pragma once

#include "Platform/FileDescriptor.hpp"

#include <filesystem>
#include <optional>

namespace orvane {

// An exclusive lock on a state file's lock file. The owner of a state file holds one while
// the file exists; the kernel drops it when the owner ends, crash included, so a reader that
// obtains the lock knows the owner is gone and nobody else is reverting the same file.
//
// Invariant: a lock is only ever held on the file that its path names at the moment it was
// obtained; a holder that is done removes the file before it lets go, so nothing is left
// behind and a waiter that then gets the old file's lock sees it is stale and tries again.
class PolicyOwnerLock {
public:
    // Nothing when another process holds the lock, or the file cannot be opened.
    static std::optional<PolicyOwnerLock> tryAcquire(const std::filesystem::path& lockPath);
    // Whether some process holds the lock now.
    static bool isHeld(const std::filesystem::path& lockPath);

    // Removes the lock file while the lock is still held; the lock goes with this object.
    void removeFile() const;

private:
    PolicyOwnerLock(platform::FileDescriptor descriptor, std::filesystem::path path)
        : descriptor_(std::move(descriptor)), path_(std::move(path)) {}

    platform::FileDescriptor descriptor_;
    std::filesystem::path path_;
};

} // namespace orvane

#pragma once

#include "Platform/FileDescriptor.hpp"

#include <filesystem>
#include <optional>

namespace orvane {

// An exclusive lock on a state file's lock file. The owner of a state file holds one for
// its whole life; the kernel drops it when the owner ends, crash included, so a reader that
// obtains the lock knows the owner is gone and nobody else is reverting the same file.
class PolicyOwnerLock {
public:
    // Nothing when another process holds the lock, or the file cannot be opened.
    static std::optional<PolicyOwnerLock> tryAcquire(const std::filesystem::path& lockPath);
    // Whether some process holds the lock now.
    static bool isHeld(const std::filesystem::path& lockPath);

private:
    explicit PolicyOwnerLock(platform::FileDescriptor descriptor)
        : descriptor_(std::move(descriptor)) {}

    platform::FileDescriptor descriptor_;
};

} // namespace orvane

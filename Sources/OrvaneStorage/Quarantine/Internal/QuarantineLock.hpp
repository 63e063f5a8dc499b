#pragma once

#include "OrvaneCore/Database/Database.hpp"
#include "Platform/EntryCalls.hpp"
#include "Platform/FileDescriptor.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace orvane {

// One executor operation's hold on the quarantine: an exclusive flock on a lock file in the
// data folder, shared with every other process of the same user, and full synchronisation of
// the database while held, so that the rows written ahead of a disk operation survive a
// power loss. Released when destroyed.
class QuarantineLock {
public:
    QuarantineLock(const std::filesystem::path& dataRoot, const platform::EntryCalls& calls,
                   Database& db);
    ~QuarantineLock();
    QuarantineLock(const QuarantineLock&) = delete;
    QuarantineLock& operator=(const QuarantineLock&) = delete;

    bool held() const { return !failure_; }
    // Why the lock could not be taken, as a sentence.
    const std::optional<std::string>& failure() const { return failure_; }

private:
    platform::FileDescriptor fd_;
    Database& db_;
    std::optional<std::string> failure_;
};

} // namespace orvane

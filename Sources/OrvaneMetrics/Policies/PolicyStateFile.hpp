#pragma once

#include "OrvaneMetrics/Policies/ActivePolicy.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The reversible policies of one owning process, on disk, so that the watchdog or the next
// start can undo them after a crash. Each owner writes a file of its own (its pid in the
// name) and holds that file's lock while it lives, so no process ever overwrites another's
// entries and a reader can tell a live owner from a dead one.
struct PolicyStateFile {
    std::int64_t version = 1;
    std::int32_t ownerPID = 0;
    std::vector<ActivePolicy> entries;

    friend bool operator==(const PolicyStateFile&, const PolicyStateFile&) = default;

    // "active-policies-<pid>.json" in `dataRoot`.
    static std::filesystem::path path(const std::filesystem::path& dataRoot, std::int32_t owner);
    // Every state file in `dataRoot`, the older shared name "active-policies.json" included.
    static std::vector<std::filesystem::path> all(const std::filesystem::path& dataRoot);
    // The lock file that the owner of `statePath` holds while alive.
    static std::filesystem::path lockPath(const std::filesystem::path& statePath);
    // The lock files in `dataRoot` whose state file is not there (left by an older version,
    // or by an owner killed between removing the one and the other).
    static std::vector<std::filesystem::path> orphanLocks(const std::filesystem::path& dataRoot);

    // Compact JSON with sorted keys and escaped slashes.
    std::string encoded() const;
    // Creates missing folders, then replaces the file atomically. Throws std::system_error.
    void write(const std::filesystem::path& to) const;
    // Nothing when the file cannot be read or decoded (an unknown kind fails the whole file).
    static std::optional<PolicyStateFile> load(const std::filesystem::path& from);
    static std::optional<PolicyStateFile> decode(const std::string& text);
};

} // namespace orvane

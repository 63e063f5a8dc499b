#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace orvane {

// Undoes what a state file lists for processes whose identity still matches: a throttle is
// continued, a background band left. Shared by the watchdog and the recovery at start.
class PolicyReverter {
public:
    PolicyReverter() = delete;

    // Reads only "ownerPID" and, per entry, "pid", "startTime" and "kind" (other kinds are
    // skipped); deletes the file afterwards. An unreadable or undecodable file is left in
    // place and nothing is reverted. Returns the number of reverts that succeeded.
    static std::int64_t revert(const std::filesystem::path& statePath);
    // Reverts one entry; false when it was skipped or the system call failed.
    static bool revertEntry(std::int32_t pid, std::uint64_t startTime, const std::string& kind);
};

} // namespace orvane

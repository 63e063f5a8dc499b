#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneMetrics/Health/StorageHealthReport.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The health of the drive behind a mount point, from "smartctl --json" (smartmontools):
// the overall SMART verdict, whether the drive is solid-state and internal, and the NVMe
// wear and error counters when the drive publishes them. Never throws.
class StorageHealth {
public:
    StorageHealth() = delete;

    // Finds the whole disk under the mount point (through the mount table and the block
    // class under `root`) and asks smartctl about it; a drive that cannot be found or a
    // tool that is missing or fails gives the unknown report naming the mount point.
    static StorageHealthReport check(const std::string& mountPoint,
                                     const std::filesystem::path& root = "/");
    // The report of smartctl's JSON output. `isInternal` is what the block class says of
    // the drive, when known.
    static StorageHealthReport parse(std::string_view json, Date now,
                                     std::optional<bool> isInternal = std::nullopt);
    // The whole-disk name ("nvme0n1", "sda") of the file system mounted at `mountPoint`.
    static std::optional<std::string> wholeDisk(const std::string& mountPoint,
                                                const std::filesystem::path& root = "/");
};

} // namespace orvane

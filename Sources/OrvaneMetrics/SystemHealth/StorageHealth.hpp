#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneMetrics/Health/StorageHealthReport.hpp"

#include <filesystem>
#include <functional>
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

    // The note of a drive that this user may not open: only the root system helper can ask it.
    static constexpr const char* needsHelperNote =
        "Drive health needs the system helper: install it under Settings › System helper";
    // The note when the installed helper answers only administrator accounts.
    static constexpr const char* helperRefusedNote =
        "Drive health needs the system helper, which answers only administrator accounts of "
        "this computer";

    // What the installed system helper answered to "drive-health": the report as JSON, or a
    // refusal of this user.
    struct HelperReply {
        std::optional<JSONValue> report;
        bool refusedThisUser = false;
    };
    // Asks the helper; absent when no helper answered.
    using AskHelper = std::function<std::optional<HelperReply>()>;

    // Finds the whole disk under the mount point (through the mount table and the block
    // class under `root`) and asks smartctl (below `root` too) about it; a drive that cannot be
    // found or a tool that is missing or fails gives the unknown report naming the mount point, and
    // a drive this user may not open the unknown report with needsHelperNote.
    static StorageHealthReport check(const std::string& mountPoint,
                                     const std::filesystem::path& root = "/");
    // The same; for the startup drive ("/"), when this user may not open the disk, the report
    // of the installed system helper, which runs smartctl as root.
    static StorageHealthReport check(const std::string& mountPoint,
                                     const std::filesystem::path& root, const AskHelper& askHelper);
    // The report of smartctl's JSON output. `isInternal` is what the block class says of
    // the drive, when known.
    static StorageHealthReport parse(std::string_view json, Date now,
                                     std::optional<bool> isInternal = std::nullopt);
    // Whether checking again soon may give another answer: an unknown verdict may clear up
    // (a drive under heavy load), a drive this user may not open does not.
    static bool isWorthRetrying(const StorageHealthReport& report);
    // The whole-disk name ("nvme0n1", "sda") of the file system mounted at `mountPoint`.
    static std::optional<std::string> wholeDisk(const std::string& mountPoint,
                                                const std::filesystem::path& root = "/");
};

} // namespace orvane

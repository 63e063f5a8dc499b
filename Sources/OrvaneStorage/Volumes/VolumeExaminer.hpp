#pragma once

#include "OrvaneStorage/Tools/ToolRunner.hpp"
#include "OrvaneStorage/Volumes/SnapshotReport.hpp"
#include "OrvaneStorage/Volumes/VolumeInfo.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Three facts about the disk that no scan of the user's files gives: the volume that holds
// a path with its capacities, the local snapshots that keep the blocks of deleted files, and
// the space the swap files take. Keeps no state; every call reads the system afresh.
//
// Here the capacities come from statvfs and the mount from /proc/self/mountinfo; local
// snapshots exist on btrfs (listed by the "btrfs" tool); the swap files are those that
// /proc/swaps lists.
namespace VolumeExaminer {

// One swap file and the space it takes (allocated blocks, not its length).
struct VirtualMemoryFile {
    std::string path;
    std::int64_t bytes = 0;

    friend bool operator==(const VirtualMemoryFile&, const VirtualMemoryFile&) = default;
};

// The volume holding `containing`; nothing when the system cannot describe it (no such
// path, or one this process may not look at).
std::optional<storage::VolumeInfo> volume(std::string_view containing);

// The local snapshots of the volume mounted at `mountPoint`. A volume whose file system
// keeps no snapshots has none; a btrfs volume is asked with a time-out of 10 seconds. Every
// failure gives the unavailable report with its fixed note. Never fails.
SnapshotReport localSnapshots(std::string_view mountPoint);
SnapshotReport localSnapshots(std::string_view mountPoint, const ToolRunner& tools);

// The report for a listing of the other platform's snapshot tool ("com.apple." names).
SnapshotReport parseSnapshots(std::string_view output);

// The report for the output of "btrfs subvolume list -s": one snapshot per line beginning
// with "ID ", named by the text after " path ".
SnapshotReport parseBtrfsSnapshots(std::string_view output);

// The swap files in use, largest first (equal sizes in the table's order). Never fails:
// entries that cannot be examined, or that are not regular files, are left out.
std::vector<VirtualMemoryFile> virtualMemoryFiles();
// The same for a /proc/swaps text.
std::vector<VirtualMemoryFile> virtualMemoryFiles(std::string_view swapTable);

} // namespace VolumeExaminer
} // namespace orvane

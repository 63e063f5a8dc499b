/*
 * Describes a volume's capacity, its btrfs snapshots and the swap files, asking the system anew on
 * each call. The functions that touch the system hand the text they obtain to parsers that work on
 * text alone, so the parsing can be exercised without a btrfs volume or active swap. Failures end
 * in an empty result or the unavailable report, whose note differs from the one for a volume
 * without snapshots.
 */
#include "OrvaneStorage/Volumes/VolumeExaminer.hpp"

#include "OrvaneStorage/Tools/ToolOutput.hpp"
#include "OrvaneStorage/Volumes/SnapshotOrigin.hpp"
#include "Platform/MountTable.hpp"
#include "Platform/ResolvedPath.hpp"
#include "Platform/SwapTable.hpp"
#include "Platform/SystemFiles.hpp"
#include "Platform/VolumeLabel.hpp"
#include "Platform/VolumeSpace.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <limits>
#include <linux/magic.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

namespace orvane::VolumeExaminer {
namespace {

// A mount table of thousands of lines stays far below this.
constexpr std::size_t mountTableCap = 16 * 1024 * 1024;
constexpr std::size_t swapTableCap = 1024 * 1024;
constexpr double snapshotListingTimeout = 10;

// A btrfs snapshot is not thinned by time: it keeps what it holds until it is deleted.
const char* const unavailableNote =
    "Local snapshots could not be listed; a snapshot keeps the space of files deleted after it "
    "was taken until the tool that made it (such as Timeshift or snapper) deletes it.";
const char* const noSnapshotsNote = "No local snapshots.";

// Multiplies without overflow: a product beyond the signed 64-bit range gives the largest value
// instead. With a unit of 512 the limit is 18014398509481983 blocks; 2097152 blocks give
// 1073741824 bytes.
std::int64_t bytesOf(std::uint64_t blocks, std::uint64_t unit) {
    constexpr auto top = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (unit != 0 && blocks > top / unit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(blocks * unit);
}

SnapshotReport unavailable() {
    return SnapshotReport{false, {}, unavailableNote};
}

} // namespace

std::optional<storage::VolumeInfo> volume(std::string_view containing) {
    const std::string path(containing);
    struct statvfs status {};
    if (::statvfs(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    // The mount is looked up by the resolved path, because a symbolic link may lead to a different
    // volume than its own location suggests; statvfs follows links too, so both describe the same
    // place.
    const std::optional<std::string> canonical = platform::resolvedPath(path);
    const std::optional<std::string> table = platform::SystemFiles::read(
        platform::MountTable::path, platform::SystemFiles::placedFile(mountTableCap));
    if (!canonical || !table) {
        return std::nullopt;
    }
    const std::optional<platform::MountTable::Mount> mount =
        platform::MountTable::holding(platform::MountTable::mounts(*table), *canonical);
    if (!mount) {
        return std::nullopt;
    }
    storage::VolumeInfo info;
    info.mountPoint = mount->mountPoint;
    // A volume without a readable label is named by its mount point, so the name is filled either
    // way.
    info.name = platform::volumeLabel(mount->mountPoint).value_or(mount->mountPoint);
    info.filesystem = mount->fileSystem;
    const platform::VolumeSpace space = platform::VolumeSpace::of(status);
    info.totalBytes = space.total;
    info.availableBytes = space.available;
    // Free blocks only the administrator may fill are not used space.
    info.reservedBytes = space.reserved;
    return info;
}

SnapshotReport localSnapshots(std::string_view mountPoint) {
    return localSnapshots(mountPoint, ToolRunner::standard());
}

SnapshotReport localSnapshots(std::string_view mountPoint, const ToolRunner& tools) {
    const std::string point(mountPoint);
    struct statfs status {};
    if (::statfs(point.c_str(), &status) != 0) {
        return unavailable();
    }
    // Decided before the tool is run, so other file systems need no "btrfs" program and count as
    // examined, not as unavailable.
    if (status.f_type != BTRFS_SUPER_MAGIC) {
        // Only btrfs keeps snapshots inside the volume that pin the blocks of deleted files
        // (a snapshot of the block device below, as LVM makes, leaves the volume's own free
        // space alone).
        return SnapshotReport{true, {}, noSnapshotsNote};
    }
    const std::optional<ToolRunner::Output> output =
        tools.run("btrfs", {"subvolume", "list", "-s", point}, snapshotListingTimeout);
    // All three failures must be caught before parsing: a failed run with empty output would
    // otherwise be reported as a volume without snapshots, and a timed-out one could give a
    // partial list.
    if (!output || output->timedOut || output->status != 0) {
        return unavailable();
    }
    return parseBtrfsSnapshots(output->stdout);
}

SnapshotReport parseSnapshots(std::string_view output) {
    SnapshotReport report{true, {}, {}};
    std::size_t systemOwn = 0;
    for (const std::string_view line : ToolOutput::trimmedLines(output)) {
        // Headings and other prose contain spaces or lack the prefix, so they are not counted as
        // snapshots.
        if (line.starts_with("com.apple.") && line.find(' ') == std::string_view::npos) {
            report.snapshots.emplace_back(line);
            // The system's own snapshots stay in the list and are counted apart only for the note.
            systemOwn += line.starts_with("com.apple.os.update-") ? 1 : 0;
        }
    }
    const std::size_t total = report.snapshots.size();
    if (total == 0) {
        report.note = noSnapshotsNote;
    } else if (systemOwn == total) {
        report.note = "No snapshot holds your files: the " + std::to_string(systemOwn) +
                      " listed belong to the system itself (the system volume and updates), so "
                      "deleted and compressed files free their space at once.";
    } else {
        // At least one snapshot is not the system's here, since the branches above took the other
        // cases. With three listed and one of them the system's, the note says 2 local snapshots
        // and 1 more.
        report.note = std::to_string(total - systemOwn) +
                      " local snapshot(s): blocks of deleted files stay allocated "
                      "until the snapshots that reference them are removed (normally within 24 "
                      "hours).";
        if (systemOwn > 0) {
            report.note += " " + std::to_string(systemOwn) +
                           " more belong to the system itself (the system volume and updates) and "
                           "hold none of your files.";
        }
    }
    return report;
}

SnapshotReport parseBtrfsSnapshots(std::string_view output) {
    SnapshotReport report{true, {}, {}};
    constexpr std::string_view pathMarker = " path ";
    for (const std::string_view line : ToolOutput::trimmedLines(output)) {
        // The first marker ends the fixed columns, so a snapshot path that itself contains " path
        // " is kept whole. "ID 260 gen 50 top level 5 path .snapshots/42/snapshot" gives
        // ".snapshots/42/snapshot".
        const std::size_t marker = line.find(pathMarker);
        if (line.starts_with("ID ") && marker != std::string_view::npos &&
            marker + pathMarker.size() < line.size()) {
            report.snapshots.emplace_back(line.substr(marker + pathMarker.size()));
        }
    }
    if (report.snapshots.empty()) {
        report.note = noSnapshotsNote;
        return report;
    }
    report.note = std::to_string(report.snapshots.size()) +
                  " local snapshot(s) (btrfs): blocks of deleted files stay allocated until "
                  "the snapshots that reference them are removed.";
    std::size_t timeshift = 0;
    std::size_t snapper = 0;
    for (const std::string& name : report.snapshots) {
        // named() works on the path alone; of() would read a record from disk for a date this note
        // does not use.
        const auto tool = SnapshotOrigin::named(name).tool;
        timeshift += tool == SnapshotOrigin::Tool::timeshift ? 1 : 0;
        snapper += tool == SnapshotOrigin::Tool::snapper ? 1 : 0;
    }
    std::vector<std::string> made;
    if (timeshift > 0) {
        made.push_back(std::to_string(timeshift) + " by Timeshift");
    }
    if (snapper > 0) {
        made.push_back(std::to_string(snapper) + " by snapper");
    }
    // `made` holds one or two entries here. Of five snapshots, three by Timeshift and one by
    // snapper, the note gives "Made 3 by Timeshift and 1 by snapper"; the fifth appears only in
    // the total.
    if (!made.empty()) {
        report.note += " Made " + (made.size() == 2 ? made[0] + " and " + made[1] : made[0]) +
                       ", which delete them on their own schedule; delete one sooner in its "
                       "tool.";
    }
    return report;
}

std::vector<VirtualMemoryFile> virtualMemoryFiles() {
    const std::optional<std::string> table = platform::SystemFiles::read(
        platform::SwapTable::path, platform::SystemFiles::placedFile(swapTableCap));
    // An unreadable table gives the same empty list as a system without swap files.
    return table ? virtualMemoryFiles(*table) : std::vector<VirtualMemoryFile>{};
}

std::vector<VirtualMemoryFile> virtualMemoryFiles(std::string_view swapTable) {
    std::vector<VirtualMemoryFile> files;
    for (const std::string& path : platform::SwapTable::swapFiles(swapTable)) {
        struct stat status {};
        // lstat does not follow a symbolic link, so a link at the listed path is left out rather
        // than measured by its target.
        if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            // `st_blocks` counts units of 512 bytes whatever block size the file system uses.
            files.push_back({path, bytesOf(static_cast<std::uint64_t>(status.st_blocks), 512)});
        }
    }
    // The stable sort is what keeps files of equal size in the table's order.
    std::stable_sort(files.begin(), files.end(),
                     [](const auto& a, const auto& b) { return a.bytes > b.bytes; });
    return files;
}

} // namespace orvane::VolumeExaminer

#pragma once

#include "OrvaneCore/Time/Date.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// Which tool made a btrfs snapshot, when, and how it is removed there, told by the snapshot's
// path as `btrfs subvolume list` gives it (relative to the file system's top level) and by
// the tool's own record beside it. A btrfs snapshot keeps the blocks of every file deleted
// after it was taken until the snapshot itself is deleted: nothing thins it by itself.
//
// Timeshift names its snapshots by their local time ("timeshift-btrfs/snapshots/2026-12-14_
// 10-00-01/@"); snapper numbers them (".snapshots/42/snapshot") and writes the time, in UTC,
// into "info.xml" beside each.
struct SnapshotOrigin {
    enum class Tool { timeshift, snapper, other };

    Tool tool = Tool::other;
    // Timeshift's name or snapper's number of the snapshot; empty for another tool's.
    std::string id;
    std::optional<Date> taken;

    // The origin of the snapshot at `path`. snapper's record is looked for below `root` ("" on
    // the running system) where the root file system's snapshots are mounted ("/.snapshots");
    // it is read as untrusted input, and a record that cannot be read leaves the date absent.
    static SnapshotOrigin of(std::string_view path, const std::string& root = "");
    // The same told by the path alone, without reading anything: snapper's snapshots undated.
    static SnapshotOrigin named(std::string_view path);
    // The Timeshift or snapper snapshot that a name given by a user stands for: Timeshift's
    // name ("2026-12-14_10-00-01"), snapper's number ("42") or the path as the btrfs listing
    // gives it; absent for a name of any other shape.
    static std::optional<SnapshotOrigin> fromName(std::string_view name);

    // The tool's name ("Timeshift", "snapper"); empty for another tool.
    std::string toolName() const;
    // One clause for the user: which tool keeps the snapshot and how to delete it there.
    std::string removal() const;

    friend bool operator==(const SnapshotOrigin&, const SnapshotOrigin&) = default;
};

} // namespace orvane

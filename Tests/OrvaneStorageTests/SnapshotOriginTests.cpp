#include "OrvaneStorage/Volumes/SnapshotOrigin.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using Tool = SnapshotOrigin::Tool;

TEST(SnapshotOrigin, TheToolIsToldByWhereItKeepsItsSnapshots) {
    struct Case {
        const char* path;
        Tool tool;
        const char* id;
        bool dated;
    };
    const Case cases[] = {
        {"timeshift-btrfs/snapshots/2026-12-04_12-00-00/@", Tool::timeshift, "2026-12-04_12-00-00",
         true},
        {"@/timeshift-btrfs/snapshots/2026-12-04_12-00-00/@home", Tool::timeshift,
         "2026-12-04_12-00-00", true},
        // A name that names no moment is Timeshift's all the same, undated.
        {"timeshift-btrfs/snapshots/2026-02-31_12-00-00/@", Tool::timeshift, "2026-02-31_12-00-00",
         false},
        {"timeshift-btrfs/snapshots/latest/@", Tool::other, "", false},
        {"@/.snapshots/42/snapshot", Tool::snapper, "42", false},
        {"@home/.snapshots/3/snapshot", Tool::snapper, "3", false},
        {".snapshots/x1/snapshot", Tool::other, "", false},
        {".snapshots/42", Tool::other, "", false},
        {"data-snap", Tool::other, "", false},
    };
    for (const auto& c : cases) {
        const SnapshotOrigin origin = SnapshotOrigin::named(c.path);
        EXPECT_EQ(origin.tool, c.tool) << c.path;
        EXPECT_EQ(origin.id, c.id) << c.path;
        EXPECT_EQ(origin.taken.has_value(), c.dated) << c.path;
    }
}

} // namespace
} // namespace orvane

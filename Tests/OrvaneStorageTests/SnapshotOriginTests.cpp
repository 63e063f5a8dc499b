/*
 * Checks how a snapshot's path or a name typed by a user is read as the work of Timeshift, Snapper
 * or neither. The two readers differ in how they answer a miss: `named` still returns an origin,
 * with the tool `other` and an empty id, while `fromName` returns no value. `fromName` also takes
 * a bare id, a timestamp or a number, with no path around it. Both tests run a table of cases and
 * print the input beside a failure.
 */
#include "OrvaneStorage/Volumes/SnapshotOrigin.hpp"

#include <gtest/gtest.h>
#include <optional>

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

TEST(SnapshotOrigin, AUsersNameIsTimeshiftsSnappersOrAListedPath) {
    struct Case {
        const char* name;
        std::optional<Tool> tool;
        const char* id;
    };
    const Case cases[] = {
        {"2026-12-14_10-00-01", Tool::timeshift, "2026-12-14_10-00-01"},
        {"timeshift-btrfs/snapshots/2026-12-14_10-00-01/@", Tool::timeshift, "2026-12-14_10-00-01"},
        {"42", Tool::snapper, "42"},
        {"999999999", Tool::snapper, "999999999"},
        {"@home/.snapshots/3/snapshot", Tool::snapper, "3"},
        {"1234567890", std::nullopt, ""},
        {"2026-12-14_10-00-1", std::nullopt, ""},
        {"2026-12-14T10-00-01", std::nullopt, ""},
        {"data-snap", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto origin = SnapshotOrigin::fromName(c.name);
        // This must be an ASSERT: a mismatch ends the test here, before `*c.tool` below could read
        // an empty optional.
        ASSERT_EQ(origin.has_value(), c.tool.has_value()) << c.name;
        if (origin) {
            EXPECT_EQ(origin->tool, *c.tool) << c.name;
            EXPECT_EQ(origin->id, c.id) << c.name;
        }
    }
    // The table has no column for the date, so one bare timestamp is checked here. The dereference
    // relies on the loop, which has already asserted that this same name gives a value.
    EXPECT_TRUE(SnapshotOrigin::fromName("2026-12-14_10-00-01")->taken.has_value());
}

} // namespace
} // namespace orvane

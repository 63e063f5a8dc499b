/*
 * Checks how mount and swap tables are read from fixed texts, without touching the system's own.
 * Mount lines become entries with a point, a type and a source, and from these the mount that
 * holds a given path is picked. Swap lines are reduced to the absolute paths of swap files.
 */
#include "Platform/MountTable.hpp"
#include "Platform/SwapTable.hpp"

#include <gtest/gtest.h>

namespace orvane::platform {
namespace {

// The lines carry one, two or no optional fields before the lone hyphen, so the type has no fixed
// column and must be found behind the hyphen. /home is mounted twice, to show which entry wins.
const char* const mountinfo = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                              "23 22 0:5 / /home rw shared:2 master:1 - btrfs /dev/sda2 rw\n"
                              "40 22 7:0 / /media/My\\040Disk rw - xfs /dev/loop0 rw\n"
                              "41 23 0:6 / /home rw - tmpfs tmpfs rw\n"
                              "short line\n";

TEST(MountTable, MountsCarryTheirTypeAndSource) {
    const auto mounts = MountTable::mounts(mountinfo);
    ASSERT_EQ(mounts.size(), 4u);
    EXPECT_EQ(mounts[1].mountPoint, "/home");
    EXPECT_EQ(mounts[1].fileSystem, "btrfs"); // after the optional fields
    EXPECT_EQ(mounts[1].source, "/dev/sda2");
    EXPECT_EQ(mounts[2].mountPoint, "/media/My Disk");
    EXPECT_EQ(mounts[2].fileSystem, "xfs");
}

TEST(MountTable, ThePathIsHeldByTheLastLongestMountAboveIt) {
    const auto mounts = MountTable::mounts(mountinfo);
    // The longest mount point above the path wins, and among equals the later line. /homework
    // falls to the root because /home matches whole path components only, not a mere text prefix.
    const std::pair<const char*, const char*> cases[] = {
        {"/", "ext4"},
        {"/etc/passwd", "ext4"},
        {"/home", "tmpfs"}, // mounted over the btrfs one
        {"/home/user/file", "tmpfs"},
        {"/homework", "ext4"},
        {"/media/My Disk/a", "xfs"},
    };
    for (const auto& [path, type] : cases) {
        const auto mount = MountTable::holding(mounts, path);
        ASSERT_TRUE(mount) << path;
        EXPECT_EQ(mount->fileSystem, type) << path;
    }
    EXPECT_EQ(MountTable::holding({}, "/x"), std::nullopt);
}

TEST(SwapTable, ListsSwapFilesButNotPartitions) {
    // The columns are split at runs of tabs and blanks, and \040 stands for a blank within a name.
    // The heading, the partition and the path that is not absolute are left out.
    const auto files = SwapTable::swapFiles("Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
                                            "/swapfile                               file\t\t"
                                            "2097148\t\t0\t\t-2\n"
                                            "/dev/dm-1                               partition\t"
                                            "1000\t\t0\t\t-3\n"
                                            "/var/my\\040swap file 10 0 -4\n"
                                            "relative file 1 0 -5\n");
    EXPECT_EQ(files, (std::vector<std::string>{"/swapfile", "/var/my swap"}));
    EXPECT_TRUE(SwapTable::swapFiles("Filename Type Size Used Priority\n").empty());
    EXPECT_TRUE(SwapTable::swapFiles("").empty());
}

} // namespace
} // namespace orvane::platform

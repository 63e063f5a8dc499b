// The Clean up rows of the trash folders on real loop-mounted volumes, built by the real model
// over the real storage side while the rules decide: one "Trash" row per trash folder of the
// user's, with what emptying it costs, never ticked; none for any other folder of a volume.

#include "DesktopHomeRows.hpp"
#include "Support/TestVolume.hpp"
#include "Support/VolumeTrashes.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace orvane {
namespace {

using testing::TestVolume;
namespace VolumeTrashes = testing::VolumeTrashes;

class CleanupVolumeTrashRows : public testing::DesktopHomeRowsTest {
protected:
    void SetUp() override {
        std::string why;
        stick = TestVolume::make(TestVolume::Kind::ext4, why);
        disk = stick ? TestVolume::make(TestVolume::Kind::ext4, why) : nullptr;
        if (!stick || !disk) {
            GTEST_SKIP() << why;
        }
        const uid_t me = ::getuid();
        const uid_t someoneElse = me == 4242 ? 4343 : 4242;
        // On the stick the user's own trash and another user's; on the disk the user's in a
        // shared trash with the sticky bit, and a folder of the trash's name deeper inside,
        // which is no trash of the volume.
        VolumeTrashes::make(*stick / VolumeTrashes::ownName(me), me);
        VolumeTrashes::make(*stick / VolumeTrashes::ownName(someoneElse), someoneElse);
        VolumeTrashes::makeShared(disk->mountPoint(), 01777);
        VolumeTrashes::make(*disk / (".Trash/" + std::to_string(me)), me);
        VolumeTrashes::make(*disk / ("Backup/" + VolumeTrashes::ownName(me)), me);
        desktop.settled();
    }

    std::unique_ptr<TestVolume> stick;
    std::unique_ptr<TestVolume> disk;
};

TEST_F(CleanupVolumeTrashRows, EachOfTheUsersVolumeTrashesIsARowOfItsOwn) {
    const auto shown = rows();
    const std::string own = *stick / (VolumeTrashes::ownName(::getuid()) + "/files");
    const std::string shared = *disk / (".Trash/" + std::to_string(::getuid()) + "/files");
    for (const std::string& path : {own, shared}) {
        const auto row = shown.find(path);
        ASSERT_NE(row, shown.end()) << path << " has no row";
        EXPECT_EQ(row->second.title, "Trash") << path;
        EXPECT_EQ(row->second.consequence,
                  "If removed: Already discarded by you, emptying it cannot be undone.")
            << path;
        EXPECT_EQ(row->second.guard,
                  "On another volume than Kestrin's quarantine: it cannot be moved there to be "
                  "put back, only emptied for good, so it is never pre-selected.")
            << path;
        EXPECT_FALSE(row->second.ticked) << path;
    }
    for (const auto& [path, row] : shown) {
        if (path != own && path != shared) {
            EXPECT_FALSE(PathUtil::isSameOrInside(path, stick->mountPoint())) << path;
            EXPECT_FALSE(PathUtil::isSameOrInside(path, disk->mountPoint())) << path;
        }
    }
    const auto sizeOf = [this](const std::string& path) {
        for (const CleanupProposal& proposal : model().cleanup().proposals()) {
            if (proposal.path == path) {
                return proposal.size.allocated;
            }
        }
        return std::int64_t{-1};
    };
    EXPECT_GE(sizeOf(own), std::int64_t(VolumeTrashes::discardedBytes));
    EXPECT_GE(sizeOf(shared), std::int64_t(VolumeTrashes::discardedBytes));
}

} // namespace
} // namespace orvane

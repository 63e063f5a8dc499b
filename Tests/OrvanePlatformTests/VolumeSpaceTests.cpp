#include "Platform/VolumeSpace.hpp"
#include "Support/TestVolume.hpp"

#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>

namespace orvane::platform {
namespace {

using testing::TestVolume;

struct statvfs figures(unsigned long frsize, fsblkcnt_t blocks, fsblkcnt_t free,
                       fsblkcnt_t available) {
    struct statvfs status {};
    status.f_frsize = frsize;
    status.f_bsize = 1'048'576; // only the preferred I/O size: never the unit
    status.f_blocks = blocks;
    status.f_bfree = free;
    status.f_bavail = available;
    return status;
}

TEST(VolumeSpace, UsedSpaceIsWhatFilesHoldAsDfCountsIt) {
    constexpr auto top = std::numeric_limits<std::int64_t>::max();
    const struct {
        struct statvfs status;
        VolumeSpace space;
        std::int64_t used;
    } cases[] = {
        // ext4 with its default 5 % reserve: used = blocks − free blocks.
        {figures(4096, 1000, 300, 250), {4'096'000, 1'024'000, 204'800}, 2'867'200},
        // No reserve (btrfs, xfs): used = total − available.
        {figures(4096, 1000, 300, 300), {4'096'000, 1'228'800, 0}, 2'867'200},
        // Free fewer than available (a file system that counts them apart) reserves nothing.
        {figures(512, 100, 10, 20), {51'200, 10'240, 0}, 40'960},
        // A full volume where only the reserve is left.
        {figures(4096, 1000, 50, 0), {4'096'000, 0, 204'800}, 3'891'200},
        // Block counts beyond the signed range saturate rather than wrap.
        {figures(4096, std::numeric_limits<fsblkcnt_t>::max(), 0, 0), {top, 0, 0}, top},
    };
    for (const auto& c : cases) {
        const VolumeSpace space = VolumeSpace::of(c.status);
        EXPECT_EQ(space.total, c.space.total);
        EXPECT_EQ(space.available, c.space.available);
        EXPECT_EQ(space.reserved, c.space.reserved);
        EXPECT_EQ(space.used(), c.used) << c.status.f_blocks << " blocks";
    }
}

TEST(VolumeSpace, UsedSpaceNeverGoesBelowZeroNorWraps) {
    constexpr auto top = std::numeric_limits<std::int64_t>::max();
    const struct {
        std::int64_t total, available, reserved, used;
    } cases[] = {
        {100, 20, 5, 75},  {100, 20, 0, 80},  {100, 200, 0, 0}, {100, 60, 50, 0},
        {100, 20, -5, 80}, {top, -1, 0, top}, {-5, 0, 0, 0},    {0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(usedSpace(c.total, c.available, c.reserved), c.used)
            << c.total << " − " << c.available << " − " << c.reserved;
    }
}

// df's own figure of used bytes for `path`.
std::int64_t dfUsed(const std::string& path) {
    const std::string command = "df --output=used -B1 '" + path + "' | tail -n 1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) {
        return -1;
    }
    char line[64] = {};
    if (std::fgets(line, sizeof line, pipe.get()) == nullptr) {
        return -1;
    }
    return std::stoll(line);
}

// A real ext4 volume keeps 5 % back for the administrator: the figures match df's.
TEST(VolumeSpace, ARealExt4VolumeCountsItsReserveApart) {
    std::string why;
    const auto volume = TestVolume::make(TestVolume::Kind::ext4, why);
    if (!volume) {
        GTEST_SKIP() << why;
    }
    ASSERT_EQ(TestVolume::run({"dd", "if=/dev/zero", "of=" + (*volume / "data"), "bs=1M",
                               "count=20", "status=none"}),
              0);
    ASSERT_EQ(TestVolume::run({"sync"}), 0);
    struct statvfs status {};
    ASSERT_EQ(::statvfs(volume->mountPoint().c_str(), &status), 0);
    const VolumeSpace space = VolumeSpace::of(status);
    EXPECT_GT(space.reserved, space.total / 25) << "ext4 reserves 5 % unless told otherwise";
    EXPECT_LT(space.reserved, space.total / 10) << "5 % of the blocks, metadata included";
    EXPECT_GE(space.used(), 20 * 1'048'576);
    EXPECT_EQ(space.used(), dfUsed(volume->mountPoint()));
    EXPECT_EQ(space.used() + space.available + space.reserved, space.total);
}

} // namespace
} // namespace orvane::platform

/*
 * Checks how the disk sampler turns mount tables, sysfs entries and disk counters into volumes and
 * transfer rates. The first tests build a small fake machine in a folder and hand its root to the
 * sampler, so that the results can be worked out by hand. Rates and the cached volume list depend
 * on earlier calls to the same sampler, so the order and the dates of the `sample` calls matter.
 * The last two tests read the real system, where just relations and lower bounds can be checked.
 */
#include "FixtureTree.hpp"
#include "OrvaneMetrics/Samplers/DiskSampler.hpp"
#include "Support/TestVolume.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/statvfs.h>

namespace orvane {
namespace {

using testing::FixtureTree;

// The mounts point into the fixture itself, so statvfs measures the test's own volume.
void writeMachine(const FixtureTree& tree) {
    // Eight mounts, of which three are expected back: `/`, the USB stick and the zfs pool. The
    // others are proc, a read-only squashfs image on a loop device, a second mount of 254:1 at
    // `/`, a mount point with no folder in the fixture, and a network share. The kernel writes a
    // space in a path as `\040`, while the label link below uses `\x20`, so two different escapes
    // have to be decoded.
    tree.write("/proc/self/mountinfo", "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
                                       "27 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"
                                       "28 27 8:17 / /media/usb\\040stick rw - vfat /dev/sdb1 rw\n"
                                       "29 27 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
                                       "30 27 254:1 / / rw - ext4 /dev/vda1 rw\n"
                                       "31 27 8:33 / /gone rw - ext4 /dev/sdc1 rw\n"
                                       "32 27 0:50 / /tank rw - zfs tank/data rw\n"
                                       "33 27 0:51 / /mnt/share rw - nfs4 server:/share rw\n")
        .makeFolder("/tank")
        .makeFolder("/mnt/share")
        .makeFolder("/media/usb stick")
        .makeFolder("/snap/core/1")
        .write("/sys/dev/block/254:1/partition", "1\n")
        .write("/sys/dev/block/254:0/removable", "0\n")
        .write("/sys/dev/block/8:17/partition", "1\n")
        .write("/sys/dev/block/8:16/removable", "1\n")
        .link("/dev/disk/by-label/My\\x20Stick", "../../sdb1")
        .write("/proc/diskstats", "   7  0 loop0 1 0 100 0 1 0 100 0 0 0 0\n"
                                  " 254  0 vda 10 0 1000 0 20 0 2000 0 0 0 0\n"
                                  " 254  1 vda1 10 0 1000 0 20 0 2000 0 0 0 0\n"
                                  "   8 16 sdb 1 0 10 0 2 0 20 0 0 0 0\n")
        .makeFolder("/sys/block/vda/device")
        .makeFolder("/sys/block/sdb/device")
        .makeFolder("/sys/block/loop0");
    // A partition's "../removable" is its disk's.
    std::filesystem::rename(tree.root() + "/sys/dev/block/254:1",
                            tree.root() + "/sys/dev/block/254:0/vda1");
    // The rename has to come first, since the link takes over the name the folder gave up. Going
    // up one level from the link's target now reaches 254:0, where `removable` is.
    tree.link("/sys/dev/block/254:1", "254:0/vda1");
    std::filesystem::rename(tree.root() + "/sys/dev/block/8:17",
                            tree.root() + "/sys/dev/block/8:16/sdb1");
    tree.link("/sys/dev/block/8:17", "8:16/sdb1");
}

TEST(DiskSampler, VolumesOnBlockDevices) {
    FixtureTree tree;
    writeMachine(tree);
    const auto volumes = DiskSampler::volumes(tree.root());
    ASSERT_EQ(volumes.size(), 3u);
    EXPECT_EQ(volumes[2].mountPoint, "/tank");
    // The pool's device number, 0:50, belongs to no block device, and neither does the share's
    // 0:51; the pool is listed all the same.
    EXPECT_EQ(volumes[2].fileSystem, "zfs");
    EXPECT_EQ(volumes[0].mountPoint, "/");
    EXPECT_TRUE(volumes[0].isRoot);
    EXPECT_TRUE(volumes[0].isInternal);
    EXPECT_FALSE(volumes[0].isRemovable);
    EXPECT_EQ(volumes[0].fileSystem, "ext4");
    EXPECT_GT(volumes[0].totalBytes, 0u);
    // No space is counted as purgeable, so the two figures for available space agree.
    EXPECT_EQ(volumes[0].availableForImportantBytes, volumes[0].availableBytes);
    EXPECT_EQ(volumes[0].purgeableEstimateBytes, 0u);
    EXPECT_EQ(volumes[1].mountPoint, "/media/usb stick");
    // The name comes from the label link whose target is sdb1, not from the last part of the mount
    // point.
    EXPECT_EQ(volumes[1].name, "My Stick");
    EXPECT_TRUE(volumes[1].isRemovable);
    EXPECT_FALSE(volumes[1].isInternal);
    EXPECT_FALSE(volumes[1].isRoot);
}

TEST(DiskSampler, RatesNeedTwoSamplesAndCountersThatDidNotGoBack) {
    FixtureTree tree;
    writeMachine(tree);
    DiskSampler sampler(tree.root());
    // Whole disks are summed, vda and sdb. Adding vda1 would count the same transfers twice, and
    // loop0 is left out too. The counters are in sectors of 512 bytes.
    const auto first = sampler.sample(Date(0));
    EXPECT_EQ(first.totalReadBytes, (1000u + 10) * 512);
    EXPECT_EQ(first.totalWrittenBytes, (2000u + 20) * 512);
    EXPECT_EQ(first.readBytesPerSec.status, MetricStatus::unavailable("Needs two samples"));
    EXPECT_FALSE(first.readBytesPerSec.value);

    tree.write("/proc/diskstats", " 254  0 vda 10 0 1100 0 20 0 2200 0 0 0 0\n"
                                  "   8 16 sdb 1 0 10 0 2 0 20 0 0 0 0\n");
    // Just vda has moved, by 100 sectors read and 200 written in 2 s, which gives 25'600 and
    // 51'200 bytes per second.
    const auto second = sampler.sample(Date(2));
    EXPECT_EQ(second.readBytesPerSec.value, 100 * 512 / 2);
    EXPECT_EQ(second.writeBytesPerSec.value, 200 * 512 / 2);
    EXPECT_EQ(second.readBytesPerSec.status, MetricStatus::ok());
    EXPECT_EQ(second.readBytesPerSec.sampledAt, Date(2));

    // A drive removed: the sums go down, both rates need two samples and the sums are the base.
    tree.write("/proc/diskstats", " 254  0 vda 10 0 1105 0 20 0 2210 0 0 0 0\n");
    // Vda itself went forward by 5 and 10 sectors, but without sdb the sums fall from 1110 to 1105
    // and from 2220 to 2210. Subtracting these unsigned counters would wrap round to a huge rate.
    const auto removed = sampler.sample(Date(4));
    EXPECT_EQ(removed.readBytesPerSec.status, MetricStatus::unavailable("Needs two samples"));
    EXPECT_EQ(removed.writeBytesPerSec.status, MetricStatus::unavailable("Needs two samples"));
    tree.write("/proc/diskstats", " 254  0 vda 10 0 1205 0 20 0 2210 0 0 0 0\n");
    // Measured from the sample at 4 and not from the one at 2: 100 sectors in one second.
    EXPECT_EQ(sampler.sample(Date(5)).readBytesPerSec.value, 100 * 512);

    // Absent statistics are reported with a reason of their own, so they can be told apart from a
    // first sample.
    tree.remove("/proc/diskstats");
    const auto none = sampler.sample(Date(6));
    EXPECT_EQ(none.readBytesPerSec.status,
              MetricStatus::unavailable("No block storage statistics in the IORegistry"));
    EXPECT_EQ(none.totalReadBytes, 0u);
}

TEST(DiskSampler, VolumeListIsReusedForFifteenSeconds) {
    FixtureTree tree;
    writeMachine(tree);
    DiskSampler sampler(tree.root());
    EXPECT_EQ(sampler.sample(Date(0)).volumes.size(), 3u);
    tree.write("/proc/self/mountinfo", "27 1 254:1 / / rw - ext4 /dev/vda1 rw\n");
    // The mount table already holds a single entry, but at an age of exactly 15 s the old list is
    // still used; it is read again just after that.
    EXPECT_EQ(sampler.sample(Date(15)).volumes.size(), 3u);
    EXPECT_EQ(sampler.sample(Date(15.1)).volumes.size(), 1u);
}

// A real ext4 volume: used space leaves the administrator's reserve out, as df counts it.
TEST(DiskSampler, UsedSpaceOfARealVolumeLeavesTheReserveOut) {
    std::string why;
    // Where no such volume can be made, `why` holds the reason and the test is skipped rather than
    // failed.
    const auto volume = testing::TestVolume::make(testing::TestVolume::Kind::ext4, why);
    if (!volume) {
        GTEST_SKIP() << why;
    }
    const auto volumes = DiskSampler::volumes("/");
    const auto found =
        std::find_if(volumes.begin(), volumes.end(), [&volume](const VolumeInfo& candidate) {
            return candidate.mountPoint == volume->mountPoint();
        });
    ASSERT_NE(found, volumes.end());
    struct statvfs status {};
    ASSERT_EQ(::statvfs(volume->mountPoint().c_str(), &status), 0);
    // The block counts of statvfs are in units of `f_frsize`, which may differ from `f_bsize`.
    const auto unit = static_cast<std::uint64_t>(status.f_frsize);
    // `f_bfree` includes the reserve and `f_bavail` does not. With 1000 blocks, 200 free and 150
    // available, 800 are used and 50 reserved; counting from `f_bavail` would wrongly give 850
    // used.
    EXPECT_EQ(found->usedBytes(), (status.f_blocks - status.f_bfree) * unit);
    EXPECT_EQ(found->reservedBytes, (status.f_bfree - status.f_bavail) * unit);
    // With no reserve the two ways of counting would agree and the test would show nothing.
    EXPECT_GT(found->reservedBytes, 0u);
}

// Needs a machine whose root volume is listed and whose disks have been read from since boot.
TEST(DiskSampler, ThisMachine) {
    DiskSampler sampler;
    const auto snapshot = sampler.sample(Date::now());
    ASSERT_TRUE(snapshot.root());
    EXPECT_GT(snapshot.root()->totalBytes, 0u);
    EXPECT_GT(snapshot.totalReadBytes, 0u);
}

} // namespace
} // namespace orvane

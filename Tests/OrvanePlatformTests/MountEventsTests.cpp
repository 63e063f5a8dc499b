/*
 * Checks that mounting and unmounting a volume inside a watched tree is reported as an event on
 * the mount point, and that volumes elsewhere are not. The event source is started first, hands
 * its batches to a collector, and is flushed before the collector is asked. The parsing of the
 * mount table is checked on a fixed text and on this process's own table. Tests that need a real
 * volume are skipped where none can be made.
 */
#include "Platform/FileEvent.hpp"
#include "Platform/InotifyEventSource.hpp"
#include "Platform/MountTable.hpp"
#include "Support/TestVolume.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>

namespace orvane::platform {
namespace {

using testing::TestVolume;

TEST(MountTable, MountPointsOfAMountinfoText) {
    const auto points =
        MountTable::mountPoints("22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                "23 22 0:5 / /dev rw,nosuid shared:2 - devtmpfs udev rw\n"
                                "40 22 7:0 / /media/My\\040Disk rw - btrfs /dev/loop0 rw\n"
                                "41 22 7:1 / /mnt/back\\134slash rw - xfs /dev/loop1 rw\n"
                                "short line\n"
                                "\n");
    // Octal escapes are decoded, and the line with too few fields and the empty one are passed
    // over.
    const std::set<std::string> expected = {"/", "/dev", "/media/My Disk", "/mnt/back\\slash"};
    EXPECT_EQ(points, expected);
}

TEST(MountTable, ThisProcessHasARoot) {
    const FileDescriptor fd(::open(MountTable::path, O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    const auto points = MountTable::read(fd.get());
    ASSERT_TRUE(points);
    EXPECT_TRUE(points->contains("/"));
}

class Events {
public:
    // The returned function keeps a pointer to this object, so the collector has to outlive the
    // source; the tests declare it first, and it is thus destroyed last.
    FileEventSource::Deliver deliver() {
        return [this](std::vector<FileEvent> batch) {
            std::lock_guard guard(lock_);
            events_.insert(events_.end(), batch.begin(), batch.end());
        };
    }
    bool has(const std::string& path, std::uint32_t flags) {
        std::lock_guard guard(lock_);
        return std::any_of(events_.begin(), events_.end(), [&](const FileEvent& event) {
            // The flags have to match exactly, not just contain the one asked for; 0 asks for an
            // event without flags.
            return event.path == path && event.flags == flags;
        });
    }

private:
    // Guards the events, so that batches may arrive on another thread than the one asking.
    std::mutex lock_;
    std::vector<FileEvent> events_;
};

TEST(MountEvents, VolumesMountedAndUnmountedInsideAWatchedTree) {
    const testing::TemporaryFolder tree;
    tree.makeFolder("a/point");
    // Mount tables name resolved paths, so a link in the temporary folder's path would keep the
    // expected names from matching.
    const std::string root = std::filesystem::canonical(tree.path()).string();
    const std::string point = root + "/a/point";

    Events events;
    InotifyEventSource source;
    // Started before the volume is made, as sinceNow leaves out what happened earlier.
    source.start({root}, FileEventSource::sinceNow, 0, events.deliver());

    std::string why;
    auto volume = TestVolume::make(TestVolume::Kind::ext4, {"", point}, why);
    if (!volume) {
        GTEST_SKIP() << why;
    }
    source.flush();
    EXPECT_TRUE(events.has(point, FileEventFlags::mount));

    // Nothing inside the new volume is watched, as a scan does not enter it either.
    std::filesystem::create_directory(point + "/made");
    source.flush();
    // Making a folder there would otherwise show as a change of the point itself, with no flag
    // set.
    EXPECT_FALSE(events.has(point, 0));

    volume->unmount();
    source.flush();
    EXPECT_TRUE(events.has(point, FileEventFlags::unmount));
    source.stop();
}

TEST(MountEvents, VolumesOutsideTheWatchedTreesAreNotReported) {
    const testing::TemporaryFolder watched;
    const std::string root = std::filesystem::canonical(watched.path()).string();
    Events events;
    InotifyEventSource source;
    source.start({root}, FileEventSource::sinceNow, 0, events.deliver());
    std::string why;
    auto volume = TestVolume::make(TestVolume::Kind::ext4, why);
    if (!volume) {
        GTEST_SKIP() << why;
    }
    source.flush();
    EXPECT_FALSE(events.has(volume->mountPoint(), FileEventFlags::mount));
    source.stop();
}

} // namespace
} // namespace orvane::platform

/*
 * Runs InotifyEventSource on a real folder tree and checks which folders it reports, and with
 * which flags, as things are created, moved, deleted, mounted, refused a watch or lost. The source
 * delivers batches on its reader thread to a Collector, which keeps them under a lock. A typical
 * step changes the tree, calls flush to have pending events delivered, and compares take() with
 * the expected set. Since take() empties the store, each step sees only what arrived after the
 * last one.
 */
#include "Platform/InotifyEventSource.hpp"
#include "Platform/RandomUUID.hpp"
#include "Support/TemporaryFolder.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <regex>
#include <set>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <unistd.h>
#include <utility>

namespace orvane::platform {
namespace {

using Change = std::pair<std::string, std::uint32_t>;

// Receives the source's batches on its reader thread and lets the test wait for them.
class Collector {
public:
    // The callback keeps a pointer to this collector, which must therefore outlive the source. The
    // tests ensure it by making the source a local variable and the collector a member of the
    // fixture.
    FileEventSource::Deliver deliver() {
        return [this](std::vector<FileEvent> batch) {
            std::unique_lock guard(lock_);
            // Counted before the wait, so that waitUntilHeld can see a delivery that is still
            // blocked.
            ++entered_;
            changed_.notify_all();
            // Waiting gives up the lock, so the test can still call release() while the reader
            // thread is stuck here. Without a hold it goes straight on.
            changed_.wait(guard, [&] { return !holding_; });
            for (auto& event : batch) {
                events_.push_back(std::move(event));
            }
            changed_.notify_all();
        };
    }

    // Every change delivered since the last call, as (path, flags), once each.
    std::set<Change> take() {
        std::lock_guard guard(lock_);
        std::set<Change> changes;
        for (const auto& event : events_) {
            changes.emplace(event.path, event.flags);
        }
        // The set drops identifiers, order and repeats, so the full events are kept for the check
        // of their order at the end.
        taken_.insert(taken_.end(), events_.begin(), events_.end());
        events_.clear();
        return changes;
    }
    // Needs no lock: taken_ is touched only here and in take(), both called on the test's thread,
    // never by the delivery.
    std::vector<FileEvent> allTaken() const { return taken_; }

    // Waits, without asserting on how long it takes, until `change` was delivered.
    bool waitFor(const Change& change) {
        // Looks only at events not yet taken and leaves them in place. The 30 seconds merely bound
        // a failing run.
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(30), [&] {
            return std::any_of(events_.begin(), events_.end(), [&](const FileEvent& event) {
                return event.path == change.first && event.flags == change.second;
            });
        });
    }

    // Makes the next delivery wait inside the source's thread until `release`.
    void hold() {
        std::lock_guard guard(lock_);
        holding_ = true;
    }
    bool waitUntilHeld() {
        std::unique_lock guard(lock_);
        // entered_ is never reset, so this returns at once if any earlier delivery took place.
        // Call hold() before the first change of a test.
        return changed_.wait_for(guard, std::chrono::seconds(30), [&] { return entered_ > 0; });
    }
    void release() {
        std::lock_guard guard(lock_);
        holding_ = false;
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<FileEvent> events_;
    std::vector<FileEvent> taken_;
    bool holding_ = false;
    int entered_ = 0;
};

void touch(const std::string& path) {
    std::ofstream(path) << "x";
}

class InotifyEventSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder.makeFolder("root/a/deep");
        folder.makeFolder("root/b");
    }
    std::string root() const { return folder / "root"; }

    testing::TemporaryFolder folder;
    Collector collector;
};

TEST(RandomUUID, IsAVersionFourUUIDFreshEachTime) {
    // The 4 that opens the third group is the version; 8, 9, A or B at the start of the fourth
    // marks the variant.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    const auto first = randomUUID();
    const auto second = InotifyEventSource().historyIdentifier();
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(std::regex_match(*first, form)) << *first;
    EXPECT_TRUE(std::regex_match(*second, form)) << *second;
    EXPECT_NE(*first, *second);
    // Each source has a history of its own, so two sources must not give the same identifier.
    EXPECT_NE(InotifyEventSource().historyIdentifier(), InotifyEventSource().historyIdentifier());
}

TEST_F(InotifyEventSourceTest, ReportsChangesForTheirFoldersThroughTheWholeTree) {
    InotifyEventSource source;
    source.start({root()}, FileEventSource::sinceNow, 0.05, collector.deliver());

    touch(root() + "/a/file");
    touch(root() + "/a/deep/file");
    source.flush();
    // A change to a file is reported as its folder with no flags, not as the file's own path.
    EXPECT_EQ(collector.take(), (std::set<Change>{{root() + "/a", 0}, {root() + "/a/deep", 0}}));

    // A new folder is reported with its subtree, and watched, however fast it fills. Whether
    // "sub" came before or after the watch on "new" decides only what is said about "new".
    std::filesystem::create_directories(root() + "/new/sub");
    source.flush();
    const auto created = collector.take();
    EXPECT_TRUE(created.contains({root(), 0}));
    EXPECT_TRUE(created.contains({root() + "/new", FileEventFlags::mustScanSubDirs}));
    // An exact comparison would depend on that race, so further entries are allowed as long as
    // they concern the root or the new folder.
    for (const auto& [path, flags] : created) {
        EXPECT_TRUE(path == root() || path.starts_with(root() + "/new")) << path;
    }
    touch(root() + "/new/sub/file");
    source.flush();
    EXPECT_EQ(collector.take(), (std::set<Change>{{root() + "/new/sub", 0}}));

    // A folder moved within the tree is watched under its new path.
    std::filesystem::rename(root() + "/a", root() + "/b/a2");
    source.flush();
    // Both parents changed, so both are reported. The moved folder itself needs a scan of its
    // subtree, as its contents arrived without events of their own.
    EXPECT_EQ(collector.take(),
              (std::set<Change>{{root(), 0},
                                {root() + "/b", 0},
                                {root() + "/b/a2", FileEventFlags::mustScanSubDirs}}));
    // An inotify watch follows the folder, not its path, so "deep" must be reported under the new
    // path although it was first watched as "a/deep".
    touch(root() + "/b/a2/deep/other");
    source.flush();
    EXPECT_EQ(collector.take(), (std::set<Change>{{root() + "/b/a2/deep", 0}}));

    // Moved out of the tree, it is no longer watched.
    std::filesystem::rename(root() + "/b/a2", folder / "outside");
    source.flush();
    EXPECT_EQ(collector.take(), (std::set<Change>{{root() + "/b", 0}}));
    // A watch left on the moved folder would still fire here and name a path that no longer
    // exists.
    touch(folder / "outside/deep/third");
    source.flush();
    EXPECT_TRUE(collector.take().empty());

    const auto all = collector.allTaken();
    ASSERT_FALSE(all.empty());
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(),
                               [](const auto& x, const auto& y) { return x.id < y.id; }));
    // The latest identifier is that of the last event delivered.
    EXPECT_EQ(source.latestEventID(), all.back().id);
}

// A tmpfs mounted at `path` for the life of the object, when the process may mount.
class TemporaryMount {
public:
    explicit TemporaryMount(std::string path) : path_(std::move(path)) {
        // Without the right to mount, this fails and leaves mounted_ false, which the tests check
        // before going on.
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~TemporaryMount() {
        // Unmounts only what this object mounted. MNT_DETACH works even while something still uses
        // the mount, and the object goes before the fixture's folder is removed.
        if (mounted_) {
            ::umount2(path_.c_str(), MNT_DETACH);
        }
    }
    // A copy would unmount the same path a second time.
    TemporaryMount(const TemporaryMount&) = delete;
    TemporaryMount& operator=(const TemporaryMount&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::string path_;
    bool mounted_ = false;
};

TEST_F(InotifyEventSourceTest, NothingInsideAnotherVolumeMountedUnderARootIsWatched) {
    // Mounted before the source starts, so the first walk of the tree meets the other volume.
    const TemporaryMount before(root() + "/b");
    if (!before.mounted()) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    std::filesystem::create_directories(root() + "/b/inner");
    InotifyEventSource source;
    source.start({root()}, FileEventSource::sinceNow, 0.05, collector.deliver());

    touch(root() + "/b/file");
    touch(root() + "/b/inner/file");
    touch(root() + "/a/file");
    source.flush();
    EXPECT_EQ(collector.take(), (std::set<Change>{{root() + "/a", 0}}));

    // Mounted while watching: the folder it covers is no longer watched either.
    const TemporaryMount later(root() + "/a/deep");
    ASSERT_TRUE(later.mounted());
    // inotify has no event for a new mount, so the test waits for the report itself instead of
    // relying on flush.
    ASSERT_TRUE(collector.waitFor({root() + "/a/deep", FileEventFlags::mount}));
    collector.take();
    touch(root() + "/a/deep/file");
    source.flush();
    EXPECT_TRUE(collector.take().empty());
}

TEST_F(InotifyEventSourceTest, DeliversWithinTheLatencyWithoutAFlush) {
    InotifyEventSource source;
    source.start({root()}, FileEventSource::sinceNow, 0.05, collector.deliver());
    touch(root() + "/b/file");
    // Shows that the source delivers without being asked. It does not measure the latency, as
    // waitFor allows far more than 0.05 seconds.
    EXPECT_TRUE(collector.waitFor({root() + "/b", 0}));
}

TEST_F(InotifyEventSourceTest, ARootDeletedOrMovedAwayIsReported) {
    folder.makeFolder("other");
    const std::string other = folder / "other";
    InotifyEventSource source;
    source.start({root(), other}, FileEventSource::sinceNow, 0.05, collector.deliver());

    std::filesystem::remove_all(root());
    std::filesystem::rename(other, folder / "moved");
    source.flush();
    const auto changes = collector.take();
    // Checked with contains because deleting the tree may also report the folders inside it.
    EXPECT_TRUE(changes.contains({root(), FileEventFlags::rootChanged}));
    EXPECT_TRUE(changes.contains({other, FileEventFlags::rootChanged}));

    touch(folder / "moved/file"); // no longer watched, and never under its old path
    source.flush();
    EXPECT_TRUE(collector.take().empty());
}

TEST_F(InotifyEventSourceTest, FoldersThatRefuseAWatchAreReportedAsDropped) {
    folder.makeFolder("root/locked/inner");
    const std::set<std::string> refused{root() + "/locked", root() + "/late"};
    // Refuses the chosen paths with ENOSPC, the kernel's error when a user's watch limit is
    // reached, and passes the others to the real call.
    InotifyEventSource source([&](int fd, const char* path, std::uint32_t mask) {
        if (refused.contains(path)) {
            errno = ENOSPC;
            return -1;
        }
        return ::inotify_add_watch(fd, path, mask);
    });
    const std::string missing = folder / "missing";
    source.start({root(), missing}, FileEventSource::sinceNow, 0.05, collector.deliver());
    source.flush();
    // The refusal is reported once, for "locked" and not for "inner" below it. A root that does
    // not exist is reported in the same way.
    EXPECT_EQ(collector.take(), (std::set<Change>{{root() + "/locked", FileEventFlags::userDropped},
                                                  {missing, FileEventFlags::userDropped}}));

    std::filesystem::create_directory(root() + "/late");
    touch(root() + "/locked/inner/file");
    source.flush();
    // Nothing appears for "locked/inner", since a refused folder leaves its subtree unwatched. The
    // new folder gets two entries: the refusal, and the scan that any new folder needs.
    EXPECT_EQ(collector.take(),
              (std::set<Change>{{root(), 0},
                                {root() + "/late", FileEventFlags::userDropped},
                                {root() + "/late", FileEventFlags::mustScanSubDirs}}));
}

TEST_F(InotifyEventSourceTest, AnOverflowingKernelQueueIsReportedAsDroppedByTheKernel) {
    std::size_t limit = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    // The limit stays 0 if it cannot be read. A very large one is skipped because the test makes
    // one file more than the limit.
    if (limit == 0 || limit > 200000) {
        GTEST_SKIP() << "the kernel's event queue limit is " << limit;
    }
    InotifyEventSource source;
    source.start({root()}, FileEventSource::sinceNow, 0, collector.deliver());
    // Must come before the first change, or that delivery could finish before the hold takes
    // effect.
    collector.hold();
    touch(root() + "/first");
    ASSERT_TRUE(collector.waitUntilHeld());
    // The reader is held inside the delivery, so the kernel's queue fills up.
    for (std::size_t i = 0; i <= limit; ++i) {
        const std::string path = root() + "/b/f" + std::to_string(i);
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    collector.release();
    source.flush();
    // Lost events could concern any folder, so the report names "/" and not the root. Events
    // queued before the overflow may arrive beside it.
    EXPECT_TRUE(collector.take().contains({"/", FileEventFlags::kernelDropped}));
}

TEST_F(InotifyEventSourceTest, NothingIsDeliveredAfterStop) {
    InotifyEventSource source;
    source.start({root()}, FileEventSource::sinceNow, 0.05, collector.deliver());
    // A source that is already running refuses a second start.
    EXPECT_THROW(source.start({root()}, 0, 0.05, collector.deliver()), std::logic_error);
    touch(root() + "/a/file");
    source.stop();
    touch(root() + "/b/file");
    // Neither a flush after stop nor a second stop may hang or fail.
    source.flush();
    source.stop();
    // Only "b" is checked: the change in "a" may or may not have been delivered before the stop.
    EXPECT_FALSE(collector.take().contains({root() + "/b", 0}));
    InotifyEventSource neverStarted;
    // Must return although no reader thread was ever started to answer it.
    neverStarted.flush();
}

} // namespace
} // namespace orvane::platform

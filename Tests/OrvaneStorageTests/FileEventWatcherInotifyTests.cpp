/*
 * Runs the watcher against real inotify events. The tests start it on a temporary root, change
 * files and folders there, and read the index for dirty marks, gaps and the saved position. A
 * mark's flag tells a folder alone (false) from its whole subtree (true). Where the index is
 * compared after a change, flush() comes between the two, since events arrive on their own time.
 */
#include "OrvaneStorage/Watcher/FileEventWatcher.hpp"
#include "Support/TemporaryFolder.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>

namespace orvane {
namespace {

// The watcher over the system's own event source and a real index, on a real tree.
class FileEventWatcherOnInotify : public ::testing::Test {
protected:
    void SetUp() override {
        data.makeFolder("data");
        tree.makeFolder("root/a");
        tree.makeFolder("root/b");
    }
    std::string root() const { return tree / "root"; }
    void touch(const std::string& path) const { std::ofstream(path) << "x"; }
    void clearMarks() const { index->db()->execute("DELETE FROM dirty"); }

    // Kept apart from the watched tree, so the index's own writes raise no events there. Members
    // are destroyed in reverse order: the watcher goes before the index, and both before the
    // folders are deleted.
    testing::TemporaryFolder data;
    testing::TemporaryFolder tree;
    std::shared_ptr<StorageIndex> index =
        std::make_shared<StorageIndex>(AppPaths(data.path() / "data"));
    std::unique_ptr<FileEventWatcher> watcher = std::make_unique<FileEventWatcher>(index);
};

TEST_F(FileEventWatcherOnInotify, ChangesBecomeDirtyMarks) {
    EXPECT_EQ(watcher->start({root()}, 0.05),
              (FileEventWatcher::StartInfo{false, false, "Watching from now"}));
    EXPECT_TRUE(watcher->isRunning());

    touch(root() + "/a/file");
    watcher->flush();
    EXPECT_EQ(index->dirtyPaths(), (std::vector<DirtyMark>{{root() + "/a", false}}));

    clearMarks();
    std::filesystem::create_directories(root() + "/b/new/sub");
    watcher->flush();
    // Looked up singly, not compared as a whole list: "sub" may be created before or after "new"
    // gets its own watch, so further marks can vary. The deep mark on "new" covers whatever was
    // missed inside it.
    const auto marks = index->dirtyPaths();
    EXPECT_NE(std::find(marks.begin(), marks.end(), DirtyMark{root() + "/b", false}), marks.end());
    EXPECT_NE(std::find(marks.begin(), marks.end(), DirtyMark{root() + "/b/new", true}),
              marks.end());

    clearMarks();
    // A move touches three places: the folder it left, the folder it entered, and the moved tree,
    // which is marked deep.
    std::filesystem::rename(root() + "/a", root() + "/b/new/sub/a");
    watcher->flush();
    EXPECT_EQ(index->dirtyPaths(), (std::vector<DirtyMark>{{root(), false},
                                                           {root() + "/b/new/sub", false},
                                                           {root() + "/b/new/sub/a", true}}));

    clearMarks();
    std::filesystem::remove_all(root());
    watcher->flush();
    const auto gaps = index->watchGaps(10);
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].reason, "A watched folder was moved, renamed or deleted: " + root());
    const auto afterRemoval = index->dirtyPaths();
    EXPECT_NE(std::find(afterRemoval.begin(), afterRemoval.end(), DirtyMark{root(), true}),
              afterRemoval.end());
}

TEST_F(FileEventWatcherOnInotify, TellsTheHandlerWithoutBeingFlushed) {
    std::mutex lock;
    std::condition_variable told;
    bool sawFolder = false;
    const std::string folder = root() + "/b";
    watcher->start({root()}, 0.05, [&](const std::vector<FSInvalidation>& batch) {
        std::lock_guard guard(lock);
        for (const auto& value : batch) {
            // Stays true once set, so a later batch without the folder cannot undo it.
            sawFolder = sawFolder || value == FSInvalidation::directory(folder);
        }
        told.notify_all();
    });
    // With no flush, only the latency can deliver the batch. It may arrive before the wait begins;
    // the predicate then returns at once.
    touch(folder + "/file");
    std::unique_lock guard(lock);
    EXPECT_TRUE(told.wait_for(guard, std::chrono::seconds(30), [&] { return sawFolder; }));
}

TEST_F(FileEventWatcherOnInotify, ARestartAfterASavedPositionRecordsAGap) {
    watcher->start({root()}, 0.05);
    watcher->stop();
    // Without a saved time the next start would count as a first one and record no gap.
    ASSERT_TRUE(index->meta("fsevents.last_seen"));

    // inotify keeps no history: a new run cannot replay the old one.
    const auto info = watcher->start({root()}, 0.05);
    EXPECT_EQ(info, (FileEventWatcher::StartInfo{false, true,
                                                 "The volume's event history was reset; folders "
                                                 "are marked for a full rescan"}));
    EXPECT_EQ(index->watchGaps(10).size(), 1u);
    EXPECT_EQ(index->dirtyPaths(), (std::vector<DirtyMark>{{root(), true}}));
}

TEST_F(FileEventWatcherOnInotify, DestroyingRightAfterChangesIsSafe) {
    watcher->start({root()}, 0);
    for (int i = 0; i < 200; ++i) {
        std::filesystem::create_directory(root() + "/a/d" + std::to_string(i));
        touch(root() + "/b/f" + std::to_string(i));
    }
    // No flush came before, so batches may still be pending here.
    watcher.reset();
    EXPECT_TRUE(index->meta("fsevents.last_seen"));
}

} // namespace
} // namespace orvane

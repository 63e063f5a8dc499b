#include "OrvaneStorage/Watcher/FileEventWatcher.hpp"
#include "RescanTestSupport.hpp"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::freshWalkRows;
using testing::indexedRows;
using testing::requestFor;
using testing::ScanFixture;
using testing::SwitchableRefusal;
using testing::TemporaryFolder;
using testing::walkedScanner;

namespace fs = std::filesystem;

constexpr std::int64_t minimum = 5000;
// Large enough that no test below reaches it, unless it wants to.
constexpr std::int64_t noFullRescan = 1000;

void buildTree(const ScanFixture& f) {
    f.tree.makeFolder("gone/inner");
    f.tree.makeFolder("keep");
    f.tree.makeFolder("sub/deep");
    f.tree.writeFile("gone/inner/file", 6000);
    f.tree.writeFile("keep/file.bin", 6000);
    f.tree.writeFile("sub/deep/file", 6000);
}

// Counts the polls and answers true from poll `from` on.
std::function<bool()> cancelledFromPoll(int from) {
    auto polls = std::make_shared<std::atomic<int>>(0);
    return [polls, from] { return ++*polls >= from; };
}

std::vector<std::string> markPaths(const StorageIndex& index) {
    std::vector<std::string> paths;
    for (const DirtyMark& mark : index.dirtyPaths()) {
        paths.push_back(mark.path);
    }
    return paths;
}

TEST(StorageReconcile, WithoutMarksNothingIsTouched) {
    ScanFixture f;
    buildTree(f);
    const StorageScanner scanner = walkedScanner(f, minimum);
    f.tree.writeFile("keep/new.bin", 6000);
    const std::vector<std::string> before = indexedRows(f.db());

    EXPECT_EQ(scanner.reconcile(minimum, 0), ReconcileResult{});
    EXPECT_EQ(indexedRows(f.db()), before);
}

TEST(StorageReconcile, EachMarkIsSettledByTheSmallestStepThatCoversIt) {
    ScanFixture f;
    buildTree(f);
    const StorageScanner scanner = walkedScanner(f, minimum);

    fs::remove_all(f.at("gone"));
    f.tree.writeFile("keep/new.bin", 6000);
    f.tree.makeFolder("new/deeper");
    f.tree.writeFile("new/deeper/f", 6000);
    f.tree.writeFile("sub/deep/added", 6000);
    const std::vector<DirtyMark> marks = {
        {f.at("gone"), true},           // vanished: its subtree goes
        {f.at("gone/inner"), false},    // covered by the mark above
        {f.at("keep"), false},          // one folder rescanned
        {f.at("keep/file.bin"), false}, // a file: nothing to rescan
        {f.at("new/deeper"), false},    // not indexed yet: its nearest indexed folder
        {f.at("sub"), true},            // walked again
        {f.at("sub/deep"), true},       // covered by "sub"
        {"/elsewhere/outside", false},  // under no recorded root
    };
    f.index->markDirty(marks, Date(1));

    const ReconcileResult result = scanner.reconcile(minimum, noFullRescan);

    EXPECT_EQ(result, (ReconcileResult{2, 2, 2, 0}));
    EXPECT_TRUE(f.index->dirtyPaths().empty());
    EXPECT_FALSE(f.row("gone"));
    EXPECT_TRUE(f.row("new/deeper/f"));
    EXPECT_TRUE(f.row("sub/deep/added"));
    EXPECT_EQ(indexedRows(f.db()), freshWalkRows(f, minimum));
}

// A folder deleted with a subfolder inside, marked on both as the watcher may mark them: no
// mark speaks of a folder that could not be read, since neither is there any more.
TEST(StorageReconcile, AFolderDeletedWithItsSubfolderIsNoUnreadableFolder) {
    for (const bool outerRecursive : {false, true}) {
        for (const bool innerRecursive : {false, true}) {
            SCOPED_TRACE(std::string(outerRecursive ? "recursive" : "folder") + " mark, then " +
                         (innerRecursive ? "recursive" : "folder") + " mark");
            ScanFixture f;
            buildTree(f);
            const StorageScanner scanner = walkedScanner(f, minimum);
            fs::remove_all(f.at("gone"));
            f.index->markDirty(std::vector<DirtyMark>{{f.at("gone"), outerRecursive},
                                                      {f.at("gone/inner"), innerRecursive}},
                               Date(1));

            const ReconcileResult result = scanner.reconcile(minimum, noFullRescan);
            EXPECT_EQ(result.unreadable, 0);
            EXPECT_EQ(result.dropped, 0);
            EXPECT_TRUE(f.index->dirtyPaths().empty());
            EXPECT_EQ(indexedRows(f.db()), freshWalkRows(f, minimum));
        }
    }
}

// The same as the watcher marks a deletion: the folder above too, the vanished folders plain
// or as subtrees, handled mark by mark or by one walk of the roots.
TEST(StorageReconcile, AVanishedFolderIsDroppedInEveryWayItIsMarked) {
    struct Way {
        const char* name;
        std::vector<std::pair<const char*, bool>> marks;
        std::int64_t threshold;
    };
    const Way ways[] = {
        {"parent, folder, subfolder",
         {{"", false}, {"gone", false}, {"gone/inner", false}},
         noFullRescan},
        {"folder and subfolder as subtrees with the parent",
         {{"", false}, {"gone", true}, {"gone/inner", true}},
         noFullRescan},
        {"subfolder alone", {{"gone/inner", false}}, noFullRescan},
        {"subfolder alone as a subtree", {{"gone/inner", true}}, noFullRescan},
        {"subfolder and its file",
         {{"gone/inner", false}, {"gone/inner/file", false}},
         noFullRescan},
        {"everything by one walk", {{"gone", false}, {"gone/inner", true}}, 0},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ScanFixture f;
        buildTree(f);
        const StorageScanner scanner = walkedScanner(f, minimum);
        fs::remove_all(f.at("gone"));
        std::vector<DirtyMark> marks;
        for (const auto& [relative, recursive] : way.marks) {
            marks.push_back({f.at(relative), recursive});
        }
        f.index->markDirty(marks, Date(1));

        const ReconcileResult result = scanner.reconcile(minimum, way.threshold);
        EXPECT_EQ(result.unreadable, 0);
        EXPECT_TRUE(f.index->dirtyPaths().empty());
        EXPECT_EQ(indexedRows(f.db()), freshWalkRows(f, minimum));
    }
}

// The marks the watcher itself leaves for a folder removed with its files and subfolders,
// settled however they come: the folder leaves the index and is never called unreadable.
TEST(StorageReconcile, AFolderRemovedUnderTheWatcherIsDroppedAndNeverUnreadable) {
    for (const std::int64_t threshold : {noFullRescan, std::int64_t{0}}) {
        SCOPED_TRACE(threshold == 0 ? "one walk of the roots" : "mark by mark");
        ScanFixture f;
        buildTree(f);
        f.tree.writeFile("gone/small", 10);
        f.tree.writeFile("gone/inner/other", 6000);
        const StorageScanner scanner = walkedScanner(f, minimum);
        FileEventWatcher watcher(f.index);
        watcher.start({f.root}, 0.05);
        fs::remove_all(f.at("gone"));
        watcher.flush();
        ASSERT_FALSE(f.index->dirtyPaths().empty());

        const ReconcileResult result = scanner.reconcile(minimum, threshold);
        watcher.stop();
        EXPECT_EQ(result.unreadable, 0);
        EXPECT_FALSE(f.row("gone"));
        EXPECT_EQ(indexedRows(f.db()), freshWalkRows(f, minimum));
    }
}

// A subtree walked again without any change writes no row of it, yet was read and settled:
// its mark goes and nothing is reported unreadable, mark by mark or in one walk of the roots.
TEST(StorageReconcile, AnUnchangedSubtreeWalkedAgainIsSettled) {
    for (const std::int64_t threshold : {noFullRescan, std::int64_t{0}}) {
        SCOPED_TRACE(threshold == 0 ? "one walk of the roots" : "mark by mark");
        ScanFixture f;
        buildTree(f);
        const StorageScanner scanner = walkedScanner(f, minimum);
        f.index->markDirty(std::vector<DirtyMark>{{f.at("keep"), true}, {f.at("sub"), true}},
                           Date(1));

        EXPECT_EQ(scanner.reconcile(minimum, threshold),
                  (ReconcileResult{0, threshold == 0 ? 1 : 2, 0, 0}));
        EXPECT_TRUE(f.index->dirtyPaths().empty());
        EXPECT_EQ(indexedRows(f.db()), freshWalkRows(f, minimum));
    }
}

TEST(StorageReconcile, MoreMarksThanTheThresholdWalkEveryRelatedRootOnce) {
    ScanFixture f;
    buildTree(f);
    TemporaryFolder second;
    TemporaryFolder untouched;
    const std::string secondRoot = fs::canonical(second.path()).string();
    const std::string untouchedRoot = fs::canonical(untouched.path()).string();
    second.makeFolder("x");
    untouched.makeFolder("y");
    const std::vector<std::string> roots = {f.root, secondRoot, untouchedRoot};
    const StorageScanner scanner = f.scanner();
    scanner.scanSync(requestFor(roots, minimum));
    const Date untouchedScan = f.index->item(untouchedRoot)->scannedAt;

    f.tree.writeFile("keep/new.bin", 6000);
    second.writeFile("x/new.bin", 6000);
    f.index->markDirty(std::vector<DirtyMark>{{f.at("keep"), false},
                                              {f.at("sub"), true},
                                              {secondRoot + "/x", false},
                                              {"/elsewhere", false}},
                       Date(1));

    EXPECT_EQ(scanner.reconcile(minimum, 3), (ReconcileResult{0, 2, 0, 0}));
    EXPECT_TRUE(f.index->dirtyPaths().empty());
    EXPECT_EQ(f.index->item(untouchedRoot)->scannedAt, untouchedScan);
    EXPECT_EQ(indexedRows(f.db()), freshWalkRows(roots, minimum));
}

TEST(StorageReconcile, CancellationLeavesTheMarksNotYetHandled) {
    ScanFixture f;
    buildTree(f);
    const StorageScanner scanner = walkedScanner(f, minimum);
    f.tree.writeFile("sub/deep/added", 6000);
    f.index->markDirty(std::vector<DirtyMark>{{f.at("keep"), false}, {f.at("sub"), false}},
                       Date(1));

    // Between marks: the first is settled, the second stays.
    EXPECT_EQ(scanner.reconcile(minimum, noFullRescan, cancelledFromPoll(2)),
              (ReconcileResult{1, 0, 0, 0}));
    EXPECT_EQ(markPaths(*f.index), std::vector<std::string>{f.at("sub")});

    // Inside the walk of a recursive mark: nothing of it is committed, and its mark stays.
    f.index->markDirty(f.at("sub"), true, Date(2));
    const std::vector<std::string> before = indexedRows(f.db());
    EXPECT_EQ(scanner.reconcile(minimum, noFullRescan, cancelledFromPoll(2)), ReconcileResult{});
    EXPECT_EQ(markPaths(*f.index), std::vector<std::string>{f.at("sub")});
    EXPECT_EQ(indexedRows(f.db()), before);

    // Inside a full rescan: the same.
    EXPECT_EQ(scanner.reconcile(minimum, 0, cancelledFromPoll(1)), ReconcileResult{});
    EXPECT_EQ(markPaths(*f.index), std::vector<std::string>{f.at("sub")});
    EXPECT_EQ(indexedRows(f.db()), before);

    EXPECT_EQ(scanner.reconcile(minimum, noFullRescan), (ReconcileResult{0, 1, 0, 0}));
    EXPECT_EQ(indexedRows(f.db()), freshWalkRows(f, minimum));
}

// A folder that is there but cannot be opened keeps its rows and its mark, whichever way the
// mark is settled, and is caught up once it can be read.
TEST(StorageReconcile, UnreadableFoldersKeepTheirRowsAndMarksUntilTheyCanBeRead) {
    struct Case {
        const char* name;
        bool recursive;
        std::int64_t threshold;
        ReconcileResult afterwards;
    };
    for (const Case c : {Case{"one folder", false, noFullRescan, {1, 0, 0, 0}},
                         Case{"a subtree", true, noFullRescan, {0, 1, 0, 0}},
                         Case{"a full rescan", false, 0, {0, 1, 0, 0}}}) {
        SCOPED_TRACE(c.name);
        ScanFixture f;
        buildTree(f);
        // In a full rescan the root itself is what cannot be opened.
        const std::string closed = c.threshold == 0 ? fs::path(f.root).filename().string() : "keep";
        const SwitchableRefusal refusal{closed};
        const StorageScanner scanner = walkedScanner(f, minimum, refusal.calls());
        f.tree.writeFile("keep/new.bin", 6000);
        f.index->markDirty(f.at("keep"), c.recursive, Date(1));
        const std::vector<std::string> before = indexedRows(f.db());

        refusal.error->store(EACCES);
        EXPECT_EQ(scanner.reconcile(minimum, c.threshold), (ReconcileResult{0, 0, 0, 1}));
        EXPECT_EQ(indexedRows(f.db()), before);
        EXPECT_EQ(markPaths(*f.index), std::vector<std::string>{f.at("keep")});

        refusal.error->store(0);
        EXPECT_EQ(scanner.reconcile(minimum, c.threshold), c.afterwards);
        EXPECT_TRUE(f.index->dirtyPaths().empty());
        EXPECT_EQ(indexedRows(f.db()), freshWalkRows(f, minimum));
    }
}

} // namespace
} // namespace orvane

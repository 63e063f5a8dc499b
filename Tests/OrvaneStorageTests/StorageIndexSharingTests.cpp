// Several processes on one index file: the application, the command-line tool and the
// system helper all open it, and any of them may scan.

#include "IndexTestSupport.hpp"
#include "ScanTestSupport.hpp"

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <csignal>
#include <map>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orvane {
namespace {

using testing::makeFile;
using testing::makeItem;
using testing::requestFor;
using testing::TemporaryFolder;

// Two roots of 3 × 40 folders with 30 files each: several staging batches per root.
void makeRoots(const TemporaryFolder& tree) {
    for (const char* root : {"one", "two"}) {
        for (int i = 0; i < 40; ++i) {
            for (int j = 0; j < 3; ++j) {
                const std::string folder =
                    std::string(root) + "/f" + std::to_string(i) + "/g" + std::to_string(j);
                tree.makeFolder(folder);
                for (int k = 0; k < 30; ++k) {
                    tree.writeFile(folder + "/file" + std::to_string(k), 10);
                }
            }
        }
    }
}

// Every row by path: its totals and flags, which two walks of the same tree share.
std::map<std::string, std::string> rowsByPath(Database& db) {
    std::map<std::string, std::string> rows;
    for (const Row& row :
         db.query("SELECT path, quote(logical) || ' ' || quote(allocated) || ' ' || "
                  "quote(private) || ' ' || quote(files) || ' ' || quote(flags) FROM items")) {
        rows[row["path"].textValue().value_or("")] = row.values().at(1).textValue().value_or("");
    }
    return rows;
}

// Runs `body` in a forked child and returns its exit status (0 when the body returned).
template <typename Body> pid_t inChild(Body body) {
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            body();
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    return child;
}

// A root /r of 50 folders with 100 files each, every file of its own size, its rows staged:
// more rows than the tree of one root below holds, so that committing that tree copies its
// rows in beside them.
IndexedItem stageFolders(StorageIndex& index) {
    std::vector<IndexedItem> rows;
    const std::int64_t rootID = index.reserveIDs(5051);
    std::int64_t next = rootID + 51;
    std::int64_t total = 0;
    for (int folder = 0; folder < 50; ++folder) {
        const std::int64_t folderID = rootID + 1 + folder;
        const std::string path = "/r/d" + std::to_string(folder);
        std::int64_t inFolder = 0;
        for (int file = 0; file < 100; ++file) {
            const std::int64_t size = 1 + 100 * folder + file;
            rows.push_back(makeFile(next++, folderID, path + "/f" + std::to_string(file), size));
            inFolder += size;
        }
        rows.push_back(
            makeItem(folderID, rootID, path, ItemKind::directory, inFolder, inFolder, inFolder, 100));
        total += inFolder;
    }
    index.stage(rows);
    return makeItem(rootID, std::nullopt, "/r", ItemKind::directory, total, total, total, 5000);
}

// What the index holds besides its rows: its tables and indexes, as SQLite keeps them.
std::vector<std::string> schemaOf(Database& db) {
    std::vector<std::string> schema;
    for (const Row& row : db.query("SELECT type || ' ' || name || ' ' || IFNULL(sql, '') FROM "
                                   "sqlite_master ORDER BY type, name")) {
        schema.push_back(row.values().at(0).textValue().value_or(""));
    }
    return schema;
}

// Every read that an index by parent, size or name serves, as the reader gets it.
std::vector<std::string> readsOf(const StorageIndex& index) {
    std::vector<std::string> paths;
    const auto add = [&](const std::string& read, const std::vector<IndexedItem>& items) {
        paths.push_back(read);
        for (const IndexedItem& item : items) {
            paths.push_back(item.path);
        }
    };
    const std::int64_t folder = index.item("/r/d7").value().id;
    add("children", index.children(folder, ItemSort::name, 5, 10));
    add("childCount " + std::to_string(index.childCount(folder)), {});
    add("topLevelItems", index.topLevelItems());
    add("directories", index.directories("d42", 3));
    add("largestFiles", index.largestFiles("/r/d3", 0, 4));
    add("search", index.search("f9", std::vector{ItemKind::file}, 0, 6));
    return paths;
}

int statusOf(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool killedBy(pid_t child, int signal) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

struct SharedIndex : ::testing::Test {
    TemporaryFolder data;
    TemporaryFolder tree;
    std::string root = std::filesystem::canonical(tree.path()).string();

    // Written back before the walks, so that every walk counts the blocks the files keep.
    void SetUp() override {
        makeRoots(tree);
        testing::writeBackFiles(tree.path());
    }

    ScanSummary scan(StorageIndex& index, std::vector<std::string> roots) const {
        auto shared = std::shared_ptr<StorageIndex>(&index, [](StorageIndex*) {});
        return StorageScanner(shared, ScanBackend::bulk).scanSync(requestFor(std::move(roots)));
    }

    // What one process alone makes of both roots.
    std::map<std::string, std::string> freshWalk() const {
        TemporaryFolder alone;
        StorageIndex index{AppPaths(alone.path())};
        scan(index, {root + "/one", root + "/two"});
        return rowsByPath(*index.db());
    }
};

TEST_F(SharedIndex, OpeningTheIndexDuringAScanLeavesItsStagedRows) {
    StorageIndex scanning{AppPaths(data.path())};
    const std::lock_guard gate(scanning.scanGate());
    scanning.stage(std::vector{makeFile(2, 1, "/r/f", 100)});
    {
        StorageIndex reader{AppPaths(data.path())}; // what every command-line call does
    }
    scanning.commitStaging(makeItem(1, std::nullopt, "/r"), std::nullopt);
    EXPECT_TRUE(scanning.item("/r/f").has_value());
}

TEST_F(SharedIndex, AnOpeningWithoutAScanEmptiesWhatADeadScanStaged) {
    {
        StorageIndex dead{AppPaths(data.path())};
        dead.stage(std::vector{makeFile(2, 1, "/r/f", 100)});
    }
    StorageIndex next{AppPaths(data.path())};
    EXPECT_EQ(next.db()->scalar("SELECT COUNT(*) FROM staging").intValue(), 0);
}

TEST_F(SharedIndex, TwoProcessesScanningOneIndexKeepEveryRow) {
    const pid_t other = inChild([&] {
        StorageIndex index{AppPaths(data.path())};
        if (scan(index, {root + "/two"}).cancelled) {
            ::_exit(3);
        }
    });
    StorageIndex index{AppPaths(data.path())};
    scan(index, {root + "/one"});
    ASSERT_EQ(statusOf(other), 0);
    EXPECT_EQ(rowsByPath(*index.db()), freshWalk());
    EXPECT_EQ(index.db()->scalar("SELECT COUNT(*) FROM staging").intValue(), 0);
}

TEST_F(SharedIndex, AScanBesideAProcessOpeningTheIndexInALoopKeepsEveryRow) {
    {
        StorageIndex created{AppPaths(data.path())}; // so that the child never migrates
    }
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t opener = inChild([&] {
        ::close(pipeEnds[1]);
        ::fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
        char byte = 0;
        // Opens and closes until the parent closes its end of the pipe.
        while (::read(pipeEnds[0], &byte, 1) < 0) {
            StorageIndex index{AppPaths(data.path())};
        }
    });
    ::close(pipeEnds[0]);
    StorageIndex index{AppPaths(data.path())};
    scan(index, {root + "/one"});
    scan(index, {root + "/two"});
    ::close(pipeEnds[1]);
    ASSERT_EQ(statusOf(opener), 0);
    EXPECT_EQ(rowsByPath(*index.db()), freshWalk());
}

TEST_F(SharedIndex, AScanWaitingForAnotherCanBeCancelledAndWritesNothing) {
    StorageIndex holder{AppPaths(data.path())};
    StorageIndex waiting{AppPaths(data.path())};
    const std::lock_guard gate(holder.scanGate());
    holder.stage(std::vector{makeFile(2, 1, "/r/f", 100)});

    auto shared = std::shared_ptr<StorageIndex>(&waiting, [](StorageIndex*) {});
    int looks = 0;
    const ScanSummary summary =
        StorageScanner(shared, ScanBackend::bulk).scanSync(requestFor({root + "/one"}), [&] {
            return ++looks > 3;
        });
    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(waiting.itemCount(), 0);
    EXPECT_EQ(holder.db()->scalar("SELECT COUNT(*) FROM staging").intValue(), 1);
}

// A first scan's commit writes the rows, then builds the indexes beside the path index in a
// second transaction; a process killed between the two leaves rows every reader reads right
// and indexes that the next opening, or the next walk of a process that had the index open
// already, builds again as they were.
TEST_F(SharedIndex, ACommitKilledBeforeItsIndexesLeavesThemToTheNextOpeningOrWalk) {
    TemporaryFolder expected;
    StorageIndex whole{AppPaths(expected.path())};
    whole.commitStaging(stageFolders(whole), std::nullopt);

    for (const bool openedBefore : {false, true}) {
        SCOPED_TRACE(openedBefore ? "the next walk" : "the next opening");
        TemporaryFolder folder;
        const AppPaths paths(folder.path());
        // Walked before, so that walking it again writes only what changed: only the walk's
        // start can build the indexes then.
        std::optional<StorageIndex> early;
        if (openedBefore) {
            early.emplace(paths);
            scan(*early, {root + "/one"});
            early.emplace(paths); // after its indexes: no thread of it is left to fork beside
        }
        const pid_t child = inChild([&] {
            StorageIndex index{paths};
            const std::lock_guard gate(index.scanGate());
            index.commitStaging(stageFolders(index), std::nullopt, {},
                                SecondaryIndexes::afterTheRows);
            ::raise(SIGKILL);
        });
        ASSERT_TRUE(killedBy(child, SIGKILL));
        {
            const auto file = Database::open(paths.storageIndex());
            EXPECT_EQ(file->scalar("SELECT COUNT(*) FROM items WHERE path >= '/r' AND path < "
                                   "'/s'")
                          .intValue(),
                      5051);
            EXPECT_NE(schemaOf(*file), schemaOf(*whole.db()));
        }
        if (openedBefore) {
            scan(*early, {root + "/one"});
            EXPECT_EQ(schemaOf(*early->db()), schemaOf(*whole.db()));
        } else {
            {
                // While a scan holds the gate an opening leaves them waiting, and reads are
                // only slower.
                ScanGate scanning(ScanGate::lockPathFor(paths.storageIndex().string()));
                const std::lock_guard gate(scanning);
                const StorageIndex reader{paths};
                EXPECT_EQ(readsOf(reader), readsOf(whole));
                EXPECT_NE(schemaOf(*reader.db()), schemaOf(*whole.db()));
            }
            const StorageIndex next{paths};
            EXPECT_EQ(schemaOf(*next.db()), schemaOf(*whole.db()));
            EXPECT_EQ(readsOf(next), readsOf(whole));
            EXPECT_EQ(next.db()->scalar("PRAGMA integrity_check"), SQLValue("ok"));
        }
        EXPECT_EQ(early ? early->meta("deferred_index.items_parent")
                        : StorageIndex{paths}.meta("deferred_index.items_parent"),
                  std::nullopt);
    }
}

// The indexes a first commit leaves waiting are built on a connection of their own: reads on
// the index's connection go on meanwhile, as those of another process do, while the build
// waits for a writer of another process and then ends.
TEST_F(SharedIndex, ReadsGoOnWhileTheIndexesAreBuiltInTheBackground) {
    TemporaryFolder expected;
    StorageIndex whole{AppPaths(expected.path())};
    whole.commitStaging(stageFolders(whole), std::nullopt);
    const AppPaths paths(data.path());
    {
        StorageIndex index{paths};
        const std::lock_guard gate(index.scanGate());
        index.commitStaging(stageFolders(index), std::nullopt, {}, SecondaryIndexes::afterTheRows);
        const auto writer = Database::open(paths.storageIndex());
        writer->execute("BEGIN IMMEDIATE");
        index.buildDeferredIndexesInTheBackground();
        EXPECT_EQ(readsOf(index), readsOf(whole)) << "read while the build waits";
        EXPECT_NE(schemaOf(*index.db()), schemaOf(*whole.db()));
        writer->execute("COMMIT");
    } // closing waits for the build
    const auto file = Database::open(paths.storageIndex());
    EXPECT_EQ(schemaOf(*file), schemaOf(*whole.db())) << "built by the background connection";
    EXPECT_EQ(file->scalar("PRAGMA integrity_check"), SQLValue("ok"));
}

// A first walk returns once its rows are committed, and leaves them in the write-ahead log
// for the checkpoint that ends the build of its other indexes: a process killed right then
// keeps every row, and the next opening builds what it left.
TEST_F(SharedIndex, AScanKilledRightAfterItReturnsKeepsItsRowsForTheNextOpening) {
    const std::map<std::string, std::string> expected = freshWalk();
    TemporaryFolder whole;
    std::vector<std::string> schema;
    {
        StorageIndex index{AppPaths(whole.path())};
        scan(index, {root + "/one", root + "/two"});
        index.buildDeferredIndexes();
        schema = schemaOf(*index.db());
    }
    const AppPaths paths(data.path());
    const pid_t child = inChild([&] {
        StorageIndex index{paths};
        scan(index, {root + "/one", root + "/two"});
        ::raise(SIGKILL);
    });
    ASSERT_TRUE(killedBy(child, SIGKILL));
    const StorageIndex next{paths};
    EXPECT_EQ(rowsByPath(*next.db()), expected);
    EXPECT_EQ(schemaOf(*next.db()), schema);
    EXPECT_EQ(next.db()->scalar("PRAGMA integrity_check"), SQLValue("ok"));
}

} // namespace
} // namespace orvane

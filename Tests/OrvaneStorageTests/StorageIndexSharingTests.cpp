// Several processes on one index file: the application, the command-line tool and the
// system helper all open it, and any of them may scan.

#include "IndexTestSupport.hpp"
#include "ScanTestSupport.hpp"

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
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

int statusOf(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct SharedIndex : ::testing::Test {
    TemporaryFolder data;
    TemporaryFolder tree;
    std::string root = std::filesystem::canonical(tree.path()).string();

    void SetUp() override { makeRoots(tree); }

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

} // namespace
} // namespace orvane

#include "OrvaneStorage/Scanner/Internal/ScanWalk.hpp"
#include "RescanTestSupport.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace orvane {
namespace {

using testing::freshWalkRows;
using testing::indexedRows;
using testing::requestFor;
using testing::ScanFixture;

namespace fs = std::filesystem;

constexpr std::int64_t mebibyte = 1024 * 1024;
// Files with a second name each: together more names than the walk holds for its commit.
constexpr std::size_t linkedFiles = ScanWalk::linkNamesHeld / 2 + 300;
constexpr std::size_t folders = 20;

std::string originOf(std::size_t k) {
    return "origin/" + std::to_string(k % folders) + "/file-" + std::to_string(k);
}

std::string linkOf(std::size_t k) {
    return "links/" + std::to_string(k % folders) + "/name-" + std::to_string(k);
}

// Every file in origin/ has its second name in links/; a few are large enough for rows.
void buildLinkedTree(const ScanFixture& f) {
    for (std::size_t folder = 0; folder < folders; ++folder) {
        f.tree.makeFolder("origin/" + std::to_string(folder));
        f.tree.makeFolder("links/" + std::to_string(folder));
    }
    for (std::size_t k = 0; k < linkedFiles; ++k) {
        f.tree.writeFile(originOf(k), k % 100 == 0 ? 2 * mebibyte : 4096);
        fs::create_hard_link(f.at(originOf(k)), f.at(linkOf(k)));
    }
}

// The recorded names of files with several links, each with a column of its row (by
// default whether it counts the blocks).
std::set<std::string> recordedNames(Database& db, const std::string& column = "counted") {
    std::set<std::string> names;
    for (const Row& row : db.query("SELECT path, " + column + " AS detail FROM hard_links")) {
        names.insert(row["path"].textValue().value_or("?") + " " + column + "=" +
                     std::to_string(row["detail"].intValue().value_or(-1)));
    }
    return names;
}

std::set<std::string> freshWalkNames(const std::string& root) {
    testing::TemporaryFolder data;
    auto index = std::make_shared<StorageIndex>(AppPaths(data.path()));
    StorageScanner(index, ScanBackend::bulk).scanSync(requestFor({root}, mebibyte));
    return recordedNames(*index->db());
}

// What du counts for the tree's files: each file's blocks once, whatever its names.
std::int64_t allocatedOnDisk(const std::string& root) {
    std::set<std::uint64_t> seen;
    std::int64_t bytes = 0;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        struct stat status {};
        if (::lstat(item.path().c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            seen.insert(status.st_ino).second) {
            bytes += static_cast<std::int64_t>(status.st_blocks) * 512;
        }
    }
    return bytes;
}

std::int64_t stagedNames(Database& db) {
    if (db.scalar("SELECT COUNT(*) FROM sqlite_temp_master WHERE name = 'staging_links'")
            .intValue()
            .value_or(0) == 0) {
        return 0;
    }
    return db.scalar("SELECT COUNT(*) FROM temp.staging_links").intValue().value_or(-1);
}

// A walk that meets more names of linked files than it holds hands the rest to the index
// for its commit: every name is recorded, each file counted once, and the totals are du's.
TEST(StorageManyLinkedNames, AWalkRecordsEveryNameAndCountsEachFileOnce) {
    ScanFixture f;
    buildLinkedTree(f);
    const ScanSummary summary = f.scanner().scanSync(requestFor({f.root}, mebibyte));

    EXPECT_EQ(f.rowsIn("hard_links"), static_cast<std::int64_t>(2 * linkedFiles));
    EXPECT_EQ(f.db().scalar("SELECT COUNT(*) FROM hard_links WHERE counted = 1").intValue(),
              static_cast<std::int64_t>(linkedFiles));
    EXPECT_EQ(summary.allocatedBytes, allocatedOnDisk(f.root));
    EXPECT_EQ(f.row("")->allocatedSize, allocatedOnDisk(f.root));
    EXPECT_EQ(stagedNames(f.db()), 0);
}

// Between walks names come and go, some in folders of their own; a walk of the indexed root
// then leaves the rows, the recorded names and which of them count as a fresh walk does.
TEST(StorageManyLinkedNames, AWalkAfterNamesCameOrWentEqualsAFreshWalk) {
    struct Change {
        const char* name;
        std::function<void(const ScanFixture&)> apply;
    };
    const Change changes[] = {
        {"nothing", [](const ScanFixture&) {}},
        {"second names removed",
         [](const ScanFixture& f) {
             for (std::size_t k = 0; k < linkedFiles; k += 7) {
                 fs::remove(f.at(linkOf(k)));
             }
         }},
        {"first names removed, so the second names count",
         [](const ScanFixture& f) {
             for (std::size_t k = 0; k < linkedFiles; k += 5) {
                 fs::remove(f.at(originOf(k)));
             }
         }},
        {"third names added in a new folder",
         [](const ScanFixture& f) {
             f.tree.makeFolder("third");
             for (std::size_t k = 0; k < linkedFiles; k += 3) {
                 fs::create_hard_link(f.at(originOf(k)), f.at("third/" + std::to_string(k)));
             }
         }},
        {"a folder of second names removed",
         [](const ScanFixture& f) { fs::remove_all(f.at("links/3")); }},
        {"linked files grown, so every name of them changes",
         [](const ScanFixture& f) {
             for (std::size_t k = 0; k < linkedFiles; k += 4) {
                 fs::resize_file(f.at(originOf(k)), 3 * 4096);
             }
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        ScanFixture f;
        buildLinkedTree(f);
        const StorageScanner scanner = f.scanner();
        scanner.scanSync(requestFor({f.root}, mebibyte));
        change.apply(f);
        const ScanSummary summary = scanner.scanSync(requestFor({f.root}, mebibyte));

        EXPECT_EQ(indexedRows(f.db()), freshWalkRows(f, mebibyte));
        EXPECT_EQ(recordedNames(f.db()), freshWalkNames(f.root));
        EXPECT_EQ(summary.allocatedBytes, allocatedOnDisk(f.root));
        EXPECT_EQ(stagedNames(f.db()), 0);
    }
}

// A walk of an unchanged tree of more linked names than it holds writes none of them: each
// stays in the row it had, and the connection made no table for names to write.
TEST(StorageManyLinkedNames, AnUnchangedWalkWritesNoName) {
    ScanFixture f;
    buildLinkedTree(f);
    f.scanner().scanSync(requestFor({f.root}, mebibyte));
    const std::set<std::string> before = recordedNames(f.db(), "rowid");
    // A connection of its own, which no walk before has staged names on.
    f.index = std::make_shared<StorageIndex>(AppPaths(f.data.path()));

    f.scanner().scanSync(requestFor({f.root}, mebibyte));
    EXPECT_EQ(recordedNames(f.db(), "rowid"), before);
    EXPECT_EQ(f.db()
                  .scalar("SELECT COUNT(*) FROM sqlite_temp_master WHERE name = 'staging_links'")
                  .intValue(),
              0);
    EXPECT_EQ(recordedNames(f.db()), freshWalkNames(f.root));
}

// A walk of an indexed root cancelled after it handed names over forgets which recorded names
// it met: the next walk, after names went, records only the names there are.
TEST(StorageManyLinkedNames, ACancelledRescanLeavesNoMetNamesForTheNextCommit) {
    ScanFixture f;
    buildLinkedTree(f);
    const StorageScanner scanner = f.scanner();
    scanner.scanSync(requestFor({f.root}, mebibyte));
    int looks = 0;
    const int cancelAt = static_cast<int>(2 * (2 * folders + 2)) - 4;
    ASSERT_TRUE(
        scanner.scanSync(requestFor({f.root}, mebibyte), [&] { return ++looks >= cancelAt; })
            .cancelled);

    for (std::size_t k = 1; k < linkedFiles; k += 2) {
        fs::remove(f.at(linkOf(k)));
    }
    const ScanSummary summary = scanner.scanSync(requestFor({f.root}, mebibyte));
    EXPECT_EQ(recordedNames(f.db()), freshWalkNames(f.root));
    EXPECT_EQ(indexedRows(f.db()), freshWalkRows(f, mebibyte));
    EXPECT_EQ(summary.allocatedBytes, allocatedOnDisk(f.root));
}

// A walk cancelled after it handed names to the index leaves none of them behind: the next
// walk, after names went, records only the names there are.
TEST(StorageManyLinkedNames, ACancelledWalkLeavesNoNamesForTheNextCommit) {
    ScanFixture f;
    buildLinkedTree(f);
    // A clock that moves on a second each time it is read, so that the walk reports its
    // progress at every folder it takes.
    ScanClocks stepping;
    stepping.monotonic = [now = std::chrono::steady_clock::time_point()]() mutable {
        return now += std::chrono::seconds(1);
    };
    const StorageScanner scanner(f.index, ScanBackend::bulk, platform::SystemCalls::real(),
                                 stepping);
    // Cancelled once every name is listed: the walk has met every name of a linked file then,
    // and handed the index all but the last of them, and only its commit is left.
    const std::int64_t everyName = 2 + 2 * static_cast<std::int64_t>(folders + linkedFiles);
    std::int64_t listed = 0;
    const ScanSummary cancelled = scanner.scanSync(
        requestFor({f.root}, mebibyte), [&] { return listed >= everyName; },
        [&](const ScanProgress& progress) { listed = progress.itemsScanned; });
    ASSERT_TRUE(cancelled.cancelled);
    EXPECT_EQ(f.rowsIn("hard_links"), 0);
    EXPECT_EQ(stagedNames(f.db()), 0);

    for (std::size_t k = 0; k < linkedFiles; k += 2) {
        fs::remove(f.at(linkOf(k)));
    }
    const ScanSummary summary = scanner.scanSync(requestFor({f.root}, mebibyte));
    EXPECT_EQ(recordedNames(f.db()), freshWalkNames(f.root));
    EXPECT_EQ(summary.allocatedBytes, allocatedOnDisk(f.root));
}

} // namespace
} // namespace orvane

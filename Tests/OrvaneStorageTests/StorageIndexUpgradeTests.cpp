/*
 * Writes an index file whose schema stops at an earlier version, opens it through StorageIndex,
 * and checks that the readers return the same rows after the upgrade and again after a scan. One
 * table of queries runs both times, so the rows scanned in between must stay out of its expected
 * results. The definition of the size index is read from SQLite's own catalogue, since correct
 * results alone would not show which index exists.
 */
#include "IndexTestSupport.hpp"
#include "OrvaneStorage/Index/Internal/IndexedItemCodec.hpp"
#include "OrvaneStorage/Index/Internal/StorageIndexSchema.hpp"
#include "ScanTestSupport.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace orvane {
namespace {

using testing::makeFile;
using testing::makeItem;
using testing::TemporaryFolder;

// The last version whose index of sizes held every row by kind.
constexpr std::size_t versionWithSizesOfEveryKind = 4;

// An index file as a build of that version left it, holding `rows`.
void makeEarlierIndexFile(const std::filesystem::path& file, const std::vector<IndexedItem>& rows) {
    // Opened as a plain Database, since opening through StorageIndex would apply the remaining
    // migrations too.
    const auto db = Database::open(file);
    const std::vector<std::string>& scripts = StorageIndexSchema::migrations();
    // Applies only the first four scripts, so the list must hold at least that many; scripts
    // appended later do not change this file.
    db->migrate(StorageIndexSchema::component,
                {scripts.begin(), scripts.begin() + versionWithSizesOfEveryKind});
    for (const IndexedItem& row : rows) {
        // The fifteen placeholders must match the codec's columns in number and order. The codec
        // is the current one, so the first four scripts must already create each column it names.
        db->execute("INSERT INTO items (" + std::string(IndexedItemCodec::columns) +
                        ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                    IndexedItemCodec::encode(row));
    }
}

// Keeps the order of the rows, so comparing the result also checks how a reader ranks them.
std::vector<std::string> pathsOf(const std::vector<IndexedItem>& items) {
    std::vector<std::string> paths;
    for (const IndexedItem& item : items) {
        paths.push_back(item.path);
    }
    return paths;
}

std::string sizesIndexOf(const StorageIndex& index) {
    return index.db()
        ->scalar("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = 'items_kind_size'")
        .textValue()
        .value_or("");
}

TEST(StorageIndexUpgrade, AnEarlierFileKeepsItsReadersRowsThroughTheUpgradeAndTheNextScan) {
    const TemporaryFolder data;
    const TemporaryFolder tree;
    const AppPaths paths(data.path());
    // Sizes in gigabytes, beyond the files of the tree scanned below.
    constexpr std::int64_t gigabyte = 1'000'000'000;
    // The package (990) and the link (950) are larger than the largest file (900), so a query for
    // files that let in other kinds would return them first. /a/bc begins like /a/b, so a query
    // below /a/b that compared bare prefixes would also return /a/bc/file.iso.
    makeEarlierIndexFile(
        paths.storageIndex(),
        {
            makeItem(1, std::nullopt, "/a", ItemKind::directory, 0, 5000 * gigabyte),
            makeFile(2, 1, "/a/big.iso", 900 * gigabyte),
            makeItem(3, 1, "/a/b", ItemKind::directory, 0, 800 * gigabyte),
            makeFile(4, 3, "/a/b/movie.mkv", 700 * gigabyte),
            makeItem(5, 3, "/a/b/link", ItemKind::symlink, 0, 950 * gigabyte),
            makeFile(6, 3, "/a/b/small", 50),
            makeItem(7, 1, "/a/bc", ItemKind::directory, 0, 600 * gigabyte),
            makeFile(8, 7, "/a/bc/file.iso", 600 * gigabyte),
            makeItem(9, 1, "/a/Tool.app", ItemKind::package, 0, 990 * gigabyte),
        });

    const auto index = std::make_shared<StorageIndex>(paths);
    EXPECT_EQ(index->db()->scalar("SELECT version FROM schema_version WHERE component = ?",
                                  {StorageIndexSchema::component}),
              SQLValue(static_cast<std::int64_t>(StorageIndexSchema::migrations().size())));

    struct Reader {
        const char* what;
        std::function<std::vector<IndexedItem>()> read;
        std::vector<std::string> expected;
    };
    // Results come largest first: a search for "." in any kind gives the rows of 990, 900, 700 and
    // 600 gigabytes, and skips the link and /a/b/small, whose names have no dot.
    const Reader readers[] = {
        {"largest files",
         [&] { return index->largestFiles(std::nullopt, 100, 3); },
         {"/a/big.iso", "/a/b/movie.mkv", "/a/bc/file.iso"}},
        {"largest files below a folder",
         [&] { return index->largestFiles("/a/b", 0, 10); },
         {"/a/b/movie.mkv", "/a/b/small"}},
        {"compression candidates",
         [&] { return index->filesMatching(FileFilter::largestAllocatedBelow("/a", 0, 2)); },
         {"/a/big.iso", "/a/b/movie.mkv"}},
        {"files by name",
         [&] { return index->search(".", std::vector{ItemKind::file}, 0, 10); },
         {"/a/big.iso", "/a/b/movie.mkv", "/a/bc/file.iso"}},
        {"links by name",
         [&] { return index->search("lin", std::vector{ItemKind::symlink}, 0, 10); },
         {"/a/b/link"}},
        {"folders and packages by name",
         [&] {
             return index->search(".app", std::vector{ItemKind::directory, ItemKind::package}, 0,
                                  10);
         },
         {"/a/Tool.app"}},
        {"any kind by name",
         [&] { return index->search(".", std::nullopt, 0, 10); },
         {"/a/Tool.app", "/a/big.iso", "/a/b/movie.mkv", "/a/bc/file.iso"}},
    };
    const auto expectEveryReaderRight = [&](const char* when) {
        for (const Reader& reader : readers) {
            EXPECT_EQ(pathsOf(reader.read()), reader.expected) << reader.what << ", " << when;
        }
    };
    expectEveryReaderRight("upgraded");
    EXPECT_EQ(index->itemCount(), 9);
    EXPECT_TRUE(sizesIndexOf(*index).ends_with("WHERE kind = 0")) << sizesIndexOf(*index);

    // A first scan of a tree of more rows than stay beside it replaces the table and builds
    // its indexes anew: as the file defines them now.
    tree.makeFolder("x");
    // Sizes run from 4096 to 49152 bytes, so files 11 and 10 are the largest here, yet far below
    // the gigabyte rows. Their names are bare digits, which no search above matches.
    for (int file = 0; file < 12; ++file) {
        tree.writeFile("x/" + std::to_string(file), static_cast<std::size_t>(4096 * (file + 1)));
    }
    const std::string root = std::filesystem::canonical(tree.path()).string();
    const ScanSummary summary =
        StorageScanner(index, ScanBackend::bulk).scanSync(testing::requestFor({root}));
    // Twelve files, the folder x and the root itself.
    ASSERT_EQ(summary.rowsIndexed, 14);
    expectEveryReaderRight("after a scan");
    EXPECT_EQ(pathsOf(index->largestFiles(root, 0, 2)),
              (std::vector<std::string>{root + "/x/11", root + "/x/10"}));
    EXPECT_EQ(index->itemCount(), 9 + 14);
    {
        // The indexes the scan left building, once they are built.
        const std::lock_guard gate(index->scanGate());
        // Until the build is done the index may be missing, and sizesIndexOf would then return an
        // empty string.
        index->buildDeferredIndexes();
    }
    EXPECT_TRUE(sizesIndexOf(*index).ends_with("WHERE kind = 0")) << sizesIndexOf(*index);
}

} // namespace
} // namespace orvane

// A walk of a root the index holds already writes only the rows that changed.
#include "OrvaneStorage/Scanner/Internal/IndexedChildren.hpp"
#include "RescanTestSupport.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace orvane {
namespace {

using testing::differing;
using testing::freshWalkRows;
using testing::indexedRows;
using testing::requestFor;
using testing::ScanFixture;
using testing::storedRows;
using testing::TemporaryFolder;

namespace fs = std::filesystem;

// Files of 6000 bytes and more lie above this and those of 10 or 100 bytes below it, so a file can
// leave the index by shrinking. Tests that need a row for each small file pass 0 instead.
constexpr std::int64_t minimum = 5000;

// Rows are compared by position afterwards, so the query has to fix their order.
std::vector<std::vector<SQLValue>> valuesOf(Database& db, const std::string& sql) {
    std::vector<std::vector<SQLValue>> values;
    for (const Row& row : db.query(sql)) {
        values.push_back(row.values());
    }
    return values;
}

std::int64_t totalChanges(Database& db) {
    // SQLite counts the rows inserted, updated and deleted since the connection was opened. Only
    // the difference between two readings means anything, and both must be taken on the connection
    // the scanner writes through. The -1 stands for a result that is not an integer.
    return db.scalar("SELECT total_changes()").intValue().value_or(-1);
}

// Folders several levels deep, files above and below the minimum, a hard-linked pair, a
// symbolic link, an excluded folder and a package.
void buildTree(const ScanFixture& f) {
    f.tree.writeFiles({{"a/b/c/deep.bin", 9000},
                       {"a/b/c/small", 10},
                       {"a/b/keep.bin", 6000},
                       {"a/side/other.bin", 7000},
                       {"skip/inner/hidden.bin", 8000},
                       {"Thing.app/Contents/code", 12000},
                       {"top.bin", 5000}});
    // Both names lead to the same file, so its 6000 bytes take up space once although they are met
    // in two folders.
    fs::create_hard_link(f.at("a/b/keep.bin"), f.at("a/side/keep-link.bin"));
    // The link points to the folder beside it; a walk that followed it would meet everything under
    // a twice.
    fs::create_symlink("a", f.at("link"));
}

ScanRequest requestOf(const ScanFixture& f) {
    // The root, the minimum and the excluded folder have to match those given to freshWalkRows in
    // the tests, or the two sets of rows would differ for reasons other than the rewrite.
    return requestFor({f.root}, minimum, {f.at("skip")});
}

TEST(StorageWalkRewrite, AWalkOfAnUnchangedTreeChangesNoRowAndKeepsTheSameResults) {
    ScanFixture f;
    buildTree(f);
    const StorageScanner scanner = f.scanner();
    const ScanSummary first = scanner.scanSync(requestOf(f));
    const auto rows = storedRows(f.db());
    const auto hardLinks = valuesOf(f.db(), "SELECT * FROM hard_links ORDER BY path");
    // The count is read after the first walk and after the queries above, so the difference below
    // belongs to the second walk alone.
    const std::int64_t before = totalChanges(f.db());

    const ScanSummary again = scanner.scanSync(requestOf(f));

    // Only the root's record in `roots`, which says when the root was walked last.
    EXPECT_EQ(totalChanges(f.db()) - before, 1);
    EXPECT_EQ(storedRows(f.db()), rows);
    EXPECT_EQ(valuesOf(f.db(), "SELECT * FROM hard_links ORDER BY path"), hardLinks);
    // The summary counts the rows the index holds for the root, not those written: the second walk
    // writes no item row and still reports the full number.
    EXPECT_EQ(again.rowsIndexed, first.rowsIndexed);
    EXPECT_EQ(again.rowsIndexed, f.rowsIn("items"));
    EXPECT_EQ(again.allocatedBytes, first.allocatedBytes);
    EXPECT_EQ(f.rowsIn("staging"), 0);
    EXPECT_EQ(f.rowsIn("staging_gone"), 0);
    ASSERT_EQ(f.index->roots().size(), 1U);
    // The time of the latest walk is kept on the root's record, which is how unchanged rows can
    // keep their old time.
    EXPECT_EQ(f.index->roots()[0].scannedAt, again.startedAt);
}

TEST(StorageWalkRewrite, AnUnchangedRowIsLastScannedWhenItsRootWasWalkedLast) {
    ScanFixture f;
    buildTree(f);
    ScanClocks firstClocks;
    // Each walk gets a clock standing still at its own time, so a stored time tells which of the
    // two walks wrote it.
    firstClocks.wall = [] { return Date(1'000'000); };
    f.scanner(platform::SystemCalls::real(), firstClocks).scanSync(requestOf(f));
    ScanClocks laterClocks;
    laterClocks.wall = [] { return Date(2'000'000); };
    f.scanner(platform::SystemCalls::real(), laterClocks).scanSync(requestOf(f));

    const auto row = f.row("a/b/keep.bin");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->scannedAt, Date(1'000'000)) << "the unchanged row is not written again";
    const auto roots = f.index->roots();
    // The row says 1,000,000 and its root 2,000,000; the later time counts, since the second walk
    // did meet the file and found it unchanged. Code that reads scannedAt from the row alone would
    // report it as too old.
    EXPECT_EQ(lastScanOf(row->path, row->scannedAt, roots), Date(2'000'000));
    // A root that does not hold the path says nothing of it.
    const std::vector<ScanRootRecord> elsewhere = {
        {.path = f.root + "-other", .scannedAt = Date(3'000'000)}};
    EXPECT_EQ(lastScanOf(row->path, row->scannedAt, elsewhere), Date(1'000'000));
}

TEST(StorageWalkRewrite, AFileThatGrewChangesExactlyItsRowAndTheFoldersAboveIt) {
    ScanFixture f;
    buildTree(f);
    const StorageScanner scanner = f.scanner();
    scanner.scanSync(requestOf(f));
    const auto rows = storedRows(f.db());
    const std::int64_t before = totalChanges(f.db());

    f.tree.writeFile("a/b/c/deep.bin", 90000);
    scanner.scanSync(requestOf(f));

    // Folder rows carry the totals of what lies below them, so one larger file changes each folder
    // up to the root: one file and four folders. The side folder and the other files keep their
    // rows.
    const std::set<std::string> expected = {f.at("a/b/c/deep.bin"), f.at("a/b/c"), f.at("a/b"),
                                            f.at("a"), f.root};
    EXPECT_EQ(differing(rows, storedRows(f.db())), expected);
    // Nothing else was written: each changed row below the root passes through `staging`
    // (staged, moved, emptied), then the root row and the root's record.
    const auto below = static_cast<std::int64_t>(expected.size()) - 1;
    // Four rows lie below the root, so 3 * 4 + 2 = 14 changes are expected. A change in how rows
    // are staged alters this number even if the index ends up the same.
    EXPECT_EQ(totalChanges(f.db()) - before, 3 * below + 2);
    EXPECT_EQ(f.row("a/b/c/deep.bin")->logicalSize, 90000);
    EXPECT_EQ(f.row("a/b/c/deep.bin")->id, f.index->item(f.at("a/b/c/deep.bin"))->id);
    EXPECT_EQ(indexedRows(f.db()), freshWalkRows({f.root}, minimum, {f.at("skip")}));
}

// The name appears in the message of a failed check, and the function alters the tree between the
// two walks.
struct TreeChange {
    const char* name;
    std::function<void(const ScanFixture&)> change;
};

// Whatever changed, the index ends as a fresh walk of the tree leaves one.
TEST(StorageWalkRewrite, AWalkAfterAnyChangeEndsAsAFreshWalk) {
    // The cases cover what a comparison by name can miss. A path may keep its name but change its
    // kind, a folder that leaves has to take the rows below it along, and one moved into the
    // excluded folder must leave the index although it still exists on disk. Removing one name of
    // a hard-linked file leaves the other to account for its size.
    const std::vector<TreeChange> cases = {
        {"file deleted", [](const ScanFixture& f) { fs::remove(f.at("a/side/other.bin")); }},
        {"file shrank below the minimum",
         [](const ScanFixture& f) { f.tree.writeFile("a/b/keep.bin", 100); }},
        {"new file", [](const ScanFixture& f) { f.tree.writeFile("a/b/c/new.bin", 7000); }},
        {"folder deleted", [](const ScanFixture& f) { fs::remove_all(f.at("a/b")); }},
        {"folder replaced by a file",
         [](const ScanFixture& f) {
             // The folder has to go first, since a file cannot be created under a name that a
             // folder holds.
             fs::remove_all(f.at("a/b/c"));
             f.tree.writeFile("a/b/c", 8000);
         }},
        {"file replaced by a folder",
         [](const ScanFixture& f) {
             fs::remove(f.at("top.bin"));
             f.tree.makeFolder("top.bin/inside");
             f.tree.writeFile("top.bin/inside/f", 6000);
         }},
        {"folder moved into the excluded one",
         [](const ScanFixture& f) { fs::rename(f.at("a/side"), f.at("skip/side")); }},
        {"hard link removed", [](const ScanFixture& f) { fs::remove(f.at("a/b/keep.bin")); }},
        {"folder renamed", [](const ScanFixture& f) { fs::rename(f.at("a/b"), f.at("a/b2")); }},
    };
    for (const TreeChange& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own tree and index, so no change carries over into the next
        // one.
        ScanFixture f;
        buildTree(f);
        const StorageScanner scanner = f.scanner();
        scanner.scanSync(requestOf(f));
        c.change(f);

        const ScanSummary summary = scanner.scanSync(requestOf(f));

        EXPECT_EQ(indexedRows(f.db()), freshWalkRows({f.root}, minimum, {f.at("skip")}));
        // The reported number must also be right when rows were removed, not just when some were
        // added.
        EXPECT_EQ(summary.rowsIndexed, f.rowsIn("items"));
        // Rows noted as gone must not stay behind, where a later walk could act on them.
        EXPECT_EQ(f.rowsIn("staging_gone"), 0);
        const std::string names = "SELECT path, counted FROM hard_links ORDER BY path";
        // A second index is filled by a single walk of the same tree for comparison. Its folder is
        // declared before it and so is removed after it, once the index has been released.
        TemporaryFolder data;
        auto fresh = std::make_shared<StorageIndex>(AppPaths(data.path()));
        StorageScanner(fresh, ScanBackend::bulk).scanSync(requestOf(f));
        EXPECT_EQ(valuesOf(f.db(), names), valuesOf(*fresh->db(), names));
    }
}

// The rows of a wide folder's files are let go once its listing is through: the subfolders
// entered afterwards still meet their rows, and the entries gone still leave.
TEST(StorageWalkRewrite, AWideFolderWhoseFileRowsAreLetGoEndsAsAFreshWalk) {
    ScanFixture f;
    buildTree(f);
    // There is one subfolder for each fate: untouched, changed inside and deleted. Each holds a
    // further folder, so rows are looked up again two levels below the wide one.
    for (const char* sub : {"kept", "changed", "removed"}) {
        f.tree.makeFolder(std::string("a/wide/") + sub + "/inner");
        f.tree.writeFile(std::string("a/wide/") + sub + "/inner/file.bin", 6000);
    }
    // Long names, so that they fill several of the blocks the names are held in.
    const auto file = [](std::size_t k) {
        return "a/wide/message with a long subject line " + std::to_string(k);
    };
    for (std::size_t k = 0; k < 3000; ++k) {
        // The sizes run from 0 to 6 bytes, all far below the usual minimum, which is why this test
        // asks for every row with a minimum of 0.
        f.tree.writeFile(file(k), k % 7);
    }
    const ScanRequest everyRow = requestFor({f.root}, 0, {f.at("skip")});
    const StorageScanner scanner = f.scanner();
    scanner.scanSync(everyRow);
    const auto rows = storedRows(f.db());

    // File 7 grows from 0 to 9000 bytes and file 8 disappears; the other 2998 must be recognised
    // as unchanged.
    f.tree.writeFile(file(7), 9000);
    fs::remove(f.at(file(8)));
    f.tree.writeFile("a/wide/added", 10);
    f.tree.writeFile("a/wide/changed/inner/file.bin", 12000);
    fs::remove_all(f.at("a/wide/removed"));
    // The new folder holds no file, so its rows can come only from the folders themselves.
    f.tree.makeFolder("a/wide/new/inner");
    const ScanSummary summary = scanner.scanSync(everyRow);

    EXPECT_EQ(indexedRows(f.db()), freshWalkRows({f.root}, 0, {f.at("skip")}));
    EXPECT_EQ(summary.rowsIndexed, f.rowsIn("items"));
    EXPECT_EQ(f.rowsIn("staging_gone"), 0);
    // The kept subfolder is absent because its rows must not be touched. The deleted one is listed
    // with everything below it, and the wide folder and those above it change with their totals.
    const std::set<std::string> expected = {f.at(file(7)),
                                            f.at(file(8)),
                                            f.at("a/wide/added"),
                                            f.at("a/wide/changed/inner/file.bin"),
                                            f.at("a/wide/changed/inner"),
                                            f.at("a/wide/changed"),
                                            f.at("a/wide/removed/inner/file.bin"),
                                            f.at("a/wide/removed/inner"),
                                            f.at("a/wide/removed"),
                                            f.at("a/wide/new/inner"),
                                            f.at("a/wide/new"),
                                            f.at("a/wide"),
                                            f.at("a"),
                                            f.root};
    EXPECT_EQ(differing(rows, storedRows(f.db())), expected);
}

// A folder of more rows than are held at once is compared row by row as its names are met;
// it ends as a fresh walk leaves it, writing only what changed.
TEST(StorageWalkRewrite, AFolderOfMoreRowsThanAreHeldEndsAsAFreshWalk) {
    ScanFixture f;
    buildTree(f);
    f.tree.makeFolder("a/many/sub");
    // The number follows the constant, so the folder exceeds what is held by 20 files and one
    // subfolder even if the constant is changed.
    for (std::size_t k = 0; k < IndexedChildren::mostHeld + 20; ++k) {
        // The unnamed stream creates an empty file and closes it at once, so the loop does not
        // pile up open files.
        std::ofstream(f.at("a/many/m" + std::to_string(k)));
    }
    // A subfolder with a file of its own checks that the walk still finds the rows below a folder
    // whose entries were not held together.
    f.tree.writeFile("a/many/sub/inside.bin", 6000);
    const ScanRequest everyRow = requestFor({f.root}, 0, {f.at("skip")});
    const StorageScanner scanner = f.scanner();
    scanner.scanSync(everyRow);
    const auto rows = storedRows(f.db());

    // One file changed, one removed and one added are the three outcomes a comparison by name can
    // have apart from no change.
    f.tree.writeFile("a/many/m7", 9000);
    fs::remove(f.at("a/many/m8"));
    f.tree.writeFile("a/many/added", 10);
    const ScanSummary summary = scanner.scanSync(everyRow);

    EXPECT_EQ(indexedRows(f.db()), freshWalkRows({f.root}, 0, {f.at("skip")}));
    EXPECT_EQ(summary.rowsIndexed, f.rowsIn("items"));
    EXPECT_EQ(f.rowsIn("staging_gone"), 0);
    // The changed file, the one gone, the one added, and the folders above them.
    const std::set<std::string> expected = {
        f.at("a/many/m7"), f.at("a/many/m8"), f.at("a/many/added"),
        f.at("a/many"),    f.at("a"),         f.root};
    // The subfolder and its file are not among the expected paths, so a walk that failed to match
    // their rows and wrote them anew with other values would show up here.
    EXPECT_EQ(differing(rows, storedRows(f.db())), expected);
}

} // namespace
} // namespace orvane

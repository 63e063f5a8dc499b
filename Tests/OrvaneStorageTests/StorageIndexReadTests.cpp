/*
 * Checks what the index's read methods return: lookups by path and id, searches, listings, counts,
 * size filters and saved scan roots. The fixture tests write a few rows to an index in a temporary
 * folder and read them back through its public methods. Rows go in by upsert, or by raw SQL
 * through db() where a test needs values that an IndexedItem or a ScanRootRecord cannot hold. Most
 * results are compared as lists of paths, so the expected vectors fix the order as well as the
 * content. The plain TEST cases use no index and check path forms, row decoding aside, sort texts
 * and JSON.
 */
#include "IndexTestSupport.hpp"
#include "OrvaneStorage/Index/Internal/IndexedItemCodec.hpp"
#include "OrvaneStorage/Index/Internal/PathLookupForms.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace orvane {
namespace {

using testing::IndexFixture;
using testing::makeFile;
using testing::makeItem;

// Keeps the order of `items`, so comparing its result also checks the order the index returned.
std::vector<std::string> pathsOf(const std::vector<IndexedItem>& items) {
    std::vector<std::string> paths;
    for (const auto& item : items) {
        paths.push_back(item.path);
    }
    return paths;
}

// Tests reuse ids from 1 and count whole tables, so each relies on starting with an empty index.
class StorageIndexReads : public ::testing::Test, protected IndexFixture {
protected:
    // The parent need not have a row: the round-trip test stores item 7 under parent 3, which does
    // not exist.
    void add(const IndexedItem& item) { index->upsert(item); }
};

TEST_F(StorageIndexReads, OpensItsOwnFileAtTheLatestVersionWithAnEmptyStagingTable) {
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "storage-index.sqlite"));
    // The version is pinned here, so a step that changes the schema has to change this number too.
    EXPECT_EQ(
        db().scalar("SELECT version FROM schema_version WHERE component = ?", {"storage-index"}),
        SQLValue(6));
    // An index name occurs once in sqlite_master, so a count of 4 means that all four are there.
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('items_path', "
                          "'items_parent', 'items_kind_size', 'items_dirname')"),
              SQLValue(4));

    // Puts a row in each staging table, as a scan that never finished would. The two ASSERTs prove
    // the rows were there, so the zeros after reopen() can only come from opening the index again.
    index->stage(std::vector{makeItem(1, std::nullopt, "/left/over")});
    index->stageGone(std::vector<std::string>{"/left/gone"});
    ASSERT_EQ(rowsIn("staging"), 1);
    ASSERT_EQ(rowsIn("staging_gone"), 1);
    reopen();
    EXPECT_EQ(rowsIn("staging"), 0);
    EXPECT_EQ(rowsIn("staging_gone"), 0);
}

TEST_F(StorageIndexReads, RowsRoundTripEveryField) {
    // Logical size, allocated size, private size and file count come last, in that order. Private
    // size is left null here to show that a missing value survives the trip.
    IndexedItem item = makeItem(7, 3, "/a/file", ItemKind::symlink, 10, 4096, std::nullopt, 1);
    item.dev = 66;
    // SQLite integers are signed 64-bit, so this number cannot be stored as itself; the same bits
    // taken as signed are -6. The comparisons below need the unsigned value back.
    item.inode = std::numeric_limits<std::uint64_t>::max() - 5; // beyond the signed range
    item.linkCount = 3;
    // The fraction .75 tells cutting from rounding: the expected value is 1700000000, where
    // rounding would give 1700000001. The scan time below keeps its .25.
    item.modified = Date(1'700'000'000.75);
    // A bit is set by number next to a named flag, so the whole set of bits has to come back.
    item.flags = ItemFlags{ItemFlags::hardLinked, ItemFlags(1 << 20)};
    item.scannedAt = Date(1'700'000'100.25);
    add(item);
    add(makeItem(8, std::nullopt, "/top"));

    IndexedItem expected = item;
    expected.modified = Date(1'700'000'000); // whole seconds are stored
    EXPECT_EQ(index->item("/a/file"), expected);
    EXPECT_EQ(index->item(std::int64_t{7}), expected);
    EXPECT_EQ(index->item(std::int64_t{8})->parentID, std::nullopt);
    EXPECT_EQ(index->item("/missing"), std::nullopt);
    EXPECT_EQ(index->item(std::int64_t{99}), std::nullopt);

    // Several at once: those that exist, each once.
    const std::vector<std::int64_t> ids{99, 8, 7, 8};
    // Of the four ids, 99 has no row and 8 is asked for twice, which leaves two rows.
    auto found = index->itemsWithIDs(ids);
    // Sorted by id because the test asks for no particular order from itemsWithIDs.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    ASSERT_EQ(found.size(), 2U);
    EXPECT_EQ(found[0], expected);
    EXPECT_EQ(found[1].path, "/top");
    EXPECT_TRUE(index->itemsWithIDs({}).empty());
}

TEST_F(StorageIndexReads, DamagedValuesReadAsTheirDefaults) {
    // SQLite lets a column hold a value of another type, so such a row can exist. Everything but
    // the id, path and name is unusable here, and each field falls back on its own instead of the
    // read failing.
    db().execute("INSERT INTO items (id, parent, path, name, kind, logical, allocated, private, "
                 "files, dev, inode, nlink, mtime, flags, scanned) VALUES (1, 'x', 'p', 'n', 7, "
                 "'big', 2.5, 'none', 'f', 'd', 'i', 'many', 'then', 'bits', 'later')");
    // Only the kind is unusable in this row: the text 'file' is not read as a kind and gives
    // `other`, while the whole-number scan time next to it is still read.
    db().execute("INSERT INTO items (id, parent, path, name, kind, logical, allocated, private, "
                 "files, dev, inode, nlink, mtime, flags, scanned) VALUES (2, NULL, 'q', 'n', "
                 "'file', 0, 0, NULL, 0, 0, 0, 1, 0, 0, 1700000000)");

    const auto first = index->item(std::int64_t{1});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parentID, std::nullopt);
    EXPECT_EQ(first->kind, ItemKind::other);
    EXPECT_EQ(first->logicalSize, 0);
    // The stored 2.5 counts as damaged: it gives 0 and is not cut to 2.
    EXPECT_EQ(first->allocatedSize, 0);
    EXPECT_EQ(first->privateSize, std::nullopt);
    EXPECT_EQ(first->fileCount, 0);
    EXPECT_EQ(first->inode, 0U);
    // The link count falls back to 1, not 0, as does that of a row without columns below.
    EXPECT_EQ(first->linkCount, 1);
    EXPECT_EQ(first->modified, Date(0));
    EXPECT_EQ(first->flags, ItemFlags());
    EXPECT_EQ(first->scannedAt, Date(0));

    const auto second = index->item(std::int64_t{2});
    EXPECT_EQ(second->kind, ItemKind::other);
    EXPECT_EQ(second->scannedAt, Date(1'700'000'000));

    // A row without any of the columns.
    const IndexedItem empty = IndexedItemCodec::decode(Row());
    EXPECT_EQ(empty.id, 0);
    EXPECT_EQ(empty.path, "");
    EXPECT_EQ(empty.kind, ItemKind::other);
    EXPECT_EQ(empty.linkCount, 1);
    EXPECT_EQ(empty.fileCount, 0);
    // Read by position only when the row has the fifteen columns; by name otherwise.
    EXPECT_EQ(IndexedItemCodec::decodeSelected(Row()), empty);
}

TEST(PathLookupForms, TriesOtherFormsOnlyWhereTheirBytesDiffer) {
    const std::string composed = "/Users/caf\xC3\xA9";    // é as one code point
    const std::string decomposed = "/Users/cafe\xCC\x81"; // e + combining acute
    struct Case {
        std::string path;
        std::vector<std::string> forms;
    };
    // The path as given comes first, then its other form if the bytes differ, so the two spellings
    // of é give the same pair in opposite order. In the last case the é is valid, but the \xFF
    // before it makes the whole path count as bytes and no second form is tried.
    const Case cases[] = {
        {"/plain/ascii", {"/plain/ascii"}},
        {"/\xE6\x97\xA5\xE6\x9C\xAC", {"/\xE6\x97\xA5\xE6\x9C\xAC"}}, // same in every form
        {composed, {composed, decomposed}},
        {decomposed, {decomposed, composed}},
        {"/bad\xFF\xC3\xA9", {"/bad\xFF\xC3\xA9"}}, // not UTF-8: the bytes only
    };
    for (const auto& [path, forms] : cases) {
        EXPECT_EQ(pathLookupForms(path), forms) << path;
    }
}

TEST_F(StorageIndexReads, FindsAPathWrittenInTheOtherUnicodeForm) {
    const std::string composed = "/docs/r\xC3\xA9sum\xC3\xA9";
    const std::string decomposed = "/docs/re\xCC\x81sume\xCC\x81";
    // One row is stored decomposed and the other composed, so the lookups below cross over in both
    // directions.
    add(makeItem(1, std::nullopt, decomposed));
    add(makeItem(2, std::nullopt, "/other/caf\xC3\xA9"));

    EXPECT_EQ(index->item(composed)->id, 1);
    EXPECT_EQ(index->item("/other/cafe\xCC\x81")->id, 2);
    EXPECT_EQ(index->item(decomposed)->id, 1);
}

TEST_F(StorageIndexReads, SearchMatchesTheNameAsALiteralSubstring) {
    // In an SQL LIKE pattern % and _ are wildcards. Read that way, "50%_off" would also match
    // 50abcoff, 50%Xoff and 50X_off, so these names are here to be left out.
    const std::string names[] = {"50%_off.pdf", "50abcoff",    "50%Xoff",   "50X_off",
                                 "BIG50%_OFF",  "back\\slash", "backXslash"};
    std::int64_t id = 1;
    for (const auto& name : names) {
        // Allocated sizes run from 100 to 700 in the order of the names, which decides the order
        // of the results, largest first.
        add(makeItem(id, std::nullopt, "/s/" + name, ItemKind::file, 0, 100 * id));
        ++id;
    }
    // BIG50%_OFF matches although its case differs, and its 500 puts it before the 100 of
    // 50%_off.pdf.
    EXPECT_EQ(pathsOf(index->search("50%_off", std::nullopt, 0, 10)),
              (std::vector<std::string>{"/s/BIG50%_OFF", "/s/50%_off.pdf"}));
    EXPECT_EQ(pathsOf(index->search("k\\s", std::nullopt, 0, 10)),
              (std::vector<std::string>{"/s/back\\slash"}));
    // The first five names contain "50" and have sizes 100 to 500; the minimum of 350 leaves those
    // of 400 and 500.
    EXPECT_EQ(pathsOf(index->search("50", std::nullopt, 350, 10)),
              (std::vector<std::string>{"/s/BIG50%_OFF", "/s/50X_off"}));
    EXPECT_EQ(index->search("50", std::nullopt, 0, 2).size(), 2U);
}

TEST_F(StorageIndexReads, SearchByKindsWithAnEmptyListMeansAnyKind) {
    add(makeItem(1, std::nullopt, "/k/cache", ItemKind::directory, 0, 10));
    add(makeItem(2, std::nullopt, "/k/cache.db", ItemKind::file, 0, 20));
    add(makeItem(3, std::nullopt, "/k/cache.app", ItemKind::package, 0, 30));

    const auto all = pathsOf(index->search("cache", std::nullopt, 0, 10));
    EXPECT_EQ(all.size(), 3U);
    // An empty list must behave like no list. Taken literally, as a kind that is in an empty set,
    // it would match nothing.
    EXPECT_EQ(pathsOf(index->search("cache", std::vector<ItemKind>{}, 0, 10)), all);
    EXPECT_EQ(pathsOf(index->search(
                  "cache", std::vector<ItemKind>{ItemKind::directory, ItemKind::package}, 0, 10)),
              (std::vector<std::string>{"/k/cache.app", "/k/cache"}));
}

TEST_F(StorageIndexReads, LargestFilesStayStrictlyInsideTheFolder) {
    add(makeItem(1, std::nullopt, "/a"));
    add(makeItem(2, 1, "/a/b"));
    add(makeFile(3, 2, "/a/b/c/file", 300));
    // This path and /a/b.txt start with the text /a/b but are not inside that folder, so comparing
    // prefixes without the slash would wrongly include them.
    add(makeFile(4, 1, "/a/bc/file", 500));
    add(makeFile(5, 1, "/a/b.txt", 400));
    add(makeFile(6, 2, "/a/b/small", 10));
    // The largest row of all, but a folder, so it must not show up in any result.
    add(makeItem(7, 2, "/a/b/dir", ItemKind::directory, 0, 900));

    const auto whole = pathsOf(index->largestFiles(std::nullopt, 100, 10));
    EXPECT_EQ(whole, (std::vector<std::string>{"/a/bc/file", "/a/b.txt", "/a/b/c/file"}));
    // The root already ends in a slash; adding another to make a prefix would give "//" and match
    // nothing.
    EXPECT_EQ(pathsOf(index->largestFiles("/", 100, 10)), whole);
    EXPECT_EQ(pathsOf(index->largestFiles("/a/b", 0, 10)),
              (std::vector<std::string>{"/a/b/c/file", "/a/b/small"}));
    // The limit applies after the ordering: the one row returned is the largest, 500, and not the
    // first one stored.
    EXPECT_EQ(pathsOf(index->largestFiles("/a", 0, 1)), (std::vector<std::string>{"/a/bc/file"}));
}

TEST_F(StorageIndexReads, CountsFlagsInASubtreeOrEverywhere) {
    const ItemFlags denied = ItemFlags::denied;
    const struct {
        std::string path;
        ItemFlags flags;
    } rows[] = {{"/a", denied},
                {"/a/x", denied},
                {"/a/y", ItemFlags::skipped},
                {"/ab", denied},
                {"/b/z", ItemFlags{denied, ItemFlags::incomplete}}};
    std::int64_t id = 1;
    for (const auto& row : rows) {
        IndexedItem item = makeItem(id++, std::nullopt, row.path);
        item.flags = row.flags;
        add(item);
    }
    EXPECT_EQ(index->count(denied), 4);
    EXPECT_EQ(index->count(denied, "/"), 4);
    // Unlike largestFiles, the count includes the folder itself: /a and /a/x make 2, while /ab
    // only shares the prefix.
    EXPECT_EQ(index->count(denied, "/a"), 2);
    // A row counts if it has at least one of the flags: two denied and one skipped make 3, though
    // no row has both.
    EXPECT_EQ(index->count(ItemFlags{denied, ItemFlags::skipped}, "/a"), 3);
    EXPECT_EQ(index->count(denied, "/none"), 0);
    EXPECT_EQ(index->itemCount(), 5);
    EXPECT_EQ(pathsOf(index->items(denied, 10)),
              (std::vector<std::string>{"/a", "/a/x", "/ab", "/b/z"}));
    EXPECT_EQ(pathsOf(index->items(denied, 2)), (std::vector<std::string>{"/a", "/a/x"}));
}

TEST_F(StorageIndexReads, AncestorsRunNearestFirstAndStopAt4096) {
    const std::int64_t levels = 4100;
    // One transaction for all 4100 rows, so that SQLite does not commit each one separately.
    db().transaction([&] {
        // Ancestors follow parent ids only, so the paths need not nest.
        add(makeItem(1, std::nullopt, "/d"));
        for (std::int64_t id = 2; id <= levels; ++id) {
            add(makeItem(id, id - 1, "/d" + std::to_string(id)));
        }
    });
    const auto top = index->item(std::int64_t{1});
    EXPECT_TRUE(index->ancestors(*top).empty());

    const auto third = index->item(std::int64_t{3});
    const auto fromThird = index->ancestors(*third);
    ASSERT_EQ(fromThird.size(), 2U);
    EXPECT_EQ(fromThird[0].id, 2);
    EXPECT_EQ(fromThird[1].id, 1);

    const auto deepest = index->item(levels);
    // Starting from id 4100 the chain runs from 4099 down to 4, which is 4096 rows; ids 3, 2 and 1
    // lie beyond the limit and are dropped without an error.
    const auto chain = index->ancestors(*deepest);
    ASSERT_EQ(chain.size(), 4096U);
    EXPECT_EQ(chain.front().id, levels - 1);
    EXPECT_EQ(chain.back().id, levels - 4096);

    // A parent id without a row ends the chain.
    EXPECT_TRUE(index->ancestors(makeItem(0, 12345678, "/orphan")).empty());
}

TEST_F(StorageIndexReads, ChildrenFollowTheChosenOrder) {
    add(makeItem(1, std::nullopt, "/p"));
    // The sizes, dates and file counts are chosen so that the five sort orders all differ; a sort
    // that used the wrong column would fail. The capital B matters too: compared by bytes, Banana
    // would come before apple.
    IndexedItem banana = makeItem(2, 1, "/p/Banana", ItemKind::file, 30, 100, 100, 1);
    banana.modified = Date(300);
    IndexedItem apple = makeItem(3, 1, "/p/apple", ItemKind::file, 20, 300, 300, 2);
    apple.modified = Date(100);
    IndexedItem cherry = makeItem(4, 1, "/p/cherry", ItemKind::directory, 10, 200, 200, 5);
    cherry.modified = Date(200);
    for (const auto& item : {banana, apple, cherry}) {
        add(item);
    }
    const struct {
        ItemSort sort;
        std::vector<std::string> names;
    } cases[] = {
        {ItemSort::allocated, {"apple", "cherry", "Banana"}},
        {ItemSort::logical, {"Banana", "apple", "cherry"}},
        {ItemSort::name, {"apple", "Banana", "cherry"}},
        {ItemSort::modified, {"Banana", "cherry", "apple"}},
        {ItemSort::files, {"cherry", "apple", "Banana"}},
    };
    for (const auto& [sort, names] : cases) {
        std::vector<std::string> got;
        for (const auto& child : index->children(1, sort, 10, 0)) {
            got.push_back(child.name);
        }
        EXPECT_EQ(got, names) << rawValue(sort);
    }
    // The last two arguments are limit and offset: one row after skipping apple gives Banana.
    EXPECT_EQ(pathsOf(index->children(1, ItemSort::name, 1, 1)),
              (std::vector<std::string>{"/p/Banana"}));
    // A limit of -1 means no limit.
    EXPECT_EQ(index->children(1, ItemSort::name, -1, 0).size(), 3U);
    EXPECT_EQ(index->childCount(1), 3);
    EXPECT_EQ(index->childCount(2), 0);
    EXPECT_EQ(pathsOf(index->topLevelItems()), (std::vector<std::string>{"/p"}));
}

// The name must match in full, so .github is left out, and so is the plain file .git although it
// is the largest of the three. The rest come largest first.
TEST_F(StorageIndexReads, DirectoriesByNameAreFoldersAndPackagesOnly) {
    add(makeItem(1, std::nullopt, "/x/.git", ItemKind::directory, 0, 10));
    add(makeItem(2, std::nullopt, "/y/.git", ItemKind::package, 0, 20));
    add(makeItem(3, std::nullopt, "/z/.git", ItemKind::file, 0, 30));
    add(makeItem(4, std::nullopt, "/z/.github", ItemKind::directory, 0, 40));
    EXPECT_EQ(pathsOf(index->directories(".git", 10)),
              (std::vector<std::string>{"/y/.git", "/x/.git"}));
    EXPECT_EQ(index->directories(".git", 1).size(), 1U);
}

TEST_F(StorageIndexReads, RootsReadLeniently) {
    db().execute("INSERT INTO roots (path, kind, scanned, duration, items, denied) VALUES "
                 "('/b', 'nightly', 1700000000, 2, 10, 1), ('/a', 'fullHome', 1.5, 0.25, 'x', "
                 "2.5), (x'33', 'quick', 'then', 'long', 4, 5)");
    // No row is dropped for a bad value. The unknown kind 'nightly' becomes custom, the counts 'x'
    // and 2.5 become 0, the texts in the date and duration columns become 0, and the blob path
    // becomes an empty string.
    const auto roots = index->roots();
    ASSERT_EQ(roots.size(), 3U);
    // Ordered by path: a blob sorts after every text in SQLite.
    EXPECT_EQ(roots[0], (ScanRootRecord{"/a", ScanKind::fullHome, Date(1.5), 0.25, 0, 0}));
    EXPECT_EQ(roots[1], (ScanRootRecord{"/b", ScanKind::custom, Date(1'700'000'000), 2, 10, 1}));
    EXPECT_EQ(roots[2], (ScanRootRecord{"", ScanKind::quick, Date(0), 0, 4, 5}));
}

TEST_F(StorageIndexReads, FileFiltersBindEveryValue) {
    add(makeItem(1, std::nullopt, "/home/u"));
    add(makeFile(2, 1, "/home/u/a", 500));
    add(makeFile(3, 1, "/home/u/b", 500));
    add(makeFile(4, 1, "/home/u/c", 700));
    add(makeFile(5, 1, "/home/u2/d", 500));
    add(makeFile(6, 1, "/home/u/e", 100));
    add(makeFile(7, 1, "/home/u/f", 100));
    add(makeItem(8, 1, "/home/u/dir", ItemKind::directory, 500, 500));

    // The size 100 files fall under the minimum of 200, and d lies in /home/u2, which only shares
    // the prefix. Files a and b tie at 500, and the test fixes a before b.
    EXPECT_EQ(pathsOf(index->filesMatching(FileFilter::largestAllocatedBelow("/home/u", 200, 5))),
              (std::vector<std::string>{"/home/u/c", "/home/u/a", "/home/u/b"}));
    EXPECT_EQ(index->filesMatching(FileFilter::largestAllocatedBelow("/home/u", 200, 1)).size(),
              1U);
    // Six is the number of rows made with makeFile; the folder of size 500 is not counted.
    EXPECT_EQ(index->filesMatching(FileFilter::largestAllocatedBelow("/", 0, 100)).size(), 6U);

    // Sorted here because the test asks for no order from this filter.
    auto plain = pathsOf(index->filesMatching(FileFilter::plainFilesBelow("/home/u", 200)));
    std::sort(plain.begin(), plain.end());
    EXPECT_EQ(plain, (std::vector<std::string>{"/home/u/a", "/home/u/b", "/home/u/c"}));
    EXPECT_EQ(index->filesMatching(FileFilter::plainFilesBelow("/", 0)).size(), 6U);

    // Only sizes shared within the filter's rows count: /home/u2/d is outside the folder.
    const auto sharedSizes = [&](const FileFilter& filter) {
        std::vector<std::pair<std::int64_t, std::int64_t>> sizes;
        for (const StorageIndex::SharedSize& shared : index->sharedLogicalSizes(filter)) {
            sizes.emplace_back(shared.logicalSize, shared.files);
        }
        return sizes;
    };
    using Sizes = std::vector<std::pair<std::int64_t, std::int64_t>>;
    // The 700 occurs once and is left out; the two shared sizes come largest first.
    EXPECT_EQ(sharedSizes(FileFilter::plainFilesBelow("/home/u", 0)), (Sizes{{500, 2}, {100, 2}}));
    // From the root d joins a and b, which makes three files of 500, and the minimum removes the
    // pair of 100.
    EXPECT_EQ(sharedSizes(FileFilter::plainFilesBelow("/", 200)), (Sizes{{500, 3}}));
    // A filter with its own order and limit is counted as it selects.
    EXPECT_EQ(sharedSizes(FileFilter::largestAllocatedBelow("/home/u", 0, 2)), (Sizes{}));

    // Outside text is only ever a value.
    EXPECT_TRUE(
        index->filesMatching(FileFilter::largestAllocatedBelow("/x' OR 1=1 --", 0, 10)).empty());
}

TEST(ItemSort, RawTextsAndClauses) {
    const struct {
        ItemSort sort;
        const char* raw;
        const char* clause;
    } cases[] = {
        {ItemSort::allocated, "allocated", "allocated DESC"},
        {ItemSort::logical, "logical", "logical DESC"},
        {ItemSort::name, "name", "name COLLATE NOCASE ASC"},
        {ItemSort::modified, "modified", "mtime DESC"},
        {ItemSort::files, "files", "files DESC"},
    };
    for (const auto& [sort, raw, clause] : cases) {
        EXPECT_EQ(rawValue(sort), raw);
        // rawValue and itemSort have to stay each other's inverse, so a new sort needs its text in
        // both.
        EXPECT_EQ(itemSort(raw), sort);
        EXPECT_EQ(orderByClause(sort), clause);
    }
    // Unknown texts give no value instead of a default order, and the case has to match.
    EXPECT_EQ(itemSort("size"), std::nullopt);
    EXPECT_EQ(itemSort("Name"), std::nullopt);
}

TEST(ScanRootRecord, JSONUsesTheFieldNamesAndRequiresEveryKey) {
    const ScanRootRecord record{"/home/u", ScanKind::fullHome, Date(1'700'000'000), 12.5, 40, 2};
    const JSONValue json = JSONValue::from(record);
    // The keys come out in alphabetical order, and the whole-second date has no decimal point.
    EXPECT_EQ(json.serialized(),
              R"({"deniedDirectories":2,"duration":12.5,"items":40,"kind":"fullHome",)"
              R"("path":"/home/u","scannedAt":1700000000})");
    EXPECT_EQ(json.decode<ScanRootRecord>(), record);
    const JSONValue iso = toJSON(record, DateForm::iso8601);
    EXPECT_EQ(iso["scannedAt"]->serialized(), R"("2023-11-14T22:13:20Z")");
    // Decoding takes either form of date without being told which one was written.
    EXPECT_EQ(iso.decode<ScanRootRecord>(), record);

    EXPECT_THROW(JSONValue::parse(R"({"path":"/a","kind":"quick","scannedAt":0,"duration":1,)"
                                  R"("items":1})")
                     .decode<ScanRootRecord>(),
                 JSONDecodingError);
    // An unknown kind is an error in JSON, whereas the same text in the roots table reads as
    // custom.
    EXPECT_THROW(JSONValue::parse(R"({"path":"/a","kind":"nightly","scannedAt":0,"duration":1,)"
                                  R"("items":1,"deniedDirectories":0})")
                     .decode<ScanRootRecord>(),
                 JSONDecodingError);
}

} // namespace
} // namespace orvane

/*
 * Checks how staged rows take the place of a subtree in items, and what has to stay in step with
 * that: parent links, the totals of the ancestors, recorded roots, dirty marks and staging itself.
 * The fixture stores a small tree with totals set by hand; a test stages rows, calls commitStaging
 * with the row of the root, and reads the outcome through the index or by SQL. Removal, the
 * correction of ancestors and the clearing of incomplete flags are tested on the same tree. The
 * last tests compare the two ways a commit can write items, copying and promoting, and make a
 * promotion fail.
 */
#include "IndexTestSupport.hpp"
#include "OrvaneStorage/Index/IDReservationError.hpp"
#include "OrvaneStorage/Index/Internal/IndexedItemCodec.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orvane {
namespace {

using testing::IndexFixture;
using testing::makeFile;
using testing::makeItem;

// Every row a query returns, as values that compare.
std::vector<std::vector<SQLValue>> valuesOf(Database& db, const std::string& sql) {
    std::vector<std::vector<SQLValue>> rows;
    for (const Row& row : db.query(sql)) {
        rows.push_back(row.values());
    }
    return rows;
}

// Values stand in the order logical, allocated, private, files, which the braces in the tests
// follow. No private size means that it is unknown, which is not the same as zero.
struct Totals {
    std::int64_t logical;
    std::int64_t allocated;
    std::optional<std::int64_t> privateBytes;
    std::int64_t files;
    friend bool operator==(const Totals&, const Totals&) = default;
};

// /r (1) > /r/a (2) > /r/a/old (3) > /r/a/old/f (4), and /r/a/oldx (5) beside the old root.
class StorageIndexCommit : public ::testing::Test, protected IndexFixture {
protected:
    // The totals are larger than what the rows add up to: /r/a claims 600, but its two folders
    // hold 150. A commit that summed the children again would therefore give other numbers than
    // one that carries the difference upward, and the tests expect the latter.
    void SetUp() override {
        for (const auto& item : {
                 makeItem(1, std::nullopt, "/r", ItemKind::directory, 1000, 1000, 1000, 10),
                 makeItem(2, 1, "/r/a", ItemKind::directory, 600, 600, 600, 6),
                 makeItem(3, 2, "/r/a/old", ItemKind::directory, 100, 100, 100, 1),
                 makeFile(4, 3, "/r/a/old/f", 100),
                 makeItem(5, 2, "/r/a/oldx", ItemKind::directory, 50, 50, 50, 1),
             }) {
            index->upsert(item);
        }
    }

    Totals totalsOf(const std::string& path) const {
        const auto item = index->item(path);
        EXPECT_TRUE(item) << path;
        // A missing row yields -1 throughout, so the comparison fails with a message instead of
        // reading an empty optional.
        return item ? Totals{item->logicalSize, item->allocatedSize, item->privateSize,
                             item->fileCount}
                    : Totals{-1, -1, -1, -1};
    }

    std::vector<Row> everyRow(const std::string& table) const {
        // Sorted by the first column, so that two readings can be compared row by row.
        return db().query("SELECT * FROM " + table + " ORDER BY 1");
    }

    std::vector<std::string> rootPaths() const {
        std::vector<std::string> paths;
        for (const auto& root : index->roots()) {
            paths.push_back(root.path);
        }
        return paths;
    }

    void recordRoot(const std::string& path) {
        // Written by SQL, so that a root can be recorded without committing anything. The fixed
        // values come back in the test that compares whole records.
        index->db()->execute("INSERT INTO roots (path, kind, scanned, duration, items, denied) "
                             "VALUES (?, 'custom', 1, 1, 1, 0)",
                             {path});
    }
};

TEST_F(StorageIndexCommit, ANewRootAddsItsTotalsToEveryAncestorOnce) {
    // The walk does not know the root's parent row; the commit attaches it.
    const IndexedItem root =
        makeItem(10, std::nullopt, "/r/a/new", ItemKind::directory, 300, 200, 150, 3);
    // The file names the root's id 10 as its parent before any row with that id is in items.
    index->stage(std::vector{makeFile(11, 10, "/r/a/new/f", 120)});
    index->commitStaging(root, std::nullopt);

    EXPECT_EQ(index->item("/r/a/new")->parentID, 2);
    EXPECT_EQ(index->item("/r/a/new/f")->parentID, 10);
    EXPECT_EQ(rowsIn("staging"), 0);
    // Each ancestor gains the root's own totals: 600 + 300, 600 + 200, 600 + 150 and 6 + 3. The
    // staged file of 120 is not added on top.
    EXPECT_EQ(totalsOf("/r/a"), (Totals{900, 800, 750, 9}));
    EXPECT_EQ(totalsOf("/r"), (Totals{1300, 1200, 1150, 13}));

    // The same root again with the same totals is a difference of zero, so the ancestors must not
    // grow a second time. The new id of the file shows that the rows were replaced all the same.
    index->stage(std::vector{makeFile(12, 10, "/r/a/new/f", 120)});
    index->commitStaging(root, std::nullopt);
    EXPECT_EQ(totalsOf("/r/a"), (Totals{900, 800, 750, 9}));
    EXPECT_EQ(totalsOf("/r"), (Totals{1300, 1200, 1150, 13}));
    EXPECT_EQ(index->item("/r/a/new/f")->id, 12);
}

TEST_F(StorageIndexCommit, ARecommitReplacesTheOldSubtreeAndCarriesTheDifference) {
    // The new file hangs below id 3, the id that the root keeps when it is committed again.
    index->stage(std::vector{makeFile(12, 3, "/r/a/old/g", 40)});
    index->commitStaging(makeItem(3, std::nullopt, "/r/a/old", ItemKind::directory, 40, 40, 40, 1),
                         std::nullopt);

    EXPECT_EQ(index->item("/r/a/old/f"), std::nullopt);
    EXPECT_TRUE(index->item("/r/a/old/g"));
    // /r/a/oldx begins with the same letters as the root but does not lie below it, so it has to
    // stay.
    EXPECT_TRUE(index->item("/r/a/oldx"));
    // The folder went from 100 to 40, so 60 comes off each size above it. The file count was 1
    // before and after and does not change.
    EXPECT_EQ(totalsOf("/r/a"), (Totals{540, 540, 540, 6}));
    EXPECT_EQ(totalsOf("/r"), (Totals{940, 940, 940, 10}));
}

TEST_F(StorageIndexCommit, ARootWhoseFolderIsNotIndexedStandsAlone) {
    const auto before = everyRow("items");
    index->stage(std::vector{makeFile(21, 20, "/elsewhere/x/f", 10)});
    // No row has the id 999 and no row exists for /elsewhere. The parent id that was passed in
    // must not be stored, or the row would point at nothing.
    index->commitStaging(makeItem(20, 999, "/elsewhere/x", ItemKind::directory, 10, 10, 10, 1),
                         std::nullopt);

    EXPECT_EQ(index->item("/elsewhere/x")->parentID, std::nullopt);
    auto after = everyRow("items");
    // Taking out the rows added here, with ids from 20 up, leaves what must equal the earlier
    // reading value for value.
    std::erase_if(after, [](const Row& row) { return row["id"].intValue().value_or(0) >= 20; });
    EXPECT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
        EXPECT_EQ(after[i].values(), before[i].values());
    }
    // /r and the new root both count as top level, since neither has a parent.
    EXPECT_EQ(index->topLevelItems().size(), 2U);
}

TEST_F(StorageIndexCommit, TheVolumeRootReplacesEverythingAndHasNoParent) {
    index->markDirty("/r/a", true, Date(5));
    index->stage(std::vector{makeItem(31, 30, "/etc", ItemKind::directory, 0, 0, 0, 0)});
    // Everything lies below "/", so the five rows of the fixture go and the root and /etc remain.
    // The parent 7 is dropped, because nothing can be above this root.
    index->commitStaging(makeItem(30, 7, "/", ItemKind::directory, 0, 0, 0, 0), std::nullopt);

    EXPECT_EQ(index->itemCount(), 2);
    EXPECT_EQ(index->item("/")->parentID, std::nullopt);
    EXPECT_EQ(index->item("/")->name, "/");
    EXPECT_TRUE(index->dirtyPaths().empty());
}

TEST_F(StorageIndexCommit, RootsBelowTheCommittedRootAreDroppedButNotTheirNeighbours) {
    for (const char* path : {"/a/b", "/a/b/c", "/ab", "/a"}) {
        recordRoot(path);
    }
    // The half second in the time shows that fractions survive being stored.
    const ScanRootRecord record{"/a", ScanKind::fullHome, Date(1'700'000'000.5), 2.5, 77, 3};
    index->commitStaging(makeItem(40, std::nullopt, "/a"), record);
    // /a replaces its earlier record and takes /a/b and /a/b/c with it. /ab only shares the first
    // letters and keeps its values.
    EXPECT_EQ(index->roots(),
              (std::vector<ScanRootRecord>{record, {"/ab", ScanKind::custom, Date(1), 1, 1, 0}}));

    // Without a record only the roots below change.
    recordRoot("/z/y");
    recordRoot("/zz");
    index->commitStaging(makeItem(41, std::nullopt, "/z"), std::nullopt);
    // /z/y is gone, yet /z itself is not listed, because no record was passed for it.
    EXPECT_EQ(rootPaths(), (std::vector<std::string>{"/a", "/ab", "/zz"}));
}

TEST_F(StorageIndexCommit, DirtyMarksOnAndBelowTheRootAreSettled) {
    // The byte for "0" comes directly after the one for "/", so /r/a/old0 lies just past the last
    // path below /r/a/old. A range of paths that included its upper end would settle this mark
    // too.
    for (const char* path : {"/r/a", "/r/a/old", "/r/a/old/deep/er", "/r/a/oldx", "/r/a/old0"}) {
        index->markDirty(path, false, Date(1));
    }
    index->commitStaging(
        makeItem(3, std::nullopt, "/r/a/old", ItemKind::directory, 100, 100, 100, 1), std::nullopt);
    // The mark on the parent stays, since a commit of one folder says nothing about the rest of
    // /r/a.
    EXPECT_EQ(
        index->dirtyPaths(),
        (std::vector<DirtyMark>{{"/r/a", false}, {"/r/a/old0", false}, {"/r/a/oldx", false}}));
}

TEST_F(StorageIndexCommit, AFailedCommitKeepsTheOldSubtreeTotalsAndStagedRows) {
    // A staged path that already exists outside the subtree breaks the unique path index.
    index->stage(std::vector{makeFile(50, 3, "/r/a/oldx", 10), makeFile(51, 3, "/r/a/old/n", 10)});
    const auto before = everyRow("items");
    // The conflict shows up inside the commit, so whatever had been done by then, such as removing
    // the old rows or correcting totals, must be undone.
    EXPECT_THROW(index->commitStaging(
                     makeItem(3, std::nullopt, "/r/a/old", ItemKind::directory, 20, 20, 20, 2),
                     ScanRootRecord{"/r/a/old", ScanKind::custom, Date(1), 1, 2, 0}),
                 DatabaseError);
    const auto after = everyRow("items");
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].values(), before[i].values());
    }
    // The staged rows stay as well, and the record passed along must not appear among the roots.
    EXPECT_EQ(rowsIn("staging"), 2);
    EXPECT_TRUE(index->roots().empty());
}

TEST_F(StorageIndexCommit, TheCommitLeavesTheConnectionsSecureDeletionAsItWas) {
    // The commit empties staging without zeroing its pages; every other deletion on the
    // connection keeps whatever setting the connection had.
    const std::pair<std::string, std::int64_t> settings[] = {{"0", 0}, {"1", 1}, {"FAST", 2}};
    // SQLite reports FAST as 2, so each setting is paired with the number it reads back as.
    for (const auto& [name, setting] : settings) {
        db().execute("PRAGMA secure_delete=" + name);
        // Id 60 can be used in each round, because the row from the round before lies in the
        // subtree being replaced.
        index->stage(std::vector{makeFile(60, 3, "/r/a/old/n", 10)});
        index->commitStaging(
            makeItem(3, std::nullopt, "/r/a/old", ItemKind::directory, 10, 10, 10, 1),
            std::nullopt);
        EXPECT_EQ(rowsIn("staging"), 0) << setting;
        EXPECT_EQ(db().scalar("PRAGMA secure_delete"), SQLValue(setting)) << setting;
    }
}

TEST_F(StorageIndexCommit, ARootOfUnknownPrivateSizeMakesTheAncestorsUnknown) {
    index->commitStaging(
        makeItem(60, std::nullopt, "/r/a/cloned", ItemKind::directory, 10, 10, std::nullopt, 1),
        std::nullopt);
    // The known sizes add up as usual, 600 + 10, but a sum with an unknown part is itself unknown.
    // The neighbour /r/a/oldx is no ancestor and keeps its value.
    EXPECT_EQ(totalsOf("/r/a"), (Totals{610, 610, std::nullopt, 7}));
    EXPECT_EQ(totalsOf("/r"), (Totals{1010, 1010, std::nullopt, 11}));
    EXPECT_EQ(totalsOf("/r/a/oldx"), (Totals{50, 50, 50, 1}));

    // Known again below does not make the sums above known: other content is still unmeasured.
    index->commitStaging(
        makeItem(60, std::nullopt, "/r/a/cloned", ItemKind::directory, 10, 10, 10, 1),
        std::nullopt);
    EXPECT_EQ(totalsOf("/r"), (Totals{1010, 1010, std::nullopt, 11}));
}

TEST_F(StorageIndexCommit, TheUpwardCorrectionClampsAtZeroAndStopsAt4096Rows) {
    // A logical size of 10 is smaller than the 100 about to be taken off, and a NULL private size
    // has nothing to take 7 from.
    index->db()->execute("UPDATE items SET logical = 10, private = NULL WHERE path = '/r/a'");
    index->correctAncestors(2, SizeDelta{-100, -5, -7, -1});
    // The correction begins at the row whose id is given: 10 - 100 stops at 0, 600 - 5 = 595, and
    // the unknown size stays unknown.
    EXPECT_EQ(totalsOf("/r/a"), (Totals{0, 595, std::nullopt, 5}));
    // The full 100 comes off /r, not the 10 that /r/a was able to give.
    EXPECT_EQ(totalsOf("/r"), (Totals{900, 995, 993, 9}));

    // A difference of unknown private size makes the known 993 above unknown.
    index->correctAncestors(2, SizeDelta{1, 1, std::nullopt, 1});
    EXPECT_EQ(totalsOf("/r"), (Totals{901, 996, std::nullopt, 10}));

    // A cycle of parent ids is followed no further than the chain limit.
    index->db()->execute("UPDATE items SET parent = 2 WHERE id = 1");
    index->correctAncestors(1, SizeDelta{1, 0, 0, 0});
    // The 4096 steps alternate between the two rows, which makes 2048 additions of 1 for each.
    EXPECT_EQ(totalsOf("/r").logical, 901 + 2048);
    EXPECT_EQ(totalsOf("/r/a").logical, 1 + 2048);
}

TEST_F(StorageIndexCommit, RemovingASubtreeTakesItsTotalsOffTheAncestors) {
    for (const char* path : {"/r/a/old", "/r/a/old/x", "/r/a/oldx"}) {
        recordRoot(path);
    }
    index->markDirty("/r/a/old", true, Date(1));
    // Smaller than the 100 that the removal takes off, so that the lower bound of zero is reached
    // here too.
    index->db()->execute("UPDATE items SET logical = 30, private = NULL WHERE path = '/r/a'");

    index->removeSubtree("/r/a/old");
    EXPECT_EQ(index->item("/r/a/old"), std::nullopt);
    EXPECT_EQ(index->item("/r/a/old/f"), std::nullopt);
    EXPECT_TRUE(index->item("/r/a/oldx"));
    // Allocated falls from 600 to 500 and the count from 6 to 5; logical stops at 0, and the
    // unknown private size is not made into a number.
    EXPECT_EQ(totalsOf("/r/a"), (Totals{0, 500, std::nullopt, 5}));
    EXPECT_EQ(totalsOf("/r"), (Totals{900, 900, 900, 9}));
    EXPECT_EQ(rootPaths(), (std::vector<std::string>{"/r/a/oldx"}));
    // Unlike a commit, a removal leaves the dirty mark in place.
    EXPECT_EQ(index->dirtyPaths(), (std::vector<DirtyMark>{{"/r/a/old", true}}));
}

TEST_F(StorageIndexCommit, RemovingAPathThatIsNotIndexedChangesNothing) {
    recordRoot("/ghost");
    recordRoot("/ghost/inner");
    const auto before = everyRow("items");
    // /ghost is recorded as a root but has no row in items, and without a row nothing is removed,
    // not even the root records.
    index->removeSubtree("/ghost");
    // This is the beginning of two names but no path of its own, so it must match nothing.
    index->removeSubtree("/r/a/ol");
    EXPECT_EQ(rootPaths(), (std::vector<std::string>{"/ghost", "/ghost/inner"}));
    EXPECT_EQ(everyRow("items").size(), before.size());
    EXPECT_EQ(totalsOf("/r"), (Totals{1000, 1000, 1000, 10}));
}

// Two names that differ only in their Unicode form are two files here, so writes match the
// exact bytes while reads also try the other form.
TEST_F(StorageIndexCommit, WritesMatchTheExactBytesOfAPath) {
    // The same letter in two spellings: one code point of two bytes here, and below a plain e
    // followed by a combining accent.
    const std::string composed = "/r/a/caf\xC3\xA9";
    const std::string decomposed = "/r/a/cafe\xCC\x81";
    index->commitStaging(
        makeItem(70, std::nullopt, composed, ItemKind::directory, 100, 100, 100, 1), std::nullopt);
    ASSERT_EQ(totalsOf("/r/a"), (Totals{700, 700, 700, 7}));

    // A lookup that also tried the other form would find the composed folder here and delete it.
    index->removeSubtree(decomposed);
    EXPECT_TRUE(index->item(composed));
    EXPECT_EQ(totalsOf("/r/a"), (Totals{700, 700, 700, 7}));

    index->commitStaging(makeItem(71, std::nullopt, decomposed, ItemKind::directory, 5, 5, 5, 1),
                         std::nullopt);
    // With both stored, each spelling finds its own row, so the exact match goes before the other
    // form.
    EXPECT_EQ(index->item(composed)->id, 70);
    EXPECT_EQ(index->item(decomposed)->id, 71);
    // The second folder is added beside the first, 700 + 5, and does not replace it.
    EXPECT_EQ(totalsOf("/r/a"), (Totals{705, 705, 705, 8}));
}

TEST_F(StorageIndexCommit, UpsertReplacesTheRowWithTheSameIdOrPath) {
    index->upsert(makeFile(80, 2, "/r/a/u", 1));
    // The path is taken by id 80, so the new row pushes the old one out instead of failing on the
    // unique path.
    index->upsert(makeFile(81, 2, "/r/a/u", 2));
    EXPECT_EQ(index->item(std::int64_t{80}), std::nullopt);
    EXPECT_EQ(index->item("/r/a/u")->id, 81);
    // Here the id is the same and the path differs, so the row in effect moves and the old path is
    // free again.
    index->upsert(makeFile(81, 2, "/r/a/v", 3));
    EXPECT_EQ(index->item("/r/a/u"), std::nullopt);
    EXPECT_EQ(index->item("/r/a/v")->allocatedSize, 3);
}

TEST_F(StorageIndexCommit, ClearingIncompleteStopsWhereADeniedRowRemains) {
    // One chain leads from "/" through /v, /v/x, /v/x/a and /v/x/a/b down to /v/x/a/b/c; /v/z is a
    // denied folder beside it. Each ancestor but /v/x starts as incomplete.
    const struct {
        std::int64_t id;
        std::optional<std::int64_t> parent;
        const char* path;
        ItemFlags flags;
    } rows[] = {
        {100, std::nullopt, "/", ItemFlags::incomplete},
        {101, 100, "/v", ItemFlags::incomplete},
        {102, 101, "/v/z", ItemFlags::denied},
        {103, 101, "/v/x", ItemFlags()},
        {104, 103, "/v/x/a", ItemFlags::incomplete},
        {105, 104, "/v/x/a/b", ItemFlags{ItemFlags::incomplete, ItemFlags::skipped}},
        {106, 105, "/v/x/a/b/c", ItemFlags::incomplete},
    };
    for (const auto& row : rows) {
        IndexedItem item = makeItem(row.id, row.parent, row.path);
        item.flags = row.flags;
        index->upsert(item);
    }
    const auto flagsOf = [&](const char* path) { return index->item(path)->flags; };

    // The flags are cleared above the path that is given, not on it. Its own flag stays and does
    // not hold back its parent, which loses incomplete but keeps skipped.
    index->clearIncomplete("/v/x/a/b/c");
    EXPECT_EQ(flagsOf("/v/x/a/b"), ItemFlags::skipped);
    EXPECT_EQ(flagsOf("/v/x/a"), ItemFlags());
    // /v still has the denied child /v/z, so it is rightly incomplete, and so is everything above
    // it.
    EXPECT_EQ(flagsOf("/v"), ItemFlags::incomplete);
    EXPECT_EQ(flagsOf("/"), ItemFlags::incomplete);
    EXPECT_EQ(flagsOf("/v/x/a/b/c"), ItemFlags::incomplete);

    // With the denial gone, the second call passes the rows that are clear already and reaches the
    // top.
    index->upsert(makeItem(102, 101, "/v/z"));
    index->clearIncomplete("/v/x/a/b/c");
    EXPECT_EQ(flagsOf("/v"), ItemFlags());
    EXPECT_EQ(flagsOf("/"), ItemFlags());
}

TEST_F(StorageIndexCommit, ALargeStagedScanCommitsAsOneRoot) {
    constexpr int folders = 100;
    constexpr int filesPerFolder = 999;
    std::int64_t next = index->reserveIDs(20000);
    std::int64_t limit = next + 20000;
    // Ids are handed out from blocks of 20000, as a long scan would take them. The 100001 ids
    // needed here use up five blocks and begin a sixth.
    const auto newID = [&] {
        if (next == limit) {
            next = index->reserveIDs(20000);
            limit = next + 20000;
        }
        return next++;
    };
    const std::int64_t rootID = newID();
    std::vector<IndexedItem> buffer;
    buffer.reserve(4096);
    std::int64_t staged = 0;
    const auto emit = [&](IndexedItem item) {
        buffer.push_back(std::move(item));
        // The 100000 rows fill the buffer exactly 25 times, so the last call to stage below passes
        // an empty batch, which is allowed.
        if (buffer.size() == 4000) {
            index->stage(buffer);
            staged += static_cast<std::int64_t>(buffer.size());
            buffer.clear();
        }
    };
    for (int f = 0; f < folders; ++f) {
        // The id is taken before the files are made, as they refer to it, while the folder's own
        // row is staged after them. Staging therefore has to accept children ahead of their
        // parent.
        const std::int64_t folderID = newID();
        const std::string folder = "/big/d" + std::to_string(f);
        for (int i = 0; i < filesPerFolder; ++i) {
            emit(makeFile(newID(), folderID, folder + "/f" + std::to_string(i), 4096 + i));
        }
        emit(makeItem(folderID, rootID, folder, ItemKind::directory, 1, 1, 1, filesPerFolder));
    }
    index->stage(buffer);
    staged += static_cast<std::int64_t>(buffer.size());
    ASSERT_EQ(staged, folders * (filesPerFolder + 1));
    ASSERT_EQ(rowsIn("staging"), staged);

    index->commitStaging(makeItem(rootID, std::nullopt, "/big"),
                         ScanRootRecord{"/big", ScanKind::custom, Date(1), 1, staged, 0});
    EXPECT_EQ(rowsIn("staging"), 0);
    // The five rows of the fixture, the staged ones, and the root, which is passed to the commit
    // and never staged.
    EXPECT_EQ(index->itemCount(), 5 + staged + 1);
    EXPECT_EQ(index->childCount(rootID), folders);
    // File i has a size of 4096 + i, so the largest in a folder is the last one, f998.
    EXPECT_EQ(index->children(index->item("/big/d42")->id, ItemSort::allocated, 1, 0)[0].path,
              "/big/d42/f998");
    // Each folder has a file of this size, so just the size is checked and not the path.
    EXPECT_EQ(index->largestFiles("/big", 0, 1)[0].allocatedSize, 4096 + filesPerFolder - 1);
}

// Where the staged rows outnumber the rows that stay, the commit turns `staging` into `items`
// instead of copying; either way the rows, totals and schema come out the same.
TEST_F(StorageIndexCommit, ACommitGivesTheSameRowsWhetherItCopiesOrPromotesStaging) {
    // The root's old rows do not count among those that stay. With /s that leaves four rows plus
    // rowsBeside: 4 or 7 against 30 staged rows promote, 44 against 30 copy.
    struct Case {
        const char* label;
        int rowsBeside;     // rows outside the committed root
        const char* beside; // their path prefix
        bool promoted;
    };
    // "-" and "." sort between "/r/a/old" and "/r/a/old/": such names stay too.
    const Case cases[] = {{"few rows stay", 0, "/s/f", true},
                          {"more rows stay than are staged", 40, "/s/f", false},
                          {"siblings named like the root stay", 3, "/r/a/old-", true},
                          {"many such siblings stay", 40, "/r/a/old.", false}};
    for (const Case& c : cases) {
        IndexFixture fresh;
        auto& freshIndex = *fresh.index;
        // Copies the tree of the test's own fixture, which stays untouched and serves as the
        // source for each case.
        for (const auto& item : everyRow("items")) {
            freshIndex.upsert(IndexedItemCodec::decode(item));
        }
        freshIndex.upsert(makeItem(100, std::nullopt, "/s", ItemKind::directory, 0, 0, 0, 0));
        for (int i = 0; i < c.rowsBeside; ++i) {
            // The rows hang below /s whatever their path says, so childCount(100) counts them in
            // each case. At size 0 they change neither the totals nor the largest file.
            freshIndex.upsert(makeFile(101 + i, 100, c.beside + std::to_string(i), 0));
        }
        // The table's own text names it anew; its columns, the indexes and staging stay.
        const auto schema = [&] {
            return valuesOf(fresh.db(),
                            "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name != "
                            "'items' ORDER BY name");
        };
        const auto columns = [&] {
            return valuesOf(fresh.db(), "SELECT * FROM pragma_table_info('items')");
        };
        const auto schemaBefore = schema();
        const auto columnsBefore = columns();
        // A table that took the place of another has a different root page, which makes this the
        // sign of a promotion; rows and schema would not tell.
        const SQLValue itemsPage =
            fresh.db().scalar("SELECT rootpage FROM sqlite_master WHERE name = 'items'");
        // An unusual value, so that a commit which changed the cache size and did not put it back
        // would be noticed.
        fresh.db().execute("PRAGMA cache_size=-3000");

        std::vector<IndexedItem> staged;
        for (int i = 0; i < 30; ++i) {
            staged.push_back(makeFile(200 + i, 3, "/r/a/old/n" + std::to_string(i), 2));
        }
        freshIndex.stage(staged);
        freshIndex.commitStaging(
            makeItem(3, std::nullopt, "/r/a/old", ItemKind::directory, 60, 60, 60, 30),
            ScanRootRecord{"/r/a/old", ScanKind::custom, Date(1), 1, 30, 0});

        EXPECT_EQ(fresh.db().scalar("SELECT rootpage FROM sqlite_master WHERE name = 'items'") !=
                      itemsPage,
                  c.promoted)
            << c.label;
        EXPECT_EQ(fresh.rowsIn("staging"), 0) << c.label;
        // Four rows stay from before, /r, /r/a, /r/a/oldx and /s; then come the 30 staged rows,
        // the root and the neighbours.
        EXPECT_EQ(freshIndex.itemCount(), 4 + 30 + 1 + c.rowsBeside) << c.label;
        EXPECT_EQ(freshIndex.item("/r/a/old/f"), std::nullopt) << c.label;
        EXPECT_EQ(freshIndex.item("/r/a/old")->parentID, 2) << c.label;
        EXPECT_EQ(freshIndex.childCount(3), 30) << c.label;
        // The root went from 100 to 60, so each ancestor loses 40.
        EXPECT_EQ(freshIndex.item("/r/a")->allocatedSize, 560) << c.label;
        EXPECT_EQ(freshIndex.item("/r")->allocatedSize, 960) << c.label;
        EXPECT_EQ(freshIndex.childCount(100), c.rowsBeside) << c.label;
        if (c.rowsBeside > 0) {
            EXPECT_NE(freshIndex.item(c.beside + std::to_string(c.rowsBeside - 1)), std::nullopt)
                << c.label;
        }
        // All thirty files have the same size, so this also fixes which of them comes first on a
        // tie.
        EXPECT_EQ(freshIndex.largestFiles("/r", 0, 1)[0].path, "/r/a/old/n0") << c.label;
        EXPECT_EQ(freshIndex.directories("oldx", 5).size(), 1U) << c.label;
        EXPECT_EQ(freshIndex.roots().size(), 1U) << c.label;
        // Indexes have to come back under their old names and with the same text, or a later
        // commit would not find what it expects.
        EXPECT_EQ(schema(), schemaBefore) << c.label;
        EXPECT_EQ(columns(), columnsBefore) << c.label;
        // Besides the pages, this compares the indexes with the table, so entries missing from a
        // rebuilt index would be found.
        EXPECT_EQ(fresh.db().scalar("PRAGMA integrity_check"), SQLValue("ok")) << c.label;
        EXPECT_EQ(fresh.db().scalar("PRAGMA cache_size"), SQLValue(-3000)) << c.label;

        // The next scan stages into the new table as into the old one.
        freshIndex.stage(std::vector{makeFile(300, 3, "/r/a/old/m", 7)});
        EXPECT_EQ(fresh.rowsIn("staging"), 1) << c.label;
    }
}

TEST_F(StorageIndexCommit, AFailedPromotionKeepsTheOldSubtreeTotalsStagedRowsAndSchema) {
    // Enough staged rows to promote; two of them share a path, which the rebuilt unique
    // path index refuses.
    std::vector<IndexedItem> staged;
    for (int i = 0; i < 10; ++i) {
        // With i % 9 the rows for i = 0 and i = 9 both get the path ending in n0, under different
        // ids. Staging takes both; the conflict arises in the commit.
        staged.push_back(makeFile(50 + i, 3, "/r/a/old/n" + std::to_string(i % 9), 10));
    }
    index->stage(staged);
    db().execute("PRAGMA cache_size=-2500");
    const auto rows = valuesOf(db(), "SELECT * FROM items ORDER BY id");
    // Reads every column, the root pages included, so that a table left swapped would differ even
    // with the same text.
    const auto schema = valuesOf(db(), "SELECT * FROM sqlite_master ORDER BY name");
    EXPECT_THROW(index->commitStaging(
                     makeItem(3, std::nullopt, "/r/a/old", ItemKind::directory, 100, 100, 100, 10),
                     ScanRootRecord{"/r/a/old", ScanKind::custom, Date(1), 1, 10, 0}),
                 DatabaseError);
    EXPECT_EQ(valuesOf(db(), "SELECT * FROM items ORDER BY id"), rows);
    EXPECT_EQ(valuesOf(db(), "SELECT * FROM sqlite_master ORDER BY name"), schema);
    // The rows are still in staging and not lost with the table that was to become items.
    EXPECT_EQ(rowsIn("staging"), 10);
    // The setting of the connection has to be put back on the failing path as well.
    EXPECT_EQ(db().scalar("PRAGMA cache_size"), SQLValue(-2500));
    EXPECT_TRUE(index->roots().empty());
    EXPECT_EQ(totalsOf("/r"), (Totals{1000, 1000, 1000, 10}));
}

} // namespace
} // namespace orvane

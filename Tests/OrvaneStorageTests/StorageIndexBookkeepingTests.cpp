/*
 * Exercises the tables that the index keeps beside its items: the id counter, staging, dirty
 * marks, watch gaps and metadata, and then deleteAll, which empties them together. Failures come
 * from SQLite itself, through a trigger or a duplicate id, and the tests then check that nothing
 * of the batch stayed. Values of the wrong type are inserted by SQL to see what the readers make
 * of them. The deletion tests put one row into each table first, so a plain row count tells
 * emptied from untouched.
 */
#include "IndexTestSupport.hpp"
#include "OrvaneStorage/Index/IDReservationError.hpp"
#include "OrvaneStorage/Index/Internal/IndexedItemCodec.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

namespace orvane {
namespace {

using testing::IndexFixture;
using testing::makeFile;
using testing::makeItem;

class StorageIndexBookkeeping : public ::testing::Test, protected IndexFixture {
protected:
    // Makes every insert of `key` into `table` fail, to reach the error paths of real SQLite.
    void refuseInsert(const std::string& table, const std::string& column, const std::string& key) {
        // The names go into the SQL as they are, so they must not contain quotes, and a table can
        // have one such trigger at a time. ABORT undoes the failing statement but leaves an open
        // transaction and its earlier rows, so taking those back is up to the index.
        db().execute("CREATE TRIGGER refuse_" + table + " BEFORE INSERT ON " + table +
                     " WHEN NEW." + column + " = '" + key +
                     "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
};

TEST_F(StorageIndexBookkeeping, ReservedBlocksStartAboveEveryCommittedId) {
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    // The start is the largest of the stored next id, the largest item id plus one, and 1; the
    // counter then becomes start plus count. With "500" and an item 900 the block starts at 901,
    // and 20000 ids later 20901 is stored. Text that is not wholly a number or does not fit 64
    // bits counts as absent, while a leading plus is accepted. The last case ends exactly on the
    // largest value that can be stored.
    const struct {
        std::optional<std::string> nextID;
        std::optional<std::int64_t> largestID;
        std::int64_t count;
        std::int64_t start;
        std::string stored;
    } cases[] = {
        {"500", 900, 20000, 901, "20901"},
        {std::nullopt, std::nullopt, 20000, 1, "20001"},
        {"", std::nullopt, 5, 1, "6"},
        {"garbage", 10, 5, 11, "16"},
        {"12abc", std::nullopt, 5, 1, "6"},
        {"+700", 10, 5, 700, "705"},
        {"+-3", std::nullopt, 1, 1, "2"},
        {"-5", std::nullopt, 5, 1, "6"},
        {"99999999999999999999", std::nullopt, 1, 1, "2"},
        {"5000", 10, 0, 5000, "5000"},
        {std::nullopt, std::nullopt, largest - 1, 1, std::to_string(largest)},
    };
    for (const auto& c : cases) {
        // The cases share one index, so the item and the counter of the previous case have to go
        // first.
        db().execute("DELETE FROM items");
        index->setMeta("next_id", c.nextID);
        if (c.largestID) {
            index->upsert(makeItem(*c.largestID, std::nullopt, "/x"));
        }
        EXPECT_EQ(index->reserveIDs(c.count), c.start) << c.nextID.value_or("(none)");
        EXPECT_EQ(index->meta("next_id"), c.stored) << c.nextID.value_or("(none)");
    }

    db().execute("DELETE FROM items");
    index->setMeta("next_id", std::nullopt);
    // No item is committed between the two calls, so the stored counter alone keeps the blocks
    // apart.
    EXPECT_EQ(index->reserveIDs(100), 1);
    EXPECT_EQ(index->reserveIDs(100), 101);
}

TEST_F(StorageIndexBookkeeping, ABlockPastTheLargestIdIsRefusedWithoutWrapping) {
    // Only 807 ids are left above this value, fewer than the 20000 asked for. The refusal must
    // also leave the counter as it was.
    index->setMeta("next_id", "9223372036854775000");
    EXPECT_THROW(index->reserveIDs(20000), IDReservationError);
    EXPECT_EQ(index->meta("next_id"), "9223372036854775000");

    index->setMeta("next_id", std::nullopt);
    // The block would start at 1 and the counter end one past the largest value; a count smaller
    // by one still fits, as the test above shows.
    EXPECT_THROW(index->reserveIDs(std::numeric_limits<std::int64_t>::max()), IDReservationError);

    // With the largest id in use there is no next id, so even a single one is refused, and no
    // counter is written.
    index->upsert(makeItem(std::numeric_limits<std::int64_t>::max(), std::nullopt, "/last"));
    EXPECT_THROW(index->reserveIDs(1), IDReservationError);
    EXPECT_EQ(index->meta("next_id"), std::nullopt);

    // A negative count is the caller's mistake and not a lack of ids, hence the other exception
    // type.
    EXPECT_THROW(index->reserveIDs(-1), std::invalid_argument);
}

TEST_F(StorageIndexBookkeeping, AFailingRowRollsTheWholeBatchBack) {
    index->stage({});
    EXPECT_EQ(rowsIn("staging"), 0);

    // The third row repeats id 2, so two good rows have gone before the one that fails.
    const std::vector rows{makeItem(1, std::nullopt, "/s/a"), makeItem(2, 1, "/s/a/b"),
                           makeItem(2, 1, "/s/a/c")};
    EXPECT_THROW(index->stage(rows), DatabaseError);
    EXPECT_EQ(rowsIn("staging"), 0);

    // Inside the caller's transaction the batch goes with it.
    EXPECT_THROW(db().transaction([&] {
        // These two rows are valid and stage succeeds; it is the caller's exception that has to
        // take them away.
        index->stage(std::span(rows).first(2));
        throw std::runtime_error("caller fails");
    }),
                 std::runtime_error);
    EXPECT_EQ(rowsIn("staging"), 0);
}

TEST_F(StorageIndexBookkeeping, ALargeBatchStagesEveryRowAsGivenOrNoneAtAll) {
    // Rows go in several at a time; a batch that does not divide evenly ends row by row.
    std::vector<IndexedItem> rows;
    for (std::int64_t id = 1; id <= 75; ++id) {
        IndexedItem row = makeFile(id, 1000, "/s/f" + std::to_string(id), id * 10);
        // Every third row has no private size, so that NULL and numbers alternate within a batch.
        row.privateSize = id % 3 == 0 ? std::nullopt : std::optional<std::int64_t>(id);
        // Such inodes lie above the signed 64-bit range that SQLite integers have, so this checks
        // that they survive being stored.
        row.inode = std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(id);
        rows.push_back(row);
    }
    index->stage(rows);
    std::vector<std::vector<SQLValue>> expected;
    for (const IndexedItem& row : rows) {
        expected.push_back(IndexedItemCodec::encode(row));
    }
    std::vector<std::vector<SQLValue>> stored;
    // Raw values in the codec's column order are compared, so a value bound to a neighbouring
    // column or row would show.
    for (const Row& row : db().query("SELECT " + std::string(IndexedItemCodec::columns) +
                                     " FROM staging ORDER BY rowid")) {
        stored.push_back(row.values());
    }
    EXPECT_EQ(stored, expected);
    index->clearStaging();

    // The failure falls near the start, in the middle and near the end, so that it meets both the
    // grouped rows and the remainder.
    for (const std::size_t failing : {std::size_t{1}, std::size_t{40}, std::size_t{70}}) {
        std::vector<IndexedItem> broken = rows;
        // Taking the id of the row before puts the conflict exactly at this position; everything
        // ahead of it is valid.
        broken[failing].id = broken[failing - 1].id;
        EXPECT_THROW(index->stage(broken), DatabaseError) << failing;
        EXPECT_EQ(rowsIn("staging"), 0) << failing;
        // Inside a caller's transaction that goes on after the failure, and commits, none of
        // the rows before the failing one stays either.
        db().transaction([&] { EXPECT_THROW(index->stage(broken), DatabaseError) << failing; });
        EXPECT_EQ(rowsIn("staging"), 0) << failing;
    }
}

TEST_F(StorageIndexBookkeeping, ARecursiveMarkStaysRecursiveWithTheLatestTime) {
    index->markDirty("/m/b", true, Date(10));
    index->markDirty("/m/b", false, Date(20.5));
    index->markDirty("/m/a", false, Date(30));
    EXPECT_EQ(index->dirtyPaths(), (std::vector<DirtyMark>{{"/m/a", false}, {"/m/b", true}}));
    // Flag and time merge separately: the later mark was not recursive, yet its time counts.
    EXPECT_EQ(db().scalar("SELECT t FROM dirty WHERE path = '/m/b'"), SQLValue(20.5));

    const std::vector<DirtyMark> batch{{"/m/c", true}, {"/m/a", true}};
    index->markDirty(batch, Date(40));
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM dirty WHERE t = 40.0"), SQLValue(2));
    // The batch turned the plain mark on /m/a into a recursive one.
    EXPECT_EQ(index->dirtyPaths()[0], (DirtyMark{"/m/a", true}));

    refuseInsert("dirty", "path", "/m/refused");
    const std::vector<DirtyMark> failing{{"/m/d", false}, {"/m/refused", false}};
    EXPECT_THROW(index->markDirty(failing, Date(50)), DatabaseError);
    // /m/d came before the refused path and must not stay, so the three earlier marks are all
    // there is.
    EXPECT_EQ(index->dirtyPaths().size(), 3U);

    // SQLite sorts blobs after text, so the row with the blob path comes last, behind /m/e. The
    // blob reads as an empty path and 'yes' as false, while 2, being a number other than zero,
    // reads as true.
    db().execute("INSERT INTO dirty (path, recursive, t) VALUES (x'00', 'yes', 0), ('/m/e', 2, 0)");
    const auto marks = index->dirtyPaths();
    EXPECT_EQ(marks.back(), (DirtyMark{"", false}));
    EXPECT_EQ(marks[3], (DirtyMark{"/m/e", true}));
}

TEST_F(StorageIndexBookkeeping, WatchGapsComeNewestFirst) {
    index->recordWatchGap(Date(1), Date(2), "first");
    index->recordWatchGap(Date(3.5), Date(4.5), "second");
    index->recordWatchGap(Date(5), Date(6), "third");
    EXPECT_EQ(index->watchGaps(1), (std::vector<WatchGap>{{Date(5), Date(6), "third"}}));
    const auto all = index->watchGaps(10);
    ASSERT_EQ(all.size(), 3U);
    EXPECT_EQ(all[1], (WatchGap{Date(3.5), Date(4.5), "second"}));
    EXPECT_EQ(all[2].reason, "first");

    // A start that is no number reads as time 0 and a blob as an empty reason; the gap is still
    // reported.
    db().execute("INSERT INTO watch_gaps (start_t, end_t, reason) VALUES ('soon', 7, x'00')");
    EXPECT_EQ(index->watchGaps(1), (std::vector<WatchGap>{{Date(0), Date(7), ""}}));
}

TEST_F(StorageIndexBookkeeping, MetadataIsTextOrAbsentAndNeverFailsToRead) {
    index->setMeta("fsevents.id", "42");
    EXPECT_EQ(index->meta("fsevents.id"), "42");
    index->setMeta("fsevents.id", "43");
    EXPECT_EQ(index->meta("fsevents.id"), "43");
    index->setMeta("fsevents.id", std::nullopt);
    EXPECT_EQ(index->meta("fsevents.id"), std::nullopt);
    EXPECT_EQ(index->meta("never"), std::nullopt);

    db().execute("INSERT INTO meta (key, value) VALUES ('blob', x'41')");
    EXPECT_EQ(index->meta("blob"), std::nullopt);

    refuseInsert("meta", "key", "bad");
    const std::vector<StorageIndex::MetaEntry> entries{
        {"a", "1"}, {"blob", std::nullopt}, {"bad", "2"}};
    EXPECT_THROW(index->setMeta(entries), DatabaseError);
    EXPECT_EQ(index->meta("a"), std::nullopt);
    // The remaining row is 'blob': its removal, which came before the refused entry, was undone
    // too.
    EXPECT_EQ(rowsIn("meta"), 1);
    // Without the refused entry the same batch adds 'a' and removes 'blob', so the count is one
    // again, but for another row.
    index->setMeta(std::span(entries).first(2));
    EXPECT_EQ(index->meta("a"), "1");
    EXPECT_EQ(rowsIn("meta"), 1);

    db().execute("DROP TABLE meta");
    EXPECT_EQ(index->meta("a"), std::nullopt);
}

class StorageIndexDeletion : public StorageIndexBookkeeping {
protected:
    // Leaves one row in each table listed in tables. The failure test counts on exactly one, so a
    // table added there needs a row here.
    void SetUp() override {
        index->upsert(makeItem(5, std::nullopt, "/d"));
        index->stage(std::vector{makeItem(6, 5, "/d/s")});
        db().execute("INSERT INTO roots (path, kind, scanned, duration, items, denied) VALUES "
                     "('/d', 'quick', 1, 1, 1, 0)");
        index->markDirty("/d", true, Date(1));
        index->recordWatchGap(Date(1), Date(2), "restart");
        index->setMeta("next_id", "100");
        index->recordHardLinks(std::vector{HardLinkName{"/d/f", 1, 2, true, 4096, 4096, 4000}});
    }

    static constexpr const char* tables[] = {"items",      "staging", "roots",     "dirty",
                                             "watch_gaps", "meta",    "hard_links"};
};

TEST_F(StorageIndexDeletion, EmptiesEveryIndexTableAndStartsIdsAgainAtOne) {
    index->deleteAll();
    for (const char* table : tables) {
        EXPECT_EQ(rowsIn(table), 0) << table;
    }
    // The schema version describes the tables and not their content, so it has to survive.
    EXPECT_EQ(rowsIn("schema_version"), 1);
    // Both the counter at 100 and item 5 are gone; either one left behind would give a higher
    // start.
    EXPECT_EQ(index->reserveIDs(10), 1);
}

TEST_F(StorageIndexDeletion, AFailureKeepsEverything) {
    // Refusing the deletion in one table must bring back the rows of all the others, in whatever
    // order deleteAll visits them.
    db().execute("CREATE TRIGGER keep_meta BEFORE DELETE ON meta BEGIN SELECT RAISE(ABORT, "
                 "'kept'); END");
    EXPECT_THROW(index->deleteAll(), DatabaseError);
    for (const char* table : tables) {
        EXPECT_EQ(rowsIn(table), 1) << table;
    }
}

TEST_F(StorageIndexDeletion, WaitsForTheScanGate) {
    std::unique_lock gate(index->scanGate());
    std::thread deleter([&] { index->deleteAll(); });
    // However far the other thread got, nothing may be deleted while a walk holds the gate.
    bool untouched = true;
    // The loop can catch a deletion that comes too early, but does not fail if the other thread is
    // merely slow to start.
    for (int i = 0; i < 2000 && untouched; ++i) {
        std::this_thread::yield();
        untouched = index->itemCount() == 1;
    }
    EXPECT_TRUE(untouched);
    // The gate has to open before join: the deleter waits for it, and join would wait for the
    // deleter without end.
    gate.unlock();
    deleter.join();
    EXPECT_EQ(index->itemCount(), 0);
}

} // namespace
} // namespace orvane

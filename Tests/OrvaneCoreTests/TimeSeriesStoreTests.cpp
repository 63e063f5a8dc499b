/*
 * Tests a store that keeps measurements in SQLite at four levels: raw seconds, then minute, hour
 * and day buckets. Samples are recorded raw; rollup builds each coarser level from the finer one
 * and notes in ts_meta how far it got, its watermark; prune deletes rows past their retention.
 * Queries join stored buckets with a live tail computed from the next finer level. Because rollup
 * skips what lies behind a watermark, the order of record and rollup calls matters in these tests.
 * Many of them write rows directly with SQL to isolate one level.
 */
#include "OrvaneCore/Text/NumericConversion.hpp"
#include "OrvaneCore/Stores/TimeSeriesStore.hpp"
#include "Support/TemporaryFolder.hpp"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace orvane {
namespace {

namespace fs = std::filesystem;
using Sample = TimeSeriesStore::Sample;
using Gap = TimeSeriesStore::Gap;
using Ranking = TimeSeriesStore::EntityRanking;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

Date at(double seconds) {
    return Date(seconds);
}

// A real database file in a temporary folder and a store whose "now" the test sets.
class TimeSeriesStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = Database::open(folder / "orvane.sqlite");
        // The clock reads the member on each call, so a test may change now after the store has
        // been built.
        store.emplace(db, [this] { return now; });
    }
    void TearDown() override {
        store.reset();
        db.reset();
    }

    std::int64_t count(const std::string& table) {
        // A result without an integer view becomes -1, which no expected count equals.
        return db->scalar("SELECT count(*) FROM " + table).intValue().value_or(-1);
    }
    // (t, v) of every raw row, ascending by series then time.
    std::vector<std::pair<std::int64_t, double>> rawRows() {
        std::vector<std::pair<std::int64_t, double>> rows;
        for (const auto& row : db->query("SELECT t, v FROM ts_raw ORDER BY series, t")) {
            rows.emplace_back(*row["t"].intValue(), *row["v"].doubleValue());
        }
        return rows;
    }
    // Stored buckets of one level as points, ascending by series then time.
    std::vector<SamplePoint> buckets(const std::string& table) {
        std::vector<SamplePoint> points;
        for (const auto& row :
             db->query("SELECT t, v, vmin, vmax, n FROM " + table + " ORDER BY series, t")) {
            points.emplace_back(at(static_cast<double>(*row["t"].intValue())),
                                *row["v"].doubleValue(), row["vmin"].doubleValue(),
                                row["vmax"].doubleValue(), *row["n"].intValue());
        }
        return points;
    }
    // Null when the level has no watermark row. The value is stored as text, so tests compare it
    // with SQLValue("60") and not with the number 60, which would be unequal.
    SQLValue watermark(const std::string& table) {
        return db->scalar("SELECT value FROM ts_meta WHERE key = ?", {"rollup_" + table});
    }
    // Goes around the store, so no watermark moves and no finer rows need to exist.
    void insertBucket(const std::string& table, std::int64_t series, std::int64_t t, double v,
                      double vmin, double vmax, std::int64_t n) {
        db->execute("INSERT INTO " + table +
                        " (series, t, v, vmin, vmax, n) VALUES (?, ?, ?, ?, ?, ?)",
                    {series, t, v, vmin, vmax, n});
    }
    // The empty entity is a series of its own, the one recorded without naming an entity.
    std::int64_t idOf(const std::string& metric, const std::string& entity = {}) {
        return db
            ->scalar("SELECT id FROM ts_series WHERE metric = ? AND entity = ?", {metric, entity})
            .intValue()
            .value_or(-1);
    }

    testing::TemporaryFolder temporary;
    const fs::path& folder = temporary.path();
    std::shared_ptr<Database> db;
    Date now{0};
    std::optional<TimeSeriesStore> store;
};

// --- Tables and writes ---------------------------------------------------------------

TEST_F(TimeSeriesStoreTest, MigrationCreatesTheTablesOnceForEveryStoreOnTheDatabase) {
    TimeSeriesStore second(db);
    EXPECT_EQ(db->scalar("SELECT version FROM schema_version WHERE component = 'timeseries'"),
              SQLValue(1));
    std::vector<std::string> tables;
    // An underscore matches any character in LIKE, so it is escaped to stand for itself. Ordering
    // by rowid lists the tables in the order they were created.
    for (const auto& row : db->query("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                     "name LIKE 'ts\\_%' ESCAPE '\\' ORDER BY rowid")) {
        tables.push_back(*row["name"].textValue());
    }
    EXPECT_EQ(tables, (std::vector<std::string>{"ts_series", "ts_raw", "ts_gap", "ts_meta",
                                                "ts_minute", "ts_hour", "ts_day"}));
    // Any store sees what another wrote: the state is in the tables only.
    second.record({Sample("cpu.total", 5)}, at(10));
    EXPECT_EQ(store->query("cpu.total", "", at(0), at(20), SeriesResolution::raw).size(), 1u);
}

TEST_F(TimeSeriesStoreTest, EmptyBatchOpensNoTransaction) {
    // Another connection holds the write lock: any BEGIN IMMEDIATE here would time out.
    auto other = Database::open(folder / "orvane.sqlite");
    other->transaction([&] {
        other->execute("INSERT INTO ts_meta (key, value) VALUES ('held', '1')");
        EXPECT_NO_THROW(store->record({}, at(100)));
    });
    EXPECT_EQ(count("ts_series"), 0);
    EXPECT_EQ(count("ts_raw"), 0);
}

TEST_F(TimeSeriesStoreTest, TimesAreWholeSecondsTruncatedTowardZero) {
    // Times beyond the int64 range are clamped to its ends and NaN becomes 0. Truncation goes
    // toward zero, so -1.7 is stored as -1 and not as -2.
    const struct {
        double time;
        std::int64_t stored;
    } cases[] = {
        {100.9, 100},
        {100.0, 100},
        {-1.7, -1},
        {-0.5, 0},
        {1e300, std::numeric_limits<std::int64_t>::max()},
        {-infinity, std::numeric_limits<std::int64_t>::min()},
        {nan, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        // Leaves a single row in each table per case, which makes the plain SELECTs below
        // unambiguous.
        store->deleteAll();
        store->record({Sample("cpu.total", 1)}, at(c.time));
        store->recordGap(at(c.time), at(c.time), "sleep");
        EXPECT_EQ(db->scalar("SELECT t FROM ts_raw"), SQLValue(c.stored));
        EXPECT_EQ(db->scalar("SELECT start_t FROM ts_gap"), SQLValue(c.stored));
    }
}

TEST_F(TimeSeriesStoreTest, LastSampleOfASeriesWinsWithinABatchAndAcrossBatches) {
    store->record(
        {Sample("cpu.total", 1), Sample("cpu.total", 2, "%", "other"), Sample("cpu.total", 3)},
        at(50.2));
    // Same metric and entity: one row, the one listed last; another entity is its own series.
    EXPECT_EQ(count("ts_series"), 2);
    EXPECT_EQ(db->scalar("SELECT v FROM ts_raw WHERE series = ?", {idOf("cpu.total")}),
              SQLValue(3.0));
    // 50.2 and 50.9 both fall on second 50, so this batch replaces the earlier value instead of
    // adding a row.
    store->record({Sample("cpu.total", 4)}, at(50.9));
    EXPECT_EQ(db->scalar("SELECT v FROM ts_raw WHERE series = ?", {idOf("cpu.total")}),
              SQLValue(4.0));
    EXPECT_EQ(count("ts_raw"), 2);
}

TEST_F(TimeSeriesStoreTest, NonFiniteSamplesLeaveNoRowAndCreateNoSeries) {
    store->record({Sample("gpu.load", nan), Sample("fan.speed", infinity),
                   Sample("fan.speed", -infinity), Sample("cpu.total", 7)},
                  at(10));
    // A series is created only for a finite value, otherwise gpu.load and fan.speed would be
    // listed without any data.
    EXPECT_EQ(store->metrics(), std::vector<std::string>{"cpu.total"});
    EXPECT_EQ(rawRows(), (std::vector<std::pair<std::int64_t, double>>{{10, 7}}));
    // Into an existing series a NaN writes nothing either, and leaves its earlier value.
    store->record({Sample("cpu.total", nan)}, at(10));
    EXPECT_EQ(rawRows(), (std::vector<std::pair<std::int64_t, double>>{{10, 7}}));
}

TEST_F(TimeSeriesStoreTest, UnitIsTheOneGivenWhenTheSeriesWasCreated) {
    store->record({Sample("net.in", 1, "B/s")}, at(1));
    store->record({Sample("net.in", 2, "KB/s")}, at(2));
    // A later unit is ignored and the value is not converted: the series keeps B/s.
    EXPECT_EQ(db->scalar("SELECT unit FROM ts_series"), SQLValue("B/s"));
}

TEST_F(TimeSeriesStoreTest, AFailingBatchIsUndoneWhole) {
    store->record({Sample("cpu.total", 1)}, at(1));
    db->execute("CREATE TRIGGER refuse BEFORE INSERT ON ts_raw WHEN NEW.v = 666 "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The refused sample comes third, after two acceptable ones. The rollback must therefore
    // remove the new value of cpu.total as well as the series row for mem.used, and the
    // transaction depth must return to 0 so that later writes start cleanly.
    EXPECT_THROW(store->record({Sample("cpu.total", 2), Sample("mem.used", 3),
                                Sample("disk.busy", 666), Sample("net.in", 4)},
                               at(2)),
                 DatabaseError);
    EXPECT_EQ(store->metrics(), std::vector<std::string>{"cpu.total"});
    EXPECT_EQ(rawRows(), (std::vector<std::pair<std::int64_t, double>>{{1, 1}}));
    EXPECT_EQ(db->transactionDepth(), 0);
}

TEST_F(TimeSeriesStoreTest, MetricsAreDistinctAndInByteOrder) {
    store->record({Sample("cpu.total", 1), Sample("cpu.total", 1, "", "Safari"), Sample("zeta", 1),
                   Sample("\xC3\xA9t\xC3\xA9", 1), Sample("Zeta", 1), Sample("alpha", 1)},
                  at(1));
    // Bytes decide the order: capitals precede small letters, and the accented name comes last
    // because its first byte, 0xC3, is above the ASCII range. The two cpu.total series give one
    // name.
    EXPECT_EQ(store->metrics(), (std::vector<std::string>{"Zeta", "alpha", "cpu.total", "zeta",
                                                          "\xC3\xA9t\xC3\xA9"}));
}

TEST_F(TimeSeriesStoreTest, DeleteAllEmptiesEveryTableAndRestartsTheRollupAtZero) {
    store->record({Sample("cpu.total", 1)}, at(10));
    store->recordGap(at(20), at(30), "sleep");
    store->rollup(at(200'000));
    // 200000 lies in the minute that starts at 3333 * 60 = 199980, and the roll-up stops there.
    ASSERT_EQ(watermark("ts_minute"), SQLValue("199980"));
    store->deleteAll();
    for (const char* table :
         {"ts_raw", "ts_minute", "ts_hour", "ts_day", "ts_gap", "ts_series", "ts_meta"}) {
        EXPECT_EQ(count(table), 0) << table;
    }
    EXPECT_TRUE(store->metrics().empty());
    // Second 10 lies far behind the old watermark of 199980. Had that row survived deleteAll, this
    // sample would never reach a bucket.
    store->record({Sample("cpu.total", 5)}, at(10));
    store->rollup(at(119));
    EXPECT_EQ(buckets("ts_minute"), (std::vector<SamplePoint>{{at(0), 5, 5, 5, 1}}));
}

TEST_F(TimeSeriesStoreTest, GapsOverlappingTheWindowInStartOrder) {
    store->recordGap(at(50), at(150.8), "began before, ended inside");
    store->recordGap(at(900), at(1100), "began inside, ended after");
    store->recordGap(at(10), at(99), "ended before");
    store->recordGap(at(1001), at(1200), "began after");
    store->recordGap(at(0), at(2000), "covers the window");
    store->recordGap(at(1000), at(1000), "touches the end");
    store->recordGap(at(300), at(200), "reversed");
    // A gap belongs to the window when it starts no later than 1000 and ends no earlier than 100,
    // both bounds included. The reversed gap passes as well, with 300 below 1000 and 200 above
    // 100, and is returned as stored.
    EXPECT_EQ(store->gaps(at(100), at(1000)),
              (std::vector<Gap>{{at(0), at(2000), "covers the window"},
                                {at(50), at(150), "began before, ended inside"},
                                {at(300), at(200), "reversed"},
                                {at(900), at(1100), "began inside, ended after"},
                                {at(1000), at(1000), "touches the end"}}));
    // Rows written by someone else are read leniently.
    db->execute("DELETE FROM ts_gap");
    db->execute("INSERT INTO ts_gap (start_t, end_t, reason) VALUES (150.9, 'later', X'05')");
    // The fractional start is truncated to 150, an end that is no number reads as 0, and a blob as
    // reason reads as empty text.
    EXPECT_EQ(store->gaps(at(0), at(1000)), (std::vector<Gap>{{at(150), at(0), ""}}));
}

// --- Roll-up -------------------------------------------------------------------------

TEST_F(TimeSeriesStoreTest, RollupAggregatesOnlyCompleteBucketsBehindTheWatermark) {
    for (int second : {0, 20, 59, 60, 119}) {
        store->record({Sample("cpu.total", second)}, at(second));
    }
    // A level is rolled up to the start of the bucket that holds the given time: for 119.9 that is
    // 60 for minutes, and 0 for hours and days.
    store->rollup(at(119.9));
    // Seconds 0 to 59 make the bucket at 0; the running minute waits for its end.
    EXPECT_EQ(buckets("ts_minute"),
              (std::vector<SamplePoint>{{at(0), (0 + 20 + 59) / 3.0, 0, 59, 3}}));
    EXPECT_EQ(watermark("ts_minute"), SQLValue("60"));
    // The hour and day cuts are 0: no work and no watermark.
    EXPECT_TRUE(watermark("ts_hour").isNull());
    EXPECT_TRUE(watermark("ts_day").isNull());
    EXPECT_EQ(count("ts_hour") + count("ts_day"), 0);

    // Running again with the same time changes nothing, even with a late sample for a
    // second behind the watermark: that sample is never rolled up.
    store->record({Sample("cpu.total", 1000)}, at(30));
    store->rollup(at(119.9));
    EXPECT_EQ(buckets("ts_minute"),
              (std::vector<SamplePoint>{{at(0), (0 + 20 + 59) / 3.0, 0, 59, 3}}));

    // A sample at exactly the cut belonged to the next run.
    store->rollup(at(120));
    // The mean is (60 + 119) / 2 = 89.5.
    EXPECT_EQ(buckets("ts_minute").back(), SamplePoint(at(60), 89.5, 60, 119, 2));
    EXPECT_EQ(watermark("ts_minute"), SQLValue("120"));
}

TEST_F(TimeSeriesStoreTest, CoarserLevelsWeighMeansBySampleCounts) {
    store->record({Sample("cpu.total", 0)}, at(0)); // creates the series
    const auto series = idOf("cpu.total");
    // The sample served only to create the series. Left in place, the roll-up would also turn it
    // into a minute bucket at 0, where a hand-written one is about to go.
    db->execute("DELETE FROM ts_raw");
    insertBucket("ts_minute", series, 0, 10, 10, 10, 1);
    insertBucket("ts_minute", series, 60, 20, 5, 40, 3);
    store->rollup(at(3600));
    // Weighted by counts the mean is (10 * 1 + 20 * 3) / 4 = 17.5; the plain mean of the two
    // buckets would be 15.
    EXPECT_EQ(buckets("ts_hour"), (std::vector<SamplePoint>{{at(0), 17.5, 5, 40, 4}}));
    EXPECT_EQ(watermark("ts_hour"), SQLValue("3600"));
}

TEST_F(TimeSeriesStoreTest, OneRollupCarriesRawSamplesUpToTheDayLevel) {
    // Uneven sampling over two days: every 10 s in the first hour, then once an hour.
    std::vector<double> firstDay;
    for (int second = 0; second < 3600; second += 10) {
        store->record({Sample("mem.used", second % 70)}, at(second));
        firstDay.push_back(second % 70);
    }
    for (int hour = 1; hour < 48; ++hour) {
        store->record({Sample("mem.used", hour)}, at(hour * 3600 + 5));
        if (hour < 24) {
            firstDay.push_back(hour);
        }
    }
    // Levels must be built finest first within one call, because the day row can only sum up hour
    // rows that this same call has just derived from its minute rows.
    store->rollup(at(2 * 86'400 + 30));
    double sum = 0;
    for (double value : firstDay) {
        sum += value;
    }
    const auto days = buckets("ts_day");
    ASSERT_EQ(days.size(), 2u);
    // 360 samples from the first hour and 23 hourly ones make 383. Hours with few samples must not
    // weigh as much as the dense first one.
    EXPECT_EQ(days[0].count, static_cast<std::int64_t>(firstDay.size()));
    // The day mean passes through minute and hour means, so rounding may differ slightly from the
    // direct sum.
    EXPECT_NEAR(days[0].value, sum / static_cast<double>(firstDay.size()), 1e-9);
    EXPECT_EQ(days[0].min, 0);
    EXPECT_EQ(days[0].max, 60);
    EXPECT_EQ(days[1], SamplePoint(at(86'400), 35.5, 24, 47, 24));
    EXPECT_EQ(watermark("ts_minute"), SQLValue("172800"));
    EXPECT_EQ(watermark("ts_hour"), SQLValue("172800"));
    EXPECT_EQ(watermark("ts_day"), SQLValue("172800"));
}

TEST_F(TimeSeriesStoreTest, WatermarksAreReadStrictlyAndNeverMoveBackwards) {
    // The roll-up at 179 may go up to 120, which leaves the sample at 130 waiting. A watermark of
    // 60 skips the bucket at 0. Text that is not wholly an integer in range counts as no progress,
    // so both buckets are written and the row is repaired to 120. A watermark already past 120
    // stops all work and is kept.
    const struct {
        SQLValue stored;
        std::vector<std::int64_t> bucketsWritten; // of raw samples at 10, 70 and 130
        SQLValue after;
    } cases[] = {
        {SQLValue(), {0, 60}, SQLValue("120")},
        {SQLValue("60"), {60}, SQLValue("120")},
        {SQLValue("+60"), {60}, SQLValue("120")},
        {SQLValue("-60"), {0, 60}, SQLValue("120")},
        {SQLValue("12a"), {0, 60}, SQLValue("120")},
        {SQLValue(""), {0, 60}, SQLValue("120")},
        {SQLValue(" 60"), {0, 60}, SQLValue("120")},
        {SQLValue("+-60"), {0, 60}, SQLValue("120")},
        {SQLValue("-"), {0, 60}, SQLValue("120")},
        {SQLValue("99999999999999999999"), {0, 60}, SQLValue("120")},
        {SQLValue(SQLValue::Blob{'6', '0'}), {0, 60}, SQLValue("120")}, // bytes, not text
        {SQLValue("120"), {}, SQLValue("120")},
        {SQLValue("100000"), {}, SQLValue("100000")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.stored.storage().index()) + " " +
                     c.stored.textValue().value_or("(not text)"));
        store->deleteAll();
        for (int second : {10, 70, 130}) {
            store->record({Sample("cpu.total", second)}, at(second));
        }
        // The null case stands for a missing row, so nothing is inserted for it.
        if (!c.stored.isNull()) {
            db->execute("INSERT INTO ts_meta (key, value) VALUES ('rollup_ts_minute', ?)",
                        {c.stored});
        }
        store->rollup(at(179));
        std::vector<std::int64_t> written;
        for (const auto& point : buckets("ts_minute")) {
            written.push_back(saturatingInt64(point.time.secondsSince1970));
        }
        EXPECT_EQ(written, c.bucketsWritten);
        EXPECT_EQ(watermark("ts_minute"), c.after);
    }

    // An earlier "now" after a later one leaves every level where it was.
    store->deleteAll();
    // Watermarks advance even without samples. Time 176800 gives 2946 * 60 = 176760 for minutes,
    // 49 * 3600 = 176400 for hours and 172800 for days.
    store->rollup(at(2 * 86'400 + 4000));
    store->rollup(at(100));
    EXPECT_EQ(watermark("ts_minute"), SQLValue("176760"));
    EXPECT_EQ(watermark("ts_hour"), SQLValue("176400"));
    EXPECT_EQ(watermark("ts_day"), SQLValue("172800"));
}

TEST_F(TimeSeriesStoreTest, AFailingRollupUndoesEveryLevelAndItsWatermark) {
    for (int second = 0; second < 7200; second += 30) {
        store->record({Sample("cpu.total", 1)}, at(second));
    }
    db->execute("CREATE TRIGGER refuse BEFORE INSERT ON ts_hour "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The minute rows are written before the trigger stops the hour level, so their absence
    // afterwards shows that all levels share one transaction.
    EXPECT_THROW(store->rollup(at(7200)), DatabaseError);
    EXPECT_EQ(count("ts_minute"), 0);
    EXPECT_EQ(count("ts_meta"), 0);
    db->execute("DROP TRIGGER refuse");
    store->rollup(at(7200));
    // The second run starts from zero again and finds all 120 minutes. A minute watermark left
    // over from the failed run would have hidden them.
    EXPECT_EQ(count("ts_minute"), 120);
    EXPECT_EQ(count("ts_hour"), 2);
}

// --- Retention -----------------------------------------------------------------------

TEST_F(TimeSeriesStoreTest, PruneKeepsEachLevelUpToItsRetentionBoundary) {
    // The fractions count before truncation: 200000.7 - 100.2 is 199900.5, hence 199900.
    // Truncating the time first would give 199899 and keep one second more.
    const RetentionPolicy policy{100.2, 1000, 10'000, 100'000};
    const Date pruneAt = at(200'000.7);
    store->record({Sample("cpu.total", 1)}, at(0));
    const auto series = idOf("cpu.total");
    db->execute("DELETE FROM ts_raw");
    // Cutoffs: now minus retention, truncated: 199900, 199000, 190000, 100000.
    const struct {
        std::string table;
        std::int64_t cutoff;
    } levels[] = {
        {"ts_raw", 199'900}, {"ts_minute", 199'000}, {"ts_hour", 190'000}, {"ts_day", 100'000}};
    for (const auto& level : levels) {
        // One row just before, at and after each cutoff. Only the one before is deleted, so four
        // levels lose four rows and the oldest left is at the cutoff.
        for (std::int64_t t : {level.cutoff - 1, level.cutoff, level.cutoff + 1}) {
            if (level.table == "ts_raw") {
                db->execute("INSERT INTO ts_raw (series, t, v) VALUES (?, ?, 1)", {series, t});
            } else {
                insertBucket(level.table, series, t, 1, 1, 1, 1);
            }
        }
    }
    EXPECT_EQ(store->prune(policy, pruneAt), 4);
    for (const auto& level : levels) {
        EXPECT_EQ(db->scalar("SELECT min(t) FROM " + level.table), SQLValue(level.cutoff))
            << level.table;
        EXPECT_EQ(count(level.table), 2) << level.table;
    }
    // Nothing more was old enough.
    EXPECT_EQ(store->prune(policy, pruneAt), 0);
}

TEST_F(TimeSeriesStoreTest, ZeroRawRetentionKeepsOnlyTheCurrentSecond) {
    for (int second = 995; second <= 1000; ++second) {
        store->record({Sample("cpu.total", second)}, at(second));
    }
    RetentionPolicy policy;
    // prune applies the policy as it is given, zero included. The cutoff is then 1000, which
    // removes the five rows from 995 to 999 and keeps the row at 1000.
    policy.rawSeconds = 0;
    EXPECT_EQ(store->prune(policy, at(1000.9)), 5);
    EXPECT_EQ(rawRows(), (std::vector<std::pair<std::int64_t, double>>{{1000, 1000}}));
}

TEST_F(TimeSeriesStoreTest, PruneDropsOldGapsAndEmptySeriesWithoutCountingThem) {
    const RetentionPolicy policy; // day retention 63072000
    const double pruneAt = 70'000'000;
    const auto cutoff = static_cast<std::int64_t>(pruneAt) - 63'072'000;
    // The end of a gap decides its age: both gaps start at 0, but only the one ending a second
    // before the cutoff of 6928000 is dropped.
    store->recordGap(at(0), at(static_cast<double>(cutoff - 1)), "old");
    store->recordGap(at(0), at(static_cast<double>(cutoff)), "kept");
    store->record({Sample("gone", 1), Sample("kept", 1)}, at(pruneAt - 30'000));
    db->execute("DELETE FROM ts_raw WHERE series = ?", {idOf("kept")});
    // This series has lost its raw row, but one bucket at any level is enough to keep it. It lies
    // exactly at the day cutoff and so stays.
    insertBucket("ts_day", idOf("kept"), cutoff, 1, 1, 1, 1);
    // The raw row of "gone" is older than six hours.
    EXPECT_EQ(store->prune(policy, at(pruneAt)), 1);
    EXPECT_EQ(store->metrics(), std::vector<std::string>{"kept"});
    EXPECT_EQ(store->gaps(at(0), at(pruneAt)).size(), 1u);
    EXPECT_EQ(store->gaps(at(0), at(pruneAt)).front().reason, "kept");
    // Only gaps old enough: still 0.
    store->recordGap(at(0), at(1), "old again");
    EXPECT_EQ(store->prune(policy, at(pruneAt)), 0);
    EXPECT_EQ(count("ts_gap"), 1);
}

// --- Resolution choice ---------------------------------------------------------------

TEST(TimeSeriesResolution, BestResolutionPicksTheFinestLevelThatFits) {
    const RetentionPolicy policy;
    const double now = 10'000'000;
    // Starting from the finest level, the first one that still covers the window and fits the
    // budget is taken. Raw counts one point per two seconds, so 600 s need 300 points and a budget
    // of 299 falls to minutes. A day takes 1440 minutes or 24 hours, so a budget of 160 gives
    // hours. The day level is the last resort and is used even when the budget is zero.
    const struct {
        const char* name;
        // This end alone is held against retention: a window starting 21601 s ago leaves the raw
        // level although it closes within the 21600 s kept there.
        double from;
        double to;
        // The limit is inclusive. A reversed window needs no points, so raw fits even a budget of
        // 0.
        std::int64_t maxPoints;
        SeriesResolution expected;
    } cases[] = {
        {"600 s ending now, 300 points", now - 600, now, 600, SeriesResolution::raw},
        {"600 s, budget exactly span/2", now - 600, now, 300, SeriesResolution::raw},
        {"600 s, budget one short", now - 600, now, 299, SeriesResolution::minute},
        {"starts exactly at raw retention", now - 21'600, now - 21'000, 600, SeriesResolution::raw},
        {"starts a second before raw retention", now - 21'601, now - 21'001, 100'000,
         SeriesResolution::minute},
        {"one day, budget 160", now - 86'400, now, 160, SeriesResolution::hour},
        {"one day, budget 1440", now - 86'400, now, 1440, SeriesResolution::minute},
        {"one day, automatic budget", now - 86'400, now, 600, SeriesResolution::hour},
        {"seven days, automatic budget", now - 604'800, now, 600, SeriesResolution::hour},
        {"seven days at minute retention, budget 10080", now - 604'800, now, 10'080,
         SeriesResolution::minute},
        {"just past minute retention", now - 604'801, now, 1'000'000, SeriesResolution::hour},
        {"one year, 8760 hours over budget", now - 31'536'000, now, 600, SeriesResolution::day},
        {"older than hour retention", now - 7'776'001, now - 7'776'000, 1'000'000,
         SeriesResolution::day},
        {"reversed window", now, now - 600, 0, SeriesResolution::raw},
        {"zero budget", now - 600, now, 0, SeriesResolution::day},
        {"window in the future", now + 100, now + 200, 600, SeriesResolution::raw},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            TimeSeriesStore::bestResolution(at(c.from), at(c.to), c.maxPoints, policy, at(now)),
            c.expected)
            << c.name;
    }
}

// --- Queries -------------------------------------------------------------------------

TEST_F(TimeSeriesStoreTest, RawQueryReturnsTheWindowInclusiveAsSinglePoints) {
    for (int second : {99, 100, 150, 200, 201}) {
        store->record({Sample("cpu.total", second), Sample("cpu.total", -1, "", "app")},
                      at(second));
    }
    // The bounds are truncated like sample times, so 100.9 becomes 100 and the sample at 100 is
    // included. The entity app has samples at the same seconds and must not appear.
    EXPECT_EQ(store->query("cpu.total", "", at(100.9), at(200.5), SeriesResolution::raw),
              (std::vector<SamplePoint>{{at(100), 100, std::nullopt, std::nullopt, 1},
                                        {at(150), 150, std::nullopt, std::nullopt, 1},
                                        {at(200), 200, std::nullopt, std::nullopt, 1}}));
}

TEST_F(TimeSeriesStoreTest, EmptyAnswersForReversedWindowsAndUnknownSeries) {
    store->record({Sample("cpu.total", 1)}, at(100));
    // Late enough to store a minute, hour and day bucket for the sample, so the empty answers
    // below do not come from missing data.
    store->rollup(at(100'000));
    for (const auto resolution : allSeriesResolutions) {
        SCOPED_TRACE(rawValue(resolution));
        EXPECT_TRUE(store->query("cpu.total", "", at(200), at(0), resolution).empty());
        EXPECT_TRUE(store->query("never.recorded", "", at(0), at(200), resolution).empty());
        EXPECT_TRUE(store->query("cpu.total", "someone", at(0), at(200), resolution).empty());
    }
    EXPECT_EQ(store->metrics(), std::vector<std::string>{"cpu.total"});
    // Asking for an unknown series must not create it.
    EXPECT_EQ(count("ts_series"), 1);
}

TEST_F(TimeSeriesStoreTest, MinuteQueryOfTheRunningMinuteIsOneLivePoint) {
    for (int second : {7205, 7210, 7230}) {
        store->record({Sample("cpu.total", second - 7200)}, at(second));
    }
    // The window opens at 7201, but the point carries the start of its minute, 7200. No roll-up
    // has run, so it is computed from raw samples: (5 + 10 + 30) / 3 = 15.
    EXPECT_EQ(store->query("cpu.total", "", at(7201), at(7240), SeriesResolution::minute),
              (std::vector<SamplePoint>{{at(7200), 15, 5, 30, 3}}));
}

TEST_F(TimeSeriesStoreTest, MinuteQueryJoinsStoredBucketsAndTheLiveTail) {
    const double noon = 43'200; // 12:00 on the first day
    for (int offset = 0; offset <= 390; offset += 10) {
        store->record({Sample("cpu.total", offset)}, at(noon + offset));
    }
    store->rollup(at(noon + 300)); // stores 12:00 to 12:04
    // Written after that roll-up into an already stored minute: not shown twice.
    store->record({Sample("cpu.total", 1000)}, at(noon + 245));
    const auto points =
        store->query("cpu.total", "", at(noon), at(noon + 390), SeriesResolution::minute);
    // Five stored minutes and two live ones. The late value of 1000 leaves the count of its stored
    // minute at 6, because the live part begins only after the last stored bucket. The assertion
    // also guards the indexing below.
    ASSERT_EQ(points.size(), 7u);
    for (int minute = 0; minute < 5; ++minute) {
        EXPECT_EQ(points[minute].time, at(noon + minute * 60)) << minute;
        EXPECT_EQ(points[minute].count, 6) << minute;
    }
    EXPECT_EQ(points[5], SamplePoint(at(noon + 300), 325, 300, 350, 6));
    EXPECT_EQ(points[6], SamplePoint(at(noon + 360), 375, 360, 390, 4)); // partial
}

TEST_F(TimeSeriesStoreTest, HourQueryTailIsWeightedFromMinuteRows) {
    store->record({Sample("cpu.total", 0)}, at(0));
    const auto series = idOf("cpu.total");
    insertBucket("ts_hour", series, 0, 50, 40, 60, 360);
    insertBucket("ts_minute", series, 3600, 10, 10, 10, 1);
    insertBucket("ts_minute", series, 3660, 20, 15, 25, 3);
    insertBucket("ts_minute", series, 7200, 30, 30, 30, 6);
    // A stray minute row inside the stored hour must not come back as a live point.
    insertBucket("ts_minute", series, 60, 99, 99, 99, 1);
    // No roll-up has run, so there is no watermark and the stored hour row itself marks where live
    // points begin. The hour at 3600 is weighted from minute rows: (10 * 1 + 20 * 3) / 4 = 17.5.
    EXPECT_EQ(store->query("cpu.total", "", at(0), at(7260), SeriesResolution::hour),
              (std::vector<SamplePoint>{{at(0), 50, 40, 60, 360},
                                        {at(3600), 17.5, 10, 25, 4},
                                        {at(7200), 30, 30, 30, 6}}));
}

TEST_F(TimeSeriesStoreTest, DayQueryWithoutStoredDaysStartsAtTheBucketHoldingFrom) {
    store->record({Sample("cpu.total", 0)}, at(0));
    const auto series = idOf("cpu.total");
    insertBucket("ts_hour", series, 3600, 10, 10, 10, 60);
    insertBucket("ts_hour", series, 90'000, 20, 20, 20, 60);
    // 3000 lies in the day that starts at 0, so the first live point is labelled 0 and not 3000.
    // The hour row at 90000 belongs to the day at 86400.
    EXPECT_EQ(store->query("cpu.total", "", at(3000), at(100'000), SeriesResolution::day),
              (std::vector<SamplePoint>{{at(0), 10, 10, 10, 60}, {at(86'400), 20, 20, 20, 60}}));
}

TEST_F(TimeSeriesStoreTest, StoredRowsAreReadLeniently) {
    store->record({Sample("cpu.total", 0)}, at(0));
    db->execute("DELETE FROM ts_raw");
    const auto series = idOf("cpu.total");
    db->execute("INSERT INTO ts_minute (series, t, v, vmin, vmax, n) VALUES "
                "(?, 60.7, 5, 'low', X'00', 2.9), (?, 120, 'mean', 1, 2, 'many')",
                {series, series});
    // Unreadable columns have fallbacks: vmin and vmax take the value 5, a mean that is text reads
    // as 0 and a count that is text as 1. Fractions are truncated, 60.7 to 60 and 2.9 to 2.
    EXPECT_EQ(store->query("cpu.total", "", at(0), at(200), SeriesResolution::minute),
              (std::vector<SamplePoint>{{at(60), 5, 5, 5, 2}, {at(120), 0, 1, 2, 1}}));
}

TEST_F(TimeSeriesStoreTest, AutomaticResolutionUsesTheInjectedClockAndDefaultRetention) {
    now = at(1'000'000);
    for (int second = 0; second < 600; second += 10) {
        store->record({Sample("cpu.total", 1, "", ""), Sample("cpu.app", second, "", "app")},
                      at(1'000'000 - 600 + second));
    }
    // Ten minutes ending now fit the raw level: every sample.
    EXPECT_EQ(store->query("cpu.total", "", at(now.secondsSince1970 - 600), now).size(), 60u);
    // A day ending now is charted by the hour; nothing is rolled up, so the hour's live tail
    // has no minute rows to show yet.
    EXPECT_TRUE(store->query("cpu.total", "", at(now.secondsSince1970 - 86'400), now).empty());
    // The values 0, 10 and so on up to 590 average 295.
    EXPECT_EQ(store->topEntities("cpu.app", at(now.secondsSince1970 - 600), now, 5),
              (std::vector<Ranking>{{"app", 295, 590}}));
    EXPECT_TRUE(store->topEntities("cpu.app", at(now.secondsSince1970 - 86'400), now, 5).empty());
}

TEST_F(TimeSeriesStoreTest, TopEntitiesRanksPerEntitySeriesByAverage) {
    const double start = 999'360; // a whole minute
    for (int second = 0; second < 120; second += 10) {
        // Recorded without an entity, this series must stay out of the ranking, although its
        // average of 50 would put it first.
        store->record({Sample("cpu.app", 50, "%"),                         // machine-wide
                       Sample("cpu.app", second < 60 ? 10 : 30, "%", "b"), // avg 20, peak 30
                       Sample("cpu.app", 40, "%", "c"),
                       Sample("cpu.app", second < 60 ? 0 : 40, "%", "a"), // avg 20, peak 40
                       Sample("mem.app", 99, "B", "d")},
                      at(start + second));
    }
    const Date from = at(start);
    const Date to = at(start + 600);
    EXPECT_EQ(store->topEntities("cpu.app", from, to, 10, SeriesResolution::raw),
              (std::vector<Ranking>{{"c", 40, 40}, {"a", 20, 40}, {"b", 20, 30}}));
    EXPECT_EQ(store->topEntities("cpu.app", from, to, 2, SeriesResolution::raw),
              (std::vector<Ranking>{{"c", 40, 40}, {"a", 20, 40}}));
    // A limit of zero or less gives an empty list and no error.
    EXPECT_TRUE(store->topEntities("cpu.app", from, to, 0, SeriesResolution::raw).empty());
    EXPECT_TRUE(store->topEntities("cpu.app", from, to, -1, SeriesResolution::raw).empty());
    EXPECT_TRUE(store->topEntities("no.such", from, to, 10, SeriesResolution::raw).empty());

    // At a bucket level: the mean of the bucket means (not weighted) and the highest vmax;
    // only what was rolled up counts.
    store->record({Sample("cpu.app", 1000, "%", "b")}, at(start + 185));
    // Covers the two full minutes and stops before the sample at 185, whose 1000 would otherwise
    // lift b to the top.
    store->rollup(at(start + 180));
    const auto b = idOf("cpu.app", "b");
    // Makes weighting visible: the minute means of b are 10 and 30, which average 20, while counts
    // of 100 and 6 would pull a weighted mean down to about 11.
    db->execute("UPDATE ts_minute SET n = 100 WHERE series = ? AND t = ?",
                {b, saturatingInt64(start)});
    EXPECT_EQ(store->topEntities("cpu.app", from, to, 10, SeriesResolution::minute),
              (std::vector<Ranking>{{"c", 40, 40}, {"a", 20, 40}, {"b", 20, 30}}));
}

} // namespace
} // namespace orvane

namespace orvane {
namespace {

TEST(TimeSeriesJSON, SamplePointAndResolutionForms) {
    const SamplePoint point(Date(1'700'000'000), 2.5, 1.0, std::nullopt, 3);
    const JSONValue json = JSONValue::from(point);
    // A bound that is not given takes the point's own value, so max is written as 2.5. Whole
    // doubles are written without a fraction.
    EXPECT_EQ(json.serialized(), R"({"count":3,"max":2.5,"min":1,"time":1700000000,"value":2.5})");
    const JSONValue iso = toJSON(point, DateForm::iso8601);
    EXPECT_EQ(iso["time"]->serialized(), R"("2023-11-14T22:13:20Z")");
    // Decoding accepts either date form without being told which one was used.
    EXPECT_EQ(iso.decode<SamplePoint>(), point);
    EXPECT_EQ(json.decode<SamplePoint>(), point);
    JSONValue::Object withoutCount = json.decode<JSONValue::Object>();
    withoutCount.erase("count");
    EXPECT_THROW(JSONValue(withoutCount).decode<SamplePoint>(), JSONDecodingError);

    // A resolution is written as its bucket length in seconds, and a number that matches no level,
    // such as 120, is refused and not rounded to a neighbour.
    EXPECT_EQ(JSONValue::from(SeriesResolution::hour).serialized(), "3600");
    EXPECT_EQ(JSONValue(86400).decode<SeriesResolution>(), SeriesResolution::day);
    EXPECT_THROW(JSONValue(120).decode<SeriesResolution>(), JSONDecodingError);
}

} // namespace
} // namespace orvane

/*
 * Checks how a finished scan becomes history: which folders a snapshot keeps, what its columns
 * hold, which samples go into the time series, and how snapshots are pruned or deleted. A test
 * builds an index tree, calls recordSnapshot and reads the result back through entries and
 * snapshots, or by SQL where the stored form matters. The walk and series tests share the tree
 * below /r; the series tests add a second database that holds the samples. The prune tests store
 * snapshots at chosen times instead of walking a tree.
 */
#include "HistoryTestSupport.hpp"
#include "OrvaneCore/Stores/TimeSeriesStore.hpp"
#include "ServiceTestSupport.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::HistoryFixture;

ScanSummary summaryOf(std::vector<std::string> roots, bool cancelled = false) {
    ScanSummary summary;
    summary.kind = ScanKind::fullHome;
    summary.roots = std::move(roots);
    summary.cancelled = cancelled;
    return summary;
}

// A map iterates in key order, so the keys come back sorted by path, not by size. Tests that
// compare them check which folders were taken, not their rank.
std::vector<std::string> keysOf(const std::map<std::string, std::int64_t>& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map) {
        keys.push_back(key);
    }
    return keys;
}

// /r holds folders of several sizes, a file, a package with a large folder inside, and a
// folder below the floor.
struct WalkFixture : HistoryFixture {
    // /r/C is larger than every folder but /r, so a walk that took files would show it even with a
    // short limit.
    WalkFixture() {
        tree({{"/r", 1000},
              {"/r/A", 600},
              {"/r/A/A1", 500},
              {"/r/A/A2", 50},
              {"/r/B", 300},
              {"/r/C", 900},
              {"/r/P.app", 200},
              {"/r/P.app/Inner", 150}},
             {{"/r/C", ItemKind::file}, {"/r/P.app", ItemKind::package}});
    }
    std::int64_t record(std::int64_t minBytes, std::int64_t maxEntries,
                        std::vector<std::string> roots = {"/r"}) {
        // No proposals, graph or quarantine size are passed, so what is stored comes from the walk
        // alone. The time is fixed at 100, which the test of the roots column expects back.
        return history.recordSnapshot(summaryOf(std::move(roots)), minBytes, maxEntries, {},
                                      nullptr, std::nullopt, Date(100));
    }
};

TEST(StorageHistorySnapshot, RecordsTheLargestFoldersBestFirst) {
    WalkFixture f;
    // Largest reachable folders first: the file is never taken, the package is not opened.
    EXPECT_EQ(keysOf(f.history.entries(f.record(100, 4))),
              (std::vector<std::string>{"/r", "/r/A", "/r/A/A1", "/r/B"}));
    // With room for 4000 entries the floor of 100 decides alone: /r/P.app at 200 now gets in,
    // /r/A/A2 at 50 does not.
    EXPECT_EQ(keysOf(f.history.entries(f.record(100, 4000))),
              (std::vector<std::string>{"/r", "/r/A", "/r/A/A1", "/r/B", "/r/P.app"}));
    // Without a floor /r/A/A2 appears, while /r/P.app/Inner and /r/C stay out: they are left out
    // for what they are, not for their size.
    const auto entries = f.history.entries(f.record(0, 4000));
    EXPECT_EQ(entries.count("/r/A/A2"), 1U);
    EXPECT_EQ(entries.count("/r/P.app/Inner"), 0U);
    EXPECT_EQ(entries.count("/r/C"), 0U);
    EXPECT_EQ(entries.at("/r/A"), 600);
}

TEST(StorageHistorySnapshot, EdgesOfTheWalk) {
    WalkFixture f;
    // A limit of zero entries still stores a snapshot with a valid id; it is just empty.
    const std::int64_t empty = f.record(0, 0);
    ASSERT_GT(empty, 0);
    EXPECT_TRUE(f.history.entries(empty).empty());
    EXPECT_EQ(f.history.snapshots(1).front().entryCount, 0);

    // A root below another reaches the list twice but is stored once.
    const std::int64_t nested = f.record(0, 4000, {"/r", "/r/A"});
    // Counted in SQL because entries returns a map, in which a path stored twice would look like
    // one.
    EXPECT_EQ(f.db()
                  .scalar("SELECT COUNT(*) FROM snapshot_entries WHERE snapshot = ? AND path = ?",
                          {nested, "/r/A"})
                  .intValue(),
              1);

    // A root that the index does not hold is no error: the snapshot is stored without entries.
    const std::int64_t missing = f.record(0, 4000, {"/nowhere"});
    ASSERT_GT(missing, 0);
    EXPECT_TRUE(f.history.entries(missing).empty());
}

TEST(StorageHistorySnapshot, CancelledOrRootlessScansRecordNothing) {
    WalkFixture f;
    // The first summary is cancelled but has a root, the second ran to its end but has none, so
    // each condition is tested by itself.
    for (const ScanSummary& summary : {summaryOf({"/r"}, true), summaryOf({})}) {
        EXPECT_EQ(f.history.recordSnapshot(summary, 0, 10, {}, nullptr, 5, Date(1)), -1);
    }
    // The return value of -1 alone would not show a row that was written before the refusal.
    EXPECT_EQ(f.db().scalar("SELECT COUNT(*) FROM snapshots").intValue(), 0);
}

TEST(StorageHistorySnapshot, RootsColumnIsCompactJSONWithEscapedSlashes) {
    WalkFixture f;
    const std::int64_t id = f.record(0, 10, {"/r", "/r/A \"x\""});
    // Compared as raw text, since reading it back through snapshots would hide the form: slashes
    // and inner quotes are escaped, and no space follows the comma.
    EXPECT_EQ(f.db().scalar("SELECT roots FROM snapshots WHERE id = ?", {id}).textValue(),
              R"(["\/r","\/r\/A \"x\""])");
    EXPECT_EQ(f.db().scalar("SELECT kind FROM snapshots WHERE id = ?", {id}).textValue(),
              "fullHome");
    const StorageSnapshotInfo info = f.history.snapshots(1).front();
    EXPECT_EQ(info.roots, (std::vector<std::string>{"/r", "/r/A \"x\""}));
    EXPECT_EQ(info.time, Date(100));
}

TEST(StorageHistorySnapshot, RootsThatAreNotUTF8ReadBackAsThemselves) {
    WalkFixture f;
    // The byte FF occurs in no UTF-8 text, so this path cannot stand in JSON as it is. It must
    // still come back byte for byte, and the good root beside it unchanged.
    f.record(0, 10, {"/r/bad\xFF", "/r/good"});
    EXPECT_EQ(f.history.snapshots(1).front().roots,
              (std::vector<std::string>{"/r/bad\xFF", "/r/good"}));
}

TEST(StorageHistorySnapshot, DamagedColumnsReadAsDefaults) {
    HistoryFixture f;
    // Written by SQL, as recordSnapshot takes a ScanKind and a list of roots and so gives no way
    // to pass such values.
    f.db().execute("INSERT INTO snapshots (t, kind, roots) VALUES (5, 'sideways', 'not json')");
    f.db().execute("INSERT INTO snapshots (t, kind, roots) VALUES (6, 'quick', '{\"a\":1}')");
    const auto list = f.history.snapshots(10);
    ASSERT_EQ(list.size(), 2U);
    // The row with t = 6 is newer and comes first. Its kind is known and kept; its roots are valid
    // JSON, but an object instead of an array, and read as empty.
    EXPECT_EQ(list[0].kind, ScanKind::quick);
    EXPECT_TRUE(list[0].roots.empty());
    // A kind that is not known reads as custom, and the row is still listed.
    EXPECT_EQ(list[1].kind, ScanKind::custom);
    EXPECT_TRUE(list[1].roots.empty());
}

CleanupProposal proposalOf(DataCategory category, std::int64_t allocated,
                           bool containsOthers = false) {
    CleanupProposal proposal;
    proposal.classification.category = category;
    proposal.size.allocated = allocated;
    proposal.containsOtherProposals = containsOthers;
    return proposal;
}

// Members are initialised in the order they are declared: series opens its database inside
// mainData, and withSeries takes series. The lambda reads volume when it is called, so a test may
// set volume after the fixture is built.
struct SeriesFixture : WalkFixture {
    testing::TemporaryFolder mainData;
    std::shared_ptr<TimeSeriesStore> series = std::make_shared<TimeSeriesStore>(
        Database::open(mainData.path() / "orvane.sqlite"), [] { return Date(200); });
    StorageHistory withSeries{index, series, [this](std::string_view) { return volume; }};

    // Takes just the samples at t = 150, the time the tests give their snapshots. A sample stamped
    // with the store's own clock, which says 200, would be missing here.
    std::map<std::string, double> latest(const std::string& metric) const {
        std::map<std::string, double> values;
        for (const Row& row : series->db()->query(
                 "SELECT s.entity, r.v FROM ts_series s JOIN ts_raw r ON r.series = s.id "
                 "WHERE s.metric = ? AND s.unit = 'bytes' AND r.t = 150",
                 {metric})) {
            // The fallbacks "?" and -1 make a damaged row show up as a mismatch instead of
            // vanishing.
            values[row["entity"].textValue().value_or("?")] = row["v"].doubleValue().value_or(-1);
        }
        return values;
    }
};

TEST(StorageHistorySeries, WritesVolumeRootCategoryAppAndQuarantineSizes) {
    SeriesFixture f;
    f.volume = testing::volumeOf(1000, 400);
    OwnershipGraph graph;
    // /r/gone is not in the tree and /r/B is shared, so org.one comes to the 600 of /r/A.
    graph.owned["org.one"] = {testing::ownedItem("/r/A", Confidence::high),
                              testing::ownedItem("/r/B", Confidence::high, {"org.two"}),
                              testing::ownedItem("/r/gone", Confidence::low)};
    graph.owned["org.two"] = {testing::ownedItem("/r/B", Confidence::high, {"org.one"})};
    // The cache sum is 10 + 7 = 17; the 30 is left out because that proposal contains others.
    // Backups and user documents get no sample. The log's 5 is written although the floor is 100,
    // so the floor does not apply to categories.
    const std::vector<CleanupProposal> proposals{
        proposalOf(DataCategory::cache, 10),        proposalOf(DataCategory::cache, 7),
        proposalOf(DataCategory::cache, 30, true),  proposalOf(DataCategory::backup, 20),
        proposalOf(DataCategory::userDocument, 40), proposalOf(DataCategory::log, 5)};

    ASSERT_GT(f.withSeries.recordSnapshot(summaryOf({"/r", "/nowhere"}), 100, 10, proposals, &graph,
                                          77, Date(150)),
              0);
    // Used is the total minus what is available: 1000 - 400 = 600.
    EXPECT_EQ(f.latest("storage.volume.used"), (std::map<std::string, double>{{"", 600}}));
    EXPECT_EQ(f.latest("storage.volume.available"), (std::map<std::string, double>{{"", 400}}));
    // /nowhere is not indexed and gets no sample, not even a zero.
    EXPECT_EQ(f.latest("storage.scanned.allocated"), (std::map<std::string, double>{{"/r", 1000}}));
    EXPECT_EQ(f.latest("storage.category.allocated"),
              (std::map<std::string, double>{{"cache", 17}, {"log", 5}}));
    // The shared item counts for nobody, so the second application stays under the floor.
    EXPECT_EQ(f.latest("storage.app.allocated"), (std::map<std::string, double>{{"org.one", 600}}));
    EXPECT_EQ(f.latest("storage.quarantine.bytes"), (std::map<std::string, double>{{"", 77}}));
}

TEST(StorageHistorySeries, FloorAtZeroWritesApplicationsWithNothingOfTheirOwn) {
    SeriesFixture f;
    OwnershipGraph graph;
    graph.owned["org.two"] = {testing::ownedItem("/r/B", Confidence::high, {"org.one"})};
    f.withSeries.recordSnapshot(summaryOf({"/nowhere"}), 0, 10, {}, &graph, std::nullopt,
                                Date(150));
    // The only item of org.two is shared, so its sum is 0, and 0 is not below a floor of 0.
    EXPECT_EQ(f.latest("storage.app.allocated"), (std::map<std::string, double>{{"org.two", 0}}));
    // Without volume figures the volume samples are missing, the snapshot is still stored.
    EXPECT_TRUE(f.latest("storage.volume.used").empty());
    EXPECT_TRUE(f.latest("storage.scanned.allocated").empty());
    EXPECT_EQ(f.db().scalar("SELECT COUNT(*) FROM snapshots").intValue(), 1);
}

struct PruneCase {
    double olderThanDays;
    std::int64_t keepAtLeast;
    std::vector<double> remainingAges;
};

TEST(StorageHistoryPrune, SparesTheNewestAndWhatIsNotOlderThanTheAge) {
    const double day = 86400;
    const Date now(100 * day);
    const std::vector<double> ages{60, 50, 40, 30, 2, 1};
    // In the last case the age limit lies far below zero, so every snapshot counts as older; all
    // six stay because ten are to be kept.
    const PruneCase cases[] = {
        {30, 0, {1, 2, 30}},     // exactly 30 days old is not older than 30 days
        {0, 3, {1, 2, 30}},      // the three newest stay whatever their age
        {0, -2, {}},             // a negative count spares nothing and does not fail
        {std::nan(""), 0, ages}, // no age is older than an unknown one
        {-1e308, 10, {1, 2, 30, 40, 50, 60}},
    };
    for (const PruneCase& c : cases) {
        HistoryFixture f;
        for (const double age : ages) {
            // An age of 60 days is stored as day 40. Each snapshot gets exactly one entry, which
            // lets the entry count below stand for the snapshot count.
            f.snapshot({"/r"}, {{"/r", 1}}, now.secondsSince1970 - age * day);
        }
        const std::int64_t deleted = f.history.prune(c.olderThanDays, c.keepAtLeast, now);
        std::vector<double> remaining;
        for (const StorageSnapshotInfo& info : f.history.snapshots(100)) {
            remaining.push_back(
                std::round((now.secondsSince1970 - info.time.secondsSince1970) / day));
        }
        std::sort(remaining.begin(), remaining.end());
        std::vector<double> expected = c.remainingAges;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(remaining, expected) << c.olderThanDays << " " << c.keepAtLeast;
        // In the first case three of six remain, so prune must report 3.
        EXPECT_EQ(deleted, std::ssize(ages) - std::ssize(expected));
        // A higher count would mean that entries outlived their snapshot.
        EXPECT_EQ(f.db().scalar("SELECT COUNT(*) FROM snapshot_entries").intValue(),
                  std::ssize(expected));
    }
}

TEST(StorageHistoryPrune, DeleteAllNeverBringsAnIdBack) {
    HistoryFixture f;
    const std::int64_t first = f.snapshot({"/r"}, {{"/r", 1}}, 10).id;
    f.history.deleteAll();
    EXPECT_TRUE(f.history.snapshots(10).empty());
    EXPECT_EQ(f.db().scalar("SELECT COUNT(*) FROM snapshot_entries").intValue(), 0);
    // If ids started again, an id kept from before the deletion would name a different snapshot.
    EXPECT_GT(f.snapshot({"/r"}, {{"/r", 1}}, 20).id, first);
}

} // namespace
} // namespace orvane

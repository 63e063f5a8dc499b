/*
 * Tests AlertStore on a real SQLite file in a fresh temporary folder. Alerts go in through raise,
 * which drops a repeat of the same kind inside a time window, and come out through recent, newest
 * first. Some tests go past the store and use the Database directly, to check the stored columns
 * or to plant rows that raise could not write. The last test lets several connections compete for
 * the same alerts.
 */
#include "OrvaneCore/Stores/AlertStore.hpp"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace orvane {
namespace {

namespace fs = std::filesystem;

class AlertStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "alert-store-test-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the string's own writable
        // buffer; afterwards pattern holds the real folder name.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        db = Database::open(folder / "orvane.sqlite");
        store = std::make_unique<AlertStore>(db);
    }
    void TearDown() override {
        // The store shares the database, so both are released before the folder with the file is
        // deleted.
        store.reset();
        db.reset();
        fs::remove_all(folder);
    }

    // Only id, kind and time vary between the tests; the other fields are fixed filler.
    static SystemAlert alert(std::string id, std::string kind, double createdAt) {
        return SystemAlert{std::move(id),  std::move(kind), AlertSeverity::critical,
                           "Title",        "Message",       {},
                           Date(createdAt)};
    }

    std::int64_t rowCount() {
        // A result that is not an integer becomes -1, which no expected count can match.
        return db->scalar("SELECT COUNT(*) FROM alerts").intValue().value_or(-1);
    }

    std::vector<std::string> recentIDs(std::int64_t limit, bool includeDismissed) {
        std::vector<std::string> ids;
        for (const auto& found : store->recent(limit, includeDismissed)) {
            ids.push_back(found.id);
        }
        return ids;
    }

    fs::path folder;
    std::shared_ptr<Database> db;
    std::unique_ptr<AlertStore> store;
};

TEST_F(AlertStoreTest, MigrationCreatesTheTableAndIndexOnce) {
    EXPECT_EQ(db->scalar("SELECT version FROM schema_version WHERE component = 'alerts'"),
              SQLValue(1));
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'alerts_t'"),
              SQLValue(1));
    AlertStore again(db); // a second store on the same database changes nothing
    ASSERT_TRUE(store->raise(alert("a", "k", 10), 60));
    // This goes through a separate connection, so finding the row shows that opening an existing
    // file runs the setup without losing data.
    AlertStore reopened(Database::open(folder / "orvane.sqlite"));
    EXPECT_EQ(reopened.recent(10, true).size(), 1u);
}

TEST_F(AlertStoreTest, RaiseSuppressesRepeatsOfAKindWithinTheWindow) {
    struct Case {
        const char* name;
        double previousTime;
        bool previousDismissed;
        std::string kind;
        double time;
        double window;
        bool stored;
    };
    // A new alert is dropped when one of its kind has a time later than its own time minus the
    // window. At 1060 with window 60 the bound is 1000, and the previous alert at 1000 is not
    // later, so the new one is stored. At 2799 with window 1800 the bound is 999, so it is
    // dropped. A previous alert at 2000 lies after the bound of 970 and also suppresses.
    const Case cases[] = {
        {"same kind inside the window", 1000, false, "memory-pressure", 1030, 60, false},
        {"different kind", 1000, false, "thermal-sustained", 1030, 60, true},
        {"dismissed alert still suppresses", 1000, true, "memory-pressure", 1030, 60, false},
        {"exactly one window later", 1000, false, "memory-pressure", 1060, 60, true},
        {"a second inside the engine's window", 1000, false, "memory-pressure", 2799, 1800, false},
        {"a second past the engine's window", 1000, false, "memory-pressure", 2801, 1800, true},
        {"just outside the window", 1000, false, "memory-pressure", 1060.001, 60, true},
        {"later previous alert counts too", 2000, false, "memory-pressure", 1030, 60, false},
        {"zero window, same time", 1000, false, "memory-pressure", 1000, 0, true},
        {"zero window, later time", 1000, false, "memory-pressure", 1000.5, 0, true},
        {"kind with a subject is its own kind", 1000, false, "memory-pressure:1", 1030, 60, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reuses the same two ids, which must be unique in the table, so the rows of the
        // case before have to go.
        store->deleteAll();
        ASSERT_TRUE(store->raise(alert("previous", "memory-pressure", c.previousTime), 60));
        if (c.previousDismissed) {
            store->dismiss("previous");
        }
        EXPECT_EQ(store->raise(alert("new", c.kind, c.time), c.window), c.stored);
        // The row count confirms the return value: a dropped alert leaves just the previous one.
        EXPECT_EQ(rowCount(), c.stored ? 2 : 1);
    }
}

TEST_F(AlertStoreTest, RaiseStoresEveryFieldAndTheEvidenceAsJSON) {
    // One fact has a source and one has none, to cover both forms of the evidence JSON. The
    // fraction .75 is exact in binary, so the time can be compared for equality.
    SystemAlert full{"id-1",
                     "runaway-cpu:812:42",
                     AlertSeverity::warning,
                     "A process keeps the processor busy",
                     "“stress” used 98 % for 10 minutes.",
                     {{"measurement", "98 %", "/proc/812/stat"}, {"note", "since 10:00", {}}},
                     Date(1700000000.75)};
    ASSERT_TRUE(store->raise(full, 600));
    const auto rows = db->query("SELECT * FROM alerts");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["t"], SQLValue(1700000000.75));
    EXPECT_EQ(rows[0]["severity"], SQLValue("warning"));
    EXPECT_EQ(rows[0]["dismissed"], SQLValue(0));
    // Keys are in alphabetical order, and a missing source is left out rather than written as
    // null.
    EXPECT_EQ(rows[0]["evidence"],
              SQLValue(R"([{"detail":"98 %","kind":"measurement","source":"/proc/812/stat"},)"
                       R"({"detail":"since 10:00","kind":"note"}])"));
    EXPECT_EQ(store->recent(1, false), std::vector<SystemAlert>{full});

    auto empty = alert("id-2", "other", 1);
    ASSERT_TRUE(store->raise(empty, 0));
    // No evidence is stored as an empty JSON array, not as NULL.
    EXPECT_EQ(db->scalar("SELECT evidence FROM alerts WHERE id = 'id-2'"), SQLValue("[]"));
}

TEST_F(AlertStoreTest, FailedRaiseLeavesTheTableUnchanged) {
    ASSERT_TRUE(store->raise(alert("same-id", "a", 10), 60));
    // The kind differs, so the window check lets this alert through and the insert fails on the
    // repeated id.
    EXPECT_THROW(store->raise(alert("same-id", "b", 10), 60), DatabaseError);
    EXPECT_EQ(rowCount(), 1);
    // A depth of zero shows that the failed raise did not leave its transaction open.
    EXPECT_EQ(db->transactionDepth(), 0);
    // Kind b at the same time is accepted now, so the failed attempt left nothing behind that
    // would suppress it.
    EXPECT_TRUE(store->raise(alert("other-id", "b", 10), 60));
}

TEST_F(AlertStoreTest, RecentOrdersLimitsAndFiltersDismissed) {
    // The alerts are raised out of time order, so the results below can only come from sorting by
    // time, not by insertion.
    ASSERT_TRUE(store->raise(alert("oldest", "a", 100), 0));
    ASSERT_TRUE(store->raise(alert("newest", "b", 300), 0));
    ASSERT_TRUE(store->raise(alert("middle", "c", 200), 0));
    store->dismiss("middle");
    // Dismissing an unknown id is harmless: it neither throws nor changes another row.
    store->dismiss("no-such-id");

    struct Case {
        std::int64_t limit;
        bool includeDismissed;
        std::vector<std::string> ids;
    };
    // A limit of 0 gives nothing, while -1 means no limit, as in SQLite's own LIMIT.
    const Case cases[] = {
        {10, false, {"newest", "oldest"}},
        {10, true, {"newest", "middle", "oldest"}},
        {2, true, {"newest", "middle"}},
        {1, false, {"newest"}},
        {0, true, {}},
        {-1, true, {"newest", "middle", "oldest"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.limit << " " << c.includeDismissed);
        EXPECT_EQ(recentIDs(c.limit, c.includeDismissed), c.ids);
    }

    store->deleteAll();
    EXPECT_TRUE(store->recent(10, true).empty());
}

TEST_F(AlertStoreTest, DamagedRowsReadLeniently) {
    // The first fields are written as raw column values; the expected ones show what reading makes
    // of them. A severity that is not an exact known word becomes info, a time stored as text
    // becomes 0, and a title that is not text becomes empty. Evidence is all or nothing: one fact
    // without its detail empties the whole list, while an unknown extra key is ignored.
    struct Case {
        const char* id;
        SQLValue t;
        SQLValue severity;
        SQLValue title;
        SQLValue evidence;
        Date createdAt;
        AlertSeverity expectedSeverity;
        std::string expectedTitle;
        std::vector<Evidence> expectedEvidence;
    };
    // TEXT columns turn numbers into text, so blobs stand for values of another type.
    const Case cases[] = {
        {"unknown severity", 5.5, "fatal", "T", "[]", Date(5.5), AlertSeverity::info, "T", {}},
        {"severity in other case",
         5.0,
         "Critical",
         "T",
         "[]",
         Date(5),
         AlertSeverity::info,
         "T",
         {}},
        {"severity not text",
         5.0,
         SQLValue::Blob{'w'},
         "T",
         "[]",
         Date(5),
         AlertSeverity::info,
         "T",
         {}},
        {"evidence not JSON",
         5.0,
         "critical",
         "T",
         "{broken",
         Date(5),
         AlertSeverity::critical,
         "T",
         {}},
        {"evidence not an array",
         5.0,
         "warning",
         "T",
         R"({"kind":"k","detail":"d"})",
         Date(5),
         AlertSeverity::warning,
         "T",
         {}},
        {"one bad fact spoils the list",
         5.0,
         "warning",
         "T",
         R"([{"kind":"k","detail":"d"},{"kind":"k"}])",
         Date(5),
         AlertSeverity::warning,
         "T",
         {}},
        {"evidence as a blob",
         5.0,
         "warning",
         "T",
         SQLValue::Blob{'[', ']'},
         Date(5),
         AlertSeverity::warning,
         "T",
         {}},
        {"good evidence",
         5.0,
         "warning",
         "T",
         R"([{"kind":"k","detail":"d","extra":1}])",
         Date(5),
         AlertSeverity::warning,
         "T",
         {{"k", "d", std::nullopt}}},
        {"integer time", 7, "info", "T", "[]", Date(7), AlertSeverity::info, "T", {}},
        {"time as text", "yesterday", "info", "T", "[]", Date(0), AlertSeverity::info, "T", {}},
        {"title not text",
         5.0,
         "info",
         SQLValue::Blob{'T'},
         "[]",
         Date(5),
         AlertSeverity::info,
         "",
         {}},
    };
    for (const auto& c : cases) {
        // raise takes a typed SystemAlert and could not produce these values, so the rows are
        // inserted directly. This also avoids the window check, which would drop rows that share
        // kind and time.
        db->execute("INSERT INTO alerts (id, t, kind, severity, title, message, evidence) "
                    "VALUES (?, ?, 'k', ?, ?, 'm', ?)",
                    {c.id, c.t, c.severity, c.title, c.evidence});
    }
    const auto alerts = store->recent(-1, true);
    // Damaged rows are still returned, none is skipped.
    ASSERT_EQ(alerts.size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Many rows share the time 5, so their order says nothing; each is looked up by its id.
        const auto found = std::find_if(alerts.begin(), alerts.end(),
                                        [&](const SystemAlert& a) { return a.id == c.id; });
        ASSERT_NE(found, alerts.end());
        EXPECT_EQ(found->createdAt, c.createdAt);
        EXPECT_EQ(found->severity, c.expectedSeverity);
        EXPECT_EQ(found->title, c.expectedTitle);
        EXPECT_EQ(found->evidence, c.expectedEvidence);
        EXPECT_EQ(found->kind, "k");
        EXPECT_EQ(found->message, "m");
    }
}

TEST_F(AlertStoreTest, ConcurrentRaisersFromSeparateConnectionsStoreOneAlertOfAKind) {
    // Each thread is its own connection, as separate processes would be; without one
    // transaction around count and insert, two of them could both see no earlier alert.
    constexpr int raisers = 8;
    // Eight raisers try each of twenty kinds, 160 attempts in all, and one per kind should
    // succeed.
    constexpr int rounds = 20;
    std::atomic<int> stored{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int index = 0; index < raisers; ++index) {
        threads.emplace_back([&, index] {
            auto connection = Database::open(folder / "orvane.sqlite");
            AlertStore own(connection);
            ++ready;
            // Threads wait here until all have opened their connection and built their store, so
            // the raises overlap as much as possible.
            while (ready.load() < raisers) {
                std::this_thread::yield();
            }
            for (int round = 0; round < rounds; ++round) {
                // Ids differ by thread and round, such as 3-7, so a refusal comes from the
                // repeated kind and not from a duplicate id.
                const auto id = std::to_string(index) + "-" + std::to_string(round);
                // All attempts carry time 1000 with window 60, so in each round the first stored
                // alert suppresses the other seven.
                if (own.raise(alert(id, "kind-" + std::to_string(round), 1000), 60)) {
                    ++stored;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(stored.load(), rounds);
    // Checking the table as well catches a raise that reports success without matching rows.
    EXPECT_EQ(rowCount(), rounds);
}

} // namespace
} // namespace orvane

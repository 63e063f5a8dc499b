/*
 * Covers a log of audited actions kept in an SQLite table, together with the time-limited
 * authorization tied to a scope. The log tests share a fixture whose database is open to direct
 * SQL, so they can block inserts or plant odd rows, and whose clock is a plain field they assign.
 * Events go in through record or recordOrThrow and come back through entries, newest first.
 * Reading rows is lenient, with defaults for damaged values, while reading the JSON form is strict
 * and throws.
 */
#include "OrvaneCore/Stores/AuditLog.hpp"
#include "OrvaneCore/Stores/UserAuthorization.hpp"
#include "Support/TemporaryFolder.hpp"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <set>
#include <thread>

namespace orvane {
namespace {

namespace fs = std::filesystem;

class AuditLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = Database::open(folder / "orvane.sqlite");
        // The clock reads the field at each call, so assigning now moves the time for later
        // events. It captures the fixture, which therefore has to outlive the log.
        log = std::make_unique<AuditLog>(db, [this] { return now; });
    }
    void TearDown() override {
        // The log is released before the database it works on, and both before the temporary
        // folder is removed.
        log.reset();
        db.reset();
    }

    // Makes every insert into audit fail the way a read-only or damaged table would.
    void refuseWrites() {
        // Only inserts are refused, so a test can still count the rows that were there before.
        db->execute("CREATE TRIGGER refuse BEFORE INSERT ON audit "
                    "BEGIN SELECT RAISE(ABORT, 'audit is read-only'); END");
    }

    // Members are built in this order and destroyed in reverse: folder refers into temporary and
    // must follow it, and the directory goes last.
    testing::TemporaryFolder temporary;
    const fs::path& folder = temporary.path();
    std::shared_ptr<Database> db;
    std::unique_ptr<AuditLog> log;
    Date now{1'700'000'000.25};
};

// A grant holds from 5 s before its time to 300 s after it, both ends included, and only for a
// scope that matches character for character.
TEST(UserAuthorization, IsValidOnlyForItsScopeWithinItsWindow) {
    // The half second is exact in binary, so adding 300 or -5 lands precisely on the edges of the
    // window.
    const Date granted(1'700'000'000.5);
    const std::string scope = "cleanup:0123456789abcdef";
    const UserAuthorization authorization(scope, false, granted);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::string scope;
        double secondsAfterGrant;
        bool valid;
    };
    // The values just outside, 300.001 and -5.001, would be accepted if the age were first rounded
    // to whole seconds. The NaN case matters because its comparisons are all false: a check that
    // merely rejects ages that are too large or too small would let it pass.
    const Case cases[] = {
        {"at the grant", scope, 0, true},
        {"300 s after", scope, 300, true},
        {"301 s after", scope, 301, false},
        {"just past 300 s", scope, 300.001, false},
        {"5 s before", scope, -5, true},
        {"6 s before", scope, -6, false},
        {"just over 5 s before", scope, -5.001, false},
        {"last digest digit differs", "cleanup:0123456789abcdee", 1, false},
        {"digest in capitals", "cleanup:0123456789ABCDEF", 1, false},
        {"same digest, other operation", "restore:0123456789abcdef", 1, false},
        {"scope with a trailing space", scope + " ", 1, false},
        {"empty scope", "", 1, false},
        {"time is not a number", scope, nan, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(authorization.isValid(c.scope, UserAuthorization::maximumAge,
                                        granted.addingSeconds(c.secondsAfterGrant)),
                  c.valid)
            << c.name;
    }
    // A grant whose own time is NaN is refused as well, whatever the moment of asking.
    EXPECT_FALSE(UserAuthorization(scope, false, Date(nan)).isValid(scope, 300, granted));
    EXPECT_EQ(authorization, UserAuthorization(scope, false, granted));
    EXPECT_NE(authorization, UserAuthorization(scope, true, granted));
    EXPECT_TRUE(UserAuthorization(scope, true, granted).suggestedByAssistant());
}

// The first event carries its own time of 10, which wins over the clock; the other two leave it
// out and get 20.5 from now. Ids are given in order of writing, here 1, 2 and 3.
TEST_F(AuditLogTest, RecordsRowsAndListsThemNewestFirst) {
    EXPECT_EQ(log->record({.actor = AuditActor::user,
                           .action = "quarantine-move",
                           .target = "/home/alice/big.iso",
                           .outcome = AuditOutcome::started,
                           .bytes = 4096,
                           .suggestedByAssistant = true,
                           .at = Date(10)}),
              1);
    now = Date(20.5);
    EXPECT_EQ(log->record({.actor = AuditActor::system,
                           .action = "policy-apply",
                           .target = "pid 812",
                           .outcome = AuditOutcome::dryRun}),
              2);
    EXPECT_EQ(log->recordOrThrow({.actor = AuditActor::user,
                                  .action = "quarantine-move",
                                  .target = "/home/alice/big.iso",
                                  .outcome = AuditOutcome::succeeded,
                                  .detail = "moved",
                                  .bytes = 4096,
                                  .suggestedByAssistant = true}),
              3);

    // A negative limit returns all rows, while 0 returns none.
    const auto all = log->entries(-1);
    ASSERT_EQ(all.size(), 3u);
    // Rows 3 and 2 share the time 20.5, so time alone could not decide which comes first.
    EXPECT_EQ(all[0],
              (AuditEntry{3, Date(20.5), AuditActor::user, "quarantine-move", "/home/alice/big.iso",
                          AuditOutcome::succeeded, "moved", 4096, true}));
    // Fields the event left out come back as an empty detail, no bytes and false, not as an error.
    EXPECT_EQ(all[1], (AuditEntry{2, Date(20.5), AuditActor::system, "policy-apply", "pid 812",
                                  AuditOutcome::dryRun, "", std::nullopt, false}));
    EXPECT_EQ(all[2].time, Date(10));

    EXPECT_TRUE(log->entries(0).empty());
    ASSERT_EQ(log->entries(1).size(), 1u);
    EXPECT_EQ(log->entries(1)[0].id, 3);
    const auto moves = log->entries(10, "quarantine-move");
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].id, 3);
    EXPECT_EQ(moves[1].id, 1);
    EXPECT_TRUE(log->entries(10, "quarantine").empty()); // exact action only
}

// The two calls differ only in how they report failure: record returns -1 for callers that carry
// on regardless, and recordOrThrow raises the error for those that must stop.
TEST_F(AuditLogTest, AFailedWriteIsMinusOneForRecordAndThrownByRecordOrThrow) {
    const AuditEvent started{
        .actor = AuditActor::user, .action = "a", .target = "t", .outcome = AuditOutcome::started};
    // Written before the inserts are blocked, so the final count of 1 shows that neither failed
    // attempt left a row or removed this one.
    log->record(started);
    refuseWrites();
    auto succeeded = started;
    succeeded.outcome = AuditOutcome::succeeded;
    EXPECT_EQ(log->record(succeeded), -1);
    EXPECT_THROW(log->recordOrThrow(started), DatabaseError);
    EXPECT_EQ(log->entries(-1).size(), 1u);
}

// A plain SQLite row id would start again at 1 in an emptied table, and an old id could then point
// to a different event; here the row after 1, 2 and 3 gets 4.
TEST_F(AuditLogTest, IdsKeepGrowingAfterDeleteAll) {
    for (int index = 0; index < 3; ++index) {
        log->record({.actor = AuditActor::system,
                     .action = "x",
                     .target = "y",
                     .outcome = AuditOutcome::succeeded});
    }
    log->deleteAll();
    EXPECT_TRUE(log->entries(-1).empty());
    EXPECT_EQ(log->record({.actor = AuditActor::system,
                           .action = "x",
                           .target = "y",
                           .outcome = AuditOutcome::succeeded}),
              4);
}

// Inserting a row and learning its id must act as one step. Otherwise a second writer could slip
// in between, and a caller would receive the id of someone else's row.
TEST_F(AuditLogTest, EachCallGetsTheIdOfItsOwnRowUnderConcurrentWriters) {
    constexpr int threads = 4;
    constexpr int perThread = 40;
    // The outer vector is sized up front and each thread appends only to its own inner one, so the
    // results need no lock.
    std::vector<std::vector<std::pair<std::int64_t, std::string>>> written(threads);
    {
        // A jthread joins when destroyed, so the end of this block waits for all writers before
        // the rows are read.
        std::vector<std::jthread> writers;
        for (int thread = 0; thread < threads; ++thread) {
            // The thread number is captured by value, since the loop variable changes while the
            // writers run.
            writers.emplace_back([&, thread] {
                for (int index = 0; index < perThread; ++index) {
                    const auto target = std::to_string(thread) + "/" + std::to_string(index);
                    written[thread].emplace_back(log->record({.actor = AuditActor::system,
                                                              .action = "w",
                                                              .target = target,
                                                              .outcome = AuditOutcome::succeeded}),
                                                 target);
                }
            });
        }
    }
    std::map<std::int64_t, std::string> stored;
    for (const auto& entry : log->entries(-1)) {
        stored[entry.id] = entry.target;
    }
    // With 4 threads of 40 rows each, 160 distinct ids have to be present.
    ASSERT_EQ(stored.size(), std::size_t{threads * perThread});
    for (const auto& rows : written) {
        for (const auto& [id, target] : rows) {
            // A failed record gives -1, for which the map creates an empty text that cannot equal
            // a target such as "2/17".
            EXPECT_EQ(stored[id], target) << id;
        }
    }
}

// An unknown actor reads as system and an unknown outcome as failed, so damage never passes for a
// user's action or a success.
TEST_F(AuditLogTest, DamagedRowsReadWithDefaultsAndNeverFail) {
    struct Case {
        const char* values; // t, actor, action, target, outcome, detail, bytes, assistant
        AuditEntry expected;
    };
    // In the second row, 12.9 bytes is cut to 12 and an assistant value of 2 counts as true. In
    // the third, the text time becomes 0, the blobs and the number 5 become empty texts, 'many'
    // gives no bytes and 'yes' gives false.
    const Case cases[] = {
        {"12.5, 'robot', 'a', 't', 'exploded', 'd', NULL, 0",
         {1, Date(12.5), AuditActor::system, "a", "t", AuditOutcome::failed, "d", std::nullopt,
          false}},
        {"7, 'user', 'a', 't', 'reverted', '', 12.9, 2",
         {2, Date(7), AuditActor::user, "a", "t", AuditOutcome::reverted, "", 12, true}},
        {"'yesterday', 'USER', x'00', 5, 'Started', x'41', 'many', 'yes'",
         {3, Date(0), AuditActor::system, "", "", AuditOutcome::failed, "", std::nullopt, false}},
    };
    // Without the NOT NULL constraints and column types of the real table, as an older or
    // damaged file might hold it.
    db->execute("DROP TABLE audit");
    // Columns without a type keep each value in the form it was inserted; a text column would turn
    // the number 5 into '5' and hide the case.
    db->execute("CREATE TABLE audit (id INTEGER PRIMARY KEY AUTOINCREMENT, t, actor, action, "
                "target, outcome, detail, bytes, assistant)");
    for (const auto& c : cases) {
        // The values are joined into the statement because they are SQL literals, including NULL
        // and blobs.
        db->execute(std::string("INSERT INTO audit (t, actor, action, target, outcome, detail, "
                                "bytes, assistant) VALUES (") +
                    c.values + ")");
    }
    const auto entries = log->entries(-1);
    ASSERT_EQ(entries.size(), std::size(cases));
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        // The index runs backwards because the newest row comes first. Row 2 has time 7 and row 1
        // has 12.5, yet row 2 is expected ahead, so the order follows the id and not the time.
        EXPECT_EQ(entries[std::size(cases) - 1 - index], cases[index].expected)
            << cases[index].values;
    }
}

// Creating a log on an existing file runs the setup again, which must keep the rows and leave the
// recorded version at 1.
TEST_F(AuditLogTest, MigrationCreatesTableAndIndexOnceAndSurvivesReopening) {
    EXPECT_EQ(db->scalar("SELECT count(*) FROM sqlite_master WHERE name = 'audit_t' AND "
                         "tbl_name = 'audit'"),
              SQLValue(1));
    log->record({.actor = AuditActor::user,
                 .action = "a",
                 .target = "t",
                 .outcome = AuditOutcome::started});
    // Both are released first so that the file is opened anew instead of reusing the live
    // connection.
    log.reset();
    db.reset();
    db = Database::open(folder / "orvane.sqlite");
    AuditLog reopened(db);
    EXPECT_EQ(reopened.entries(-1).size(), 1u);
    EXPECT_EQ(db->scalar("SELECT version FROM schema_version WHERE component = 'audit'"),
              SQLValue(1));
}

// Unlike a damaged row, a JSON entry with an unknown actor or outcome is refused instead of being
// given a default.
TEST(AuditEntry, JSONFormLeavesOutAbsentBytesAndRefusesUnknownTexts) {
    const AuditEntry entry{7,
                           Date(1'700'000'000.5),
                           AuditActor::user,
                           "restore",
                           "/x",
                           AuditOutcome::dryRun,
                           "",
                           std::nullopt,
                           true};
    const auto json = JSONValue::from(entry);
    // The absent byte count produces no key at all rather than a null, and the time is written as
    // seconds with its fraction.
    EXPECT_EQ(json.serialized(),
              R"({"action":"restore","actor":"user","detail":"","id":7,"outcome":"dryRun",)"
              R"("suggestedByAssistant":true,"target":"/x","time":1700000000.5})");
    EXPECT_EQ(json.decode<AuditEntry>(), entry);

    auto withBytes = entry;
    withBytes.bytes = -3;
    EXPECT_EQ(JSONValue::from(withBytes).decode<AuditEntry>(), withBytes);

    // The time may also arrive as ISO 8601 text; this one equals 1,700,000,000 seconds. The
    // outcome is left out so that each case below can supply its own.
    const std::string valid =
        R"("id":1,"time":"2023-11-14T22:13:20Z","actor":"system",)"
        R"("action":"a","target":"t","detail":"","suggestedByAssistant":false)";
    // An explicit null for bytes reads the same as a missing key.
    const auto read = JSONValue::parse("{" + valid + R"(,"outcome":"started","bytes":null})")
                          .decode<AuditEntry>();
    EXPECT_EQ(read.time, Date(1'700'000'000));
    EXPECT_EQ(read.bytes, std::nullopt);
    // The last entry adds nothing, which shows that the outcome key is required.
    for (const char* rest : {R"(,"outcome":"exploded")", R"(,"outcome":"Started")", ""}) {
        EXPECT_THROW(JSONValue::parse("{" + valid + rest + "}").decode<AuditEntry>(),
                     JSONDecodingError)
            << rest;
    }
    // The numeric time 0 is acceptable here; the unknown actor "admin" is what makes it throw.
    EXPECT_THROW(JSONValue::parse(R"({"id":1,"time":0,"actor":"admin","action":"a","target":"t",)"
                                  R"("outcome":"failed","detail":"","suggestedByAssistant":false})")
                     .decode<AuditEntry>(),
                 JSONDecodingError);
}

// Matching is exact, so "dryrun" and "User" find nothing; the database reader turns such misses
// into defaults, and the JSON decoder turns them into errors.
TEST(AuditVocabulary, RawValuesRoundTripInOrder) {
    std::vector<std::string> outcomes;
    for (const auto outcome : allAuditOutcomes) {
        outcomes.emplace_back(rawValue(outcome));
        EXPECT_EQ(auditOutcome(rawValue(outcome)), outcome);
    }
    EXPECT_EQ(outcomes, (std::vector<std::string>{"started", "succeeded", "failed", "refused",
                                                  "reverted", "dryRun"}));
    EXPECT_EQ(auditActor("user"), AuditActor::user);
    EXPECT_EQ(auditActor("system"), AuditActor::system);
    EXPECT_EQ(auditActor("User"), std::nullopt);
    EXPECT_EQ(auditOutcome("dryrun"), std::nullopt);
}

} // namespace
} // namespace orvane

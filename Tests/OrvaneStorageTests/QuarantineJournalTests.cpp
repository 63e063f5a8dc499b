/*
 * Tests the record keeping of the quarantine: journal rows and their changes of state, the names
 * given to stored and restored items, and the digests that tie a confirmation to a selection. A
 * row starts as planned and moves on through `finish` or `markRestoring`, which name the state
 * they expect to find. The journal takes its time from a function, so the tests set the clock by
 * assigning `now`. Some write rows with plain SQL to give the journal content that it would not
 * have written itself.
 */
#include "OrvaneStorage/Quarantine/CleanupExecutor.hpp"
#include "OrvaneStorage/Quarantine/MeasuredSize.hpp"
#include "OrvaneStorage/Quarantine/QuarantineJournal.hpp"
#include "OrvaneStorage/Quarantine/QuarantineNames.hpp"
#include "Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace orvane {
namespace {

class QuarantineJournalTest : public ::testing::Test {
protected:
    // The order of these members matters: the database lives in the folder and the journal uses
    // the database, so they are built in this order and destroyed in reverse.
    testing::TemporaryFolder folder;
    std::shared_ptr<Database> db = Database::open(folder.path() / "orvane.sqlite");
    Date now{1'000'000};
    // Reads `now` through `this` on each call, so assigning the member moves the journal's clock.
    QuarantineJournal journal{db, [this] { return now; }};

    // Plans a folder of 100 bytes on device 3. The last path component goes along separately and
    // becomes the readable part of the stored name.
    QuarantinedItem plan(const std::string& path, std::uint64_t inode = 7) {
        return journal.plan({.batchID = "B",
                             .originalPath = path,
                             .identity = {3, inode, true},
                             .allocatedSize = 100,
                             .category = DataCategory::cache,
                             .ruleID = std::nullopt,
                             .title = "T"},
                            std::filesystem::path(path).filename().string());
    }
};

TEST_F(QuarantineJournalTest, WritesAndReadsRowsWholeInodesIncluded) {
    // 18446744073709551610 is beyond SQLite's signed 64-bit integers, so the value comes back
    // whole only if the journal converts it both ways without loss.
    const std::uint64_t bigInode = std::numeric_limits<std::uint64_t>::max() - 5;
    const QuarantinedItem planned = plan("/home/a/Caches", bigInode);
    EXPECT_EQ(planned.storedName, std::to_string(planned.id) + "-Caches");
    EXPECT_EQ(journal.item(planned.id), planned);
    EXPECT_EQ(journal.item(planned.id)->identity.key.inode, bigInode);
    // An empty list of states selects no rows; it does not stand for all states.
    EXPECT_TRUE(journal.items({}).empty());
    // A planned row has moved nothing yet, so its 100 bytes count only once it is committed.
    EXPECT_EQ(journal.quarantinedBytes(), 0);

    now = Date(2'000'000);
    EXPECT_TRUE(journal.finish(planned.id, QuarantineState::planned, QuarantineState::committed));
    EXPECT_EQ(journal.quarantinedBytes(), 100);
    EXPECT_EQ(journal.item(planned.id)->finishedAt, Date(2'000'000));
    // A change from a state the row is not in changes nothing.
    EXPECT_FALSE(journal.finish(planned.id, QuarantineState::planned, QuarantineState::failed));
    EXPECT_EQ(journal.item(planned.id)->state, QuarantineState::committed);
}

TEST_F(QuarantineJournalTest, TheLongUpdateKeepsAnEarlierErrorAndPlace) {
    const QuarantinedItem row = plan("/home/a/x");
    journal.finish(row.id, QuarantineState::planned, QuarantineState::committed, "first");
    journal.markRestoring(row.id, QuarantineState::committed, "/home/a/x (restored)");
    // Passes neither an error nor a path. The values written by the two calls before must survive,
    // so a missing argument leaves the column as it was.
    journal.finish(row.id, QuarantineState::restoring, QuarantineState::restored);
    const QuarantinedItem after = *journal.item(row.id);
    EXPECT_EQ(after.error, "first");
    EXPECT_EQ(after.restoredPath, "/home/a/x (restored)");
}

TEST_F(QuarantineJournalTest, DecodesDamagedRowsWithDefaults) {
    db->execute("INSERT INTO q_items (batch, original, stored, dev, inode, is_dir, allocated, "
                "state, category, title, t_created) VALUES ('B', '/x', '1-x', 1, 2, 0, 5, "
                "'exploded', 'nonsense', 't', 12)");
    // Unknown text for the state reads as failed and for the category as unknown, so a damaged row
    // can still be listed. The end time is absent, as the insert left its column out.
    const std::vector<QuarantinedItem> rows = {*journal.item(db->lastInsertRowID())};
    EXPECT_EQ(rows[0].state, QuarantineState::failed);
    EXPECT_EQ(rows[0].category, DataCategory::unknown);
    EXPECT_FALSE(rows[0].finishedAt.has_value());
    EXPECT_EQ(rows[0].quarantinedAt, Date(12));

    // Without the table the total is 0 and the call does not throw.
    db->execute("DROP TABLE q_items");
    EXPECT_EQ(journal.quarantinedBytes(), 0);
}

TEST_F(QuarantineJournalTest, ExpiresOnlyItemsOlderThanTheRetention) {
    const QuarantinedItem exact = plan("/home/a/exact");
    // One second earlier, 999999. Both rows are then finished at this time, so the two differ only
    // in when they were planned, and it is that time which decides below.
    now = Date(now.secondsSince1970 - 1);
    const QuarantinedItem older = plan("/home/a/older");
    for (const auto& row : {exact, older}) {
        journal.finish(row.id, QuarantineState::planned, QuarantineState::committed);
    }
    // Two days are 172800 seconds, so `at` is 1172800 and the limit lies at 1000000. The row
    // planned exactly then stays; the one from 999999 has expired.
    const Date at(1'000'000 + 2 * 86400.0);
    const auto expired = journal.expiredItems(2, at);
    ASSERT_EQ(expired.size(), 1u);
    EXPECT_EQ(expired[0].id, older.id);
    // With a retention of 0 days the limit is `at` itself, and half a second of age is enough.
    EXPECT_EQ(journal.expiredItems(0, Date(1'000'000.5)).size(), 2u);
}

TEST(QuarantineNames, CutsStoredNamesAtWholeCharacters) {
    // The limit of 180 bytes applies to the name alone; the id and the hyphen come on top.
    const std::string exact(180, 'a');
    EXPECT_EQ(QuarantineNames::storedName(42, "Caches"), "42-Caches");
    EXPECT_EQ(QuarantineNames::storedName(1, exact), "1-" + exact);
    EXPECT_EQ(QuarantineNames::storedName(1, exact + "b"), "1-" + exact);
    // "é" as e + combining acute (3 bytes) straddling byte 180 goes whole.
    const std::string combined = std::string(178, 'a') + "e\xCC\x81" + "z";
    EXPECT_EQ(QuarantineNames::storedName(1, combined), "1-" + std::string(178, 'a'));
    // A 4-byte character across the limit.
    const std::string emoji = std::string(178, 'a') + "\xF0\x9F\x98\x80";
    EXPECT_EQ(QuarantineNames::storedName(1, emoji), "1-" + std::string(178, 'a'));
}

TEST(QuarantineNames, NamesConflictsBeforeTheExtension) {
    struct Case {
        std::string name;
        int n;
        std::string expected;
    };
    // The first conflict gets no number. Only the last dot starts an extension, and a name with a
    // leading dot or with nothing after its last dot is treated as having none.
    for (const Case& c : std::vector<Case>{{"Report.pdf", 1, "Report (restored).pdf"},
                                           {"Report.pdf", 2, "Report (restored 2).pdf"},
                                           {"archive.tar.gz", 1, "archive.tar (restored).gz"},
                                           {"Photos.app", 1, "Photos (restored).app"},
                                           {".zshrc", 1, ".zshrc (restored)"},
                                           {".config.json", 1, ".config.json (restored)"},
                                           {"Notes", 3, "Notes (restored 3)"},
                                           {"trailing.", 1, "trailing. (restored)"}}) {
        EXPECT_EQ(QuarantineNames::conflictName(c.name, c.n), c.expected);
    }
    // The batch takes six characters of the UUID and the working name eight. The time is written
    // in UTC without colons.
    EXPECT_EQ(QuarantineNames::batchID(Date(1797103640), "9F3C1A2B-0000"),
              "2026-12-12T192720Z-9F3C1A");
    EXPECT_EQ(QuarantineNames::workingName("9F3C1A2B-0000"), ".kestrin-removing-9F3C1A2B");
}

TEST(ConfirmationScope, IgnoresOrderButNotMultiplicity) {
    const ActionTarget a{.id = "a", .path = "/x/a"};
    const ActionTarget b{.id = "b", .path = "/x/b"};
    EXPECT_EQ(CleanupExecutor::scopeForQuarantine({a, b}),
              CleanupExecutor::scopeForQuarantine({b, a}));
    // Naming an item twice is another selection than naming it once, so the digest must not drop
    // duplicates.
    EXPECT_NE(CleanupExecutor::scopeForQuarantine({a}),
              CleanupExecutor::scopeForQuarantine({a, a}));
    // SHA-256 of no input begins e3b0c44298fc1c14.
    EXPECT_EQ(CleanupExecutor::scopeForQuarantine({}), "cleanup:e3b0c44298fc1c14");
    EXPECT_EQ(CleanupExecutor::scopeForPurge({}), "purge:e3b0c44298fc1c14");
    // Ids are ordered as text: 10 before 9.
    EXPECT_EQ(CleanupExecutor::scopeForRestore({9, 10}),
              "restore:" + CleanupExecutor::digest({"10", "9"}));
    EXPECT_EQ(CleanupExecutor::digest({"10", "9"}), CleanupExecutor::digest({"9", "10"}));
    // Shows the text that is hashed for an item: its id, a bar and its path. Changing either one
    // makes an earlier confirmation useless.
    EXPECT_EQ(CleanupExecutor::scopeForPermanentDelete(a),
              "delete-permanent:" + CleanupExecutor::digest({"a|/x/a"}));
}

// A journal written before sizes were found in the quarantine keeps its rows' sizes, and
// only rows found so after the move say so.
TEST(QuarantineJournalUpgradeTest, EarlierRowsKeepTheirRecordedSize) {
    testing::TemporaryFolder folder;
    const auto db = Database::open(folder.path() / "orvane.sqlite");
    // Runs the first migration script alone, so that the row below is written under the earliest
    // table layout. The journal must be built after that, to meet a database which already holds
    // such a row.
    db->migrate("quarantine", {QuarantineJournal::migrationScripts().front()});
    db->execute("INSERT INTO q_items (batch, original, stored, dev, inode, is_dir, allocated, "
                "state, category, title, t_created) VALUES ('B', '/home/a/old', '1-old', 3, 7, "
                "1, 52428800, 'committed', 'cache', 'T', 1)");
    QuarantineJournal journal{db, [] { return Date(2); }};
    const auto earlier = journal.items({QuarantineState::committed});
    ASSERT_EQ(earlier.size(), 1u);
    EXPECT_EQ(earlier.front().allocatedSize, 52428800);
    EXPECT_FALSE(MeasuredSize::wasRecorded(*db, earlier.front().id));

    // Replaces the size and marks the row as measured in one call; the total of the quarantine
    // follows the new size.
    MeasuredSize::record(*db, earlier.front().id, 4096);
    EXPECT_EQ(journal.item(earlier.front().id)->allocatedSize, 4096);
    EXPECT_TRUE(MeasuredSize::wasRecorded(*db, earlier.front().id));
    EXPECT_EQ(journal.quarantinedBytes(), 4096);
}

} // namespace
} // namespace orvane

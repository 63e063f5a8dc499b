/*
 * Exercises what the executor does with quarantined items that the database has no rows for:
 * listing them, putting them back and deleting them for good. Each test but the last quarantines
 * real files through the fixture, loses the journal by emptying the database or deleting rows from
 * q_items, and carries on with what the quarantine folder still holds. The keys of the found items
 * tie the steps together: one list goes both to the call and into the scope of the
 * UserAuthorization that confirms it. The last test keeps the journal and follows the origin note
 * from before the move until the purge.
 */
#include "OrvaneStorage/Quarantine/OriginNote.hpp"
#include "QuarantineTestSupport.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;
using platform::SystemFiles::entryExists;
using testing::QuarantineFixture;

// Gives an empty string, not an error, for a file that cannot be opened, so comparing with
// non-empty text also proves that the file is there.
std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class QuarantineUnjournalledTest : public ::testing::Test {
protected:
    QuarantineFixture fixture;

    // What a crash or a full disk can leave: the main database emptied to no bytes, while
    // the quarantine folder keeps everything. The executor is opened again on it.
    void emptyTheDatabase() {
        // All three handles are dropped before the files are touched: a connection still open
        // could write pages of the old database back. fixture.open() then starts over on the
        // emptied file.
        fixture.executor.reset();
        fixture.audit.reset();
        fixture.db.reset();
        fs::resize_file(fixture.paths.database(), 0);
        // SQLite's side files belong to the old content, so they go with it. fs::remove just
        // returns false for a file that is not there, so it does not matter whether closing the
        // database already deleted them.
        fs::remove(fixture.paths.database().string() + "-wal");
        fs::remove(fixture.paths.database().string() + "-shm");
        fixture.open();
    }

    // The scope is built from both the keys and the folder, so a confirmation fits one request
    // only: pass the same keys and the same `into` to restoreUnjournalled, or it answers that it
    // was not confirmed. The time comes from the fixture's clock, not from the system.
    UserAuthorization confirmFound(const std::vector<std::string>& keys,
                                   const std::optional<std::string>& into = std::nullopt) const {
        return UserAuthorization(CleanupExecutor::scopeForRestoreUnjournalled(keys, into), false,
                                 fixture.clockNow);
    }

    // Keeps the order of the items, which lets a test match results[index] with found[index].
    std::vector<std::string> keysOf(const std::vector<UnjournalledItem>& items) const {
        std::vector<std::string> keys;
        for (const auto& item : items) {
            keys.push_back(item.key());
        }
        return keys;
    }
};

// The three items differ on purpose: a plain file, a folder with a file in it, and a name with a
// raw 0xE9 byte. All must come back from the quarantine folder alone.
TEST_F(QuarantineUnjournalledTest, AnEmptiedDatabaseStillListsAndRestoresEveryItemToItsPlace) {
    const std::string report = fixture.makeFile("docs/Report.pdf", 5000);
    const std::string project = fixture.makeFolder("misc/Project");
    fixture.makeFile("misc/Project/a.txt", 300);
    // A name that is not UTF-8 keeps every byte.
    const std::string latin = fixture.makeFile("docs/caf\xe9.txt", 20);
    const std::vector<std::string> originals = {report, project, latin};
    std::vector<ActionTarget> targets;
    for (const std::string& path : originals) {
        targets.push_back(QuarantineFixture::target(path));
    }
    const CleanupBatchResult batch =
        fixture.executor->quarantine(targets, fixture.confirm(targets));
    // Each target counts as 4096 whatever its length: the report has 5000 bytes and a.txt 300, yet
    // the sum is 3 * 4096 = 12288.
    ASSERT_EQ(batch.quarantinedBytes, 3 * 4096);
    for (const std::string& path : originals) {
        ASSERT_FALSE(entryExists(path)) << path;
    }

    emptyTheDatabase();

    // No committed rows are left, so whatever is listed next cannot come from the journal.
    EXPECT_TRUE(fixture.executor->items({QuarantineState::committed}).empty());
    const std::vector<UnjournalledItem> found = fixture.executor->unjournalledItems();
    ASSERT_EQ(found.size(), 3u);
    // Collected in a set because the order in which found items are listed is not part of the
    // check.
    std::set<std::string> listed;
    for (const UnjournalledItem& item : found) {
        ASSERT_TRUE(item.originalPath.has_value()) << item.key();
        listed.insert(*item.originalPath);
        EXPECT_EQ(item.batchID, batch.batchID);
        EXPECT_EQ(item.allocatedSize, 4096);
        EXPECT_EQ(item.isDirectory, *item.originalPath == project);
        ASSERT_TRUE(item.quarantinedAt.has_value());
        EXPECT_NEAR(item.quarantinedAt->secondsSince1970, fixture.clockNow.secondsSince1970, 1);
    }
    EXPECT_EQ(listed, std::set<std::string>(originals.begin(), originals.end()));

    const std::vector<std::string> keys = keysOf(found);
    // nullopt as the folder asks for each item's recorded place, and the confirmation has to say
    // the same.
    const auto results =
        fixture.executor->restoreUnjournalled(keys, std::nullopt, confirmFound(keys));
    ASSERT_EQ(results.size(), 3u);
    for (std::size_t index = 0; index < results.size(); ++index) {
        EXPECT_EQ(results[index].error, std::nullopt);
        EXPECT_EQ(results[index].restoredPath, found[index].originalPath);
        // Restoring gives the item a row in the new database, and the returned ID leads to it; the
        // row ends as restored, so the item is journalled again.
        EXPECT_GT(results[index].itemID, 0);
        const auto row = fixture.executor->item(results[index].itemID);
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->state, QuarantineState::restored);
    }
    EXPECT_EQ(contentOf(report), std::string(5000, 'x'));
    EXPECT_EQ(contentOf(project + "/a.txt"), std::string(300, 'x'));
    EXPECT_TRUE(entryExists(latin));
    // Nothing is left over: neither the items nor their notes.
    EXPECT_TRUE(fixture.executor->unjournalledItems().empty());
    // fs::is_empty throws for a missing path, so this also requires that the batch folder itself
    // still exists after a restore. A purge, by contrast, removes it.
    EXPECT_TRUE(fs::is_empty(fixture.paths.quarantine() / batch.batchID));
    EXPECT_EQ(fixture.auditTrail("recovery").size(), 3u);
}

// Found items are what emptying frees as much as journalled ones: they count in the held
// bytes, and deleting them for good journals each first, then purges it as any row.
TEST_F(QuarantineUnjournalledTest, FoundItemsCountAsHeldAndAreDeletedForGood) {
    const std::string kept = fixture.makeFile("docs/kept.txt", 3000);
    const std::string found = fixture.makeFile("docs/found.txt", 3000);
    const std::int64_t earlier = fixture.quarantineOne(kept);
    const std::vector<ActionTarget> targets = {QuarantineFixture::target(found)};
    const CleanupBatchResult batch =
        fixture.executor->quarantine(targets, fixture.confirm(targets));
    ASSERT_EQ(batch.quarantinedBytes, 4096);
    // The journal of the second batch is lost; its folder stays.
    fixture.db->execute("DELETE FROM q_items WHERE batch = ?", {batch.batchID});
    // quarantinedBytes goes by the journal and sees only kept.txt, 4096. heldBytes adds the found
    // item from the folder: 4096 + 4096 = 8192.
    EXPECT_EQ(fixture.executor->quarantinedBytes(), 4096);
    EXPECT_EQ(fixture.executor->heldBytes(), 2 * 4096);

    const std::vector<std::string> keys = keysOf(fixture.executor->unjournalledItems());
    ASSERT_EQ(keys.size(), 1u);
    // A confirmation whose scope was made from no keys does not cover the one key asked for. The
    // item is reported as failed, with its key in front of the reason, and the held bytes stay the
    // same.
    const PurgeResult refused = fixture.executor->purgeUnjournalled(
        keys,
        UserAuthorization(CleanupExecutor::scopeForPurgeUnjournalled({}), false, fixture.clockNow));
    EXPECT_TRUE(refused.purged.empty());
    ASSERT_EQ(refused.failed.size(), 1u);
    EXPECT_EQ(refused.failed.front().error,
              keys.front() + ": Not confirmed, or the confirmation expired.");
    EXPECT_EQ(fixture.executor->heldBytes(), 2 * 4096);

    std::vector<PurgeEvent> events;
    const PurgeResult purged = fixture.executor->purgeUnjournalled(
        keys,
        UserAuthorization(CleanupExecutor::scopeForPurgeUnjournalled(keys), false,
                          fixture.clockNow),
        [&events](const PurgeEvent& event) { events.push_back(event); });
    ASSERT_EQ(purged.purged.size(), 1u) << (purged.failed.empty() ? "" : purged.failed[0].error);
    EXPECT_TRUE(purged.failed.empty());
    EXPECT_EQ(events.size(), 2u);
    // The purge reports row IDs, not keys: the item had no row before, so it was given one,
    // complete with its original path.
    const auto row = fixture.executor->item(purged.purged.front());
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->state, QuarantineState::purged);
    EXPECT_EQ(row->originalPath, found);
    // The item was the only one in its batch, so the batch folder goes too. What is still held is
    // the 4096 of kept.txt, whose row is untouched.
    EXPECT_FALSE(fs::exists(fixture.paths.quarantine() / batch.batchID));
    EXPECT_TRUE(fixture.executor->unjournalledItems().empty());
    EXPECT_EQ(fixture.executor->heldBytes(), 4096);
    EXPECT_EQ(fixture.executor->item(earlier)->state, QuarantineState::committed);
    EXPECT_FALSE(entryExists(found));
    // Asked again, it is no longer there.
    const PurgeResult again = fixture.executor->purgeUnjournalled(
        keys, UserAuthorization(CleanupExecutor::scopeForPurgeUnjournalled(keys), false,
                                fixture.clockNow));
    ASSERT_EQ(again.failed.size(), 1u);
    EXPECT_EQ(again.failed.front().error, keys.front() + ": Not in quarantine");
}

// Putting one item back journals that item alone: the rest of its batch must stay listed,
// or they could no longer be found by anything.
TEST_F(QuarantineUnjournalledTest, PuttingOneItemOfABatchBackLeavesTheOthersListed) {
    const std::string first = fixture.makeFile("docs/first.txt", 100);
    const std::string second = fixture.makeFile("docs/second.txt", 200);
    const std::vector<ActionTarget> targets = {QuarantineFixture::target(first),
                                               QuarantineFixture::target(second)};
    // Both files must share one batch, so they go through a single quarantine call.
    ASSERT_EQ(fixture.executor->quarantine(targets, fixture.confirm(targets)).results.size(), 2u);
    emptyTheDatabase();

    const std::vector<UnjournalledItem> found = fixture.executor->unjournalledItems();
    ASSERT_EQ(found.size(), 2u);
    const std::vector<std::string> one = {found.front().key()};
    ASSERT_EQ(fixture.executor->restoreUnjournalled(one, std::nullopt, confirmFound(one))
                  .front()
                  .error,
              std::nullopt);

    const std::vector<UnjournalledItem> left = fixture.executor->unjournalledItems();
    ASSERT_EQ(left.size(), 1u);
    // Compares the whole record, not just the key: restoring the first item must not change what
    // is known about the second.
    EXPECT_EQ(left.front(), found.back());
    const std::vector<std::string> other = {left.front().key()};
    // The batch now has a journalled row for its first item, which must not keep the second from
    // being restored.
    ASSERT_EQ(fixture.executor->restoreUnjournalled(other, std::nullopt, confirmFound(other))
                  .front()
                  .error,
              std::nullopt);
    EXPECT_EQ(contentOf(first), std::string(100, 'x'));
    EXPECT_EQ(contentOf(second), std::string(200, 'x'));
    EXPECT_TRUE(fixture.executor->unjournalledItems().empty());
}

TEST_F(QuarantineUnjournalledTest, AnItemWithoutANoteIsPutBackOnlyIntoAChosenFolder) {
    const std::string report = fixture.makeFile("docs/Report.pdf", 5000);
    const std::int64_t id = fixture.quarantineOne(report);
    // Read before the database is emptied, since the batch ID and the stored name are known only
    // from this row.
    const QuarantinedItem row = *fixture.executor->item(id);
    const fs::path batchFolder = fixture.paths.quarantine() / row.batchID;
    // A batch made before notes were kept.
    ASSERT_TRUE(fs::remove(batchFolder / OriginNote::nameFor(row.storedName)));
    emptyTheDatabase();

    const auto found = fixture.executor->unjournalledItems();
    ASSERT_EQ(found.size(), 1u);
    // Without the note the place is unknown, but the file name survives. The size is at least 5000
    // here, while a report of the same length with its note is listed at 4096.
    EXPECT_EQ(found[0].originalPath, std::nullopt);
    EXPECT_EQ(found[0].restoreName(), "Report.pdf");
    EXPECT_GE(found[0].allocatedSize, 5000);
    const std::vector<std::string> keys = {found[0].key()};

    struct Attempt {
        std::optional<std::string> into;
        std::optional<std::string> error;
        std::optional<std::string> restoredPath;
    };
    // The order matters: every attempt uses the same item, so the three refusals must leave it in
    // quarantine for the last one to succeed. Each attempt is confirmed for its own folder, so a
    // refusal is about the folder and not about the confirmation.
    const std::vector<Attempt> attempts = {
        {std::nullopt,
         "Where this item came from was not recorded; choose a folder to put it back in.",
         std::nullopt},
        {"/var/empty", "The chosen folder is outside the allowed folders", std::nullopt},
        {"relative/folder", "The folder to put items back in must be an absolute path.",
         std::nullopt},
        {fixture.path("Recovered/Inside"), std::nullopt,
         fixture.path("Recovered/Inside/Report.pdf")},
    };
    for (const Attempt& attempt : attempts) {
        SCOPED_TRACE(attempt.into.value_or("(recorded place)"));
        const auto results = fixture.executor->restoreUnjournalled(
            keys, attempt.into, confirmFound(keys, attempt.into));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].error, attempt.error);
        EXPECT_EQ(results[0].restoredPath, attempt.restoredPath);
    }
    // The test never made Recovered/Inside, so the restore had to create it.
    EXPECT_EQ(contentOf(fixture.path("Recovered/Inside/Report.pdf")), std::string(5000, 'x'));
    EXPECT_FALSE(entryExists(report));
    // A confirmation for another folder is no confirmation.
    const auto again =
        fixture.executor->restoreUnjournalled(keys, fixture.path("Elsewhere"), confirmFound(keys));
    // The item has already left quarantine, yet the answer is about the confirmation: that is
    // checked before the key is looked up.
    EXPECT_EQ(again.at(0).error, "Not confirmed, or the confirmation expired.");
}

TEST_F(QuarantineUnjournalledTest, TheNoteIsDurableBeforeTheMoveAndGoesWithTheItem) {
    const std::string report = fixture.makeFile("docs/Report.pdf");
    // Stays empty if the hook never meets a note, which fails the assertion after the move.
    std::optional<OriginNote> atTheMove;
    // The hook looks into every batch folder while a rename is still pending, so a note it finds
    // was there before the item moved. It expects the quarantine folder to hold nothing but
    // folders, as it iterates over each entry.
    fixture.open(QuarantineFixture::beforeEachRename([&] {
        for (const auto& batch : fs::directory_iterator(fixture.paths.quarantine())) {
            const int fd = ::open(batch.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            for (const auto& entry : fs::directory_iterator(batch.path())) {
                const std::string name = entry.path().filename().string();
                if (name.starts_with(OriginNote::prefix)) {
                    // A note is named by the prefix followed by the stored name. read takes the
                    // folder's descriptor and the bare stored name, so the prefix is cut off
                    // first.
                    atTheMove = OriginNote::read(fd, name.substr(OriginNote::prefix.size()));
                }
            }
            ::close(fd);
        }
    }));
    const std::int64_t id = fixture.quarantineOne(report);
    ASSERT_TRUE(atTheMove.has_value());
    EXPECT_EQ(atTheMove->originalPath, report);
    EXPECT_EQ(atTheMove->allocatedSize, 4096);

    // A journalled batch lists nothing as found, and recovery counts no note as a stray.
    fixture.open();
    EXPECT_TRUE(fixture.executor->unjournalledItems().empty());
    EXPECT_TRUE(fixture.executor->recoverInterrupted().unaccounted.empty());

    // Deleting the item for good takes its note and then its batch folder.
    const QuarantinedItem row = *fixture.executor->item(id);
    const PurgeResult purged = fixture.executor->purge({id}, fixture.confirmPurge({id}));
    EXPECT_EQ(purged.purged, std::vector<std::int64_t>{id});
    // The note lies in the same folder as the item, so the folder can only be gone if the note
    // went as well.
    EXPECT_FALSE(entryExists((fixture.paths.quarantine() / row.batchID).string()));
}

} // namespace
} // namespace orvane

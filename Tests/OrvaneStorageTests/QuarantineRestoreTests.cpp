/*
 * Checks how quarantined items go back: to their own place, under another name when that is taken,
 * or not at all when the way back, the stored object or the confirmation is not in order. The
 * tests quarantine real files and folders in a temporary home, mostly change something on disk or
 * in the row, then restore and compare the result with the row, the audit trail and the files.
 * Where a later attempt could still work the row must return to committed; where the stored object
 * is no longer the same it must end as failed.
 */
#include "QuarantineTestSupport.hpp"
#include "Support/HomeVariable.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using platform::SystemFiles::entryExists;
using testing::QuarantineFixture;

class QuarantineRestoreTest : public ::testing::Test {
protected:
    QuarantineFixture fixture;

    // Confirms exactly the id it restores, so a refusal seen through this helper comes from
    // something other than a mismatched confirmation.
    RestoreResult restoreOne(std::int64_t id) {
        const auto results = fixture.executor->restore({id}, fixture.confirmRestore({id}));
        EXPECT_EQ(results.size(), 1u);
        return results.at(0);
    }
};

TEST_F(QuarantineRestoreTest, PutsAnItemBackAndJournalsIt) {
    const std::string folder = fixture.makeFolder("misc/Project");
    fixture.makeFile("misc/Project/a.txt");
    // Taken before the move: a rename keeps device and inode, so an equal identity afterwards
    // shows that the folder itself came back, not a copy.
    const FileIdentity identity = QuarantineFixture::identityOf(folder);
    const std::int64_t id = fixture.quarantineOne(folder);

    const RestoreResult result = restoreOne(id);

    EXPECT_EQ(result, (RestoreResult{.itemID = id, .restoredPath = folder, .conflict = false}));
    EXPECT_EQ(QuarantineFixture::identityOf(folder), identity);
    EXPECT_TRUE(entryExists(folder + "/a.txt"));
    const QuarantinedItem row = *fixture.executor->item(id);
    EXPECT_EQ(row.state, QuarantineState::restored);
    EXPECT_EQ(row.restoredPath, folder);
    const auto trail = fixture.auditTrail("restore");
    EXPECT_EQ(trail,
              (std::vector<std::string>{"started|" + folder + "|",
                                        "succeeded|" + folder + "|Restored to original location"}));
    // The same id again is no longer in the quarantine.
    EXPECT_EQ(restoreOne(id).error, "Not in quarantine");
}

TEST_F(QuarantineRestoreTest, UsesConflictNamesUpToTheNinetyNinth) {
    const std::string report = fixture.makeFile("docs/Report.pdf");
    const std::int64_t first = fixture.quarantineOne(report);
    fixture.makeFile("docs/Report.pdf");
    // The place was filled again after the quarantine, so the first conflict name, which bears no
    // number, is used.
    RestoreResult result = restoreOne(first);
    EXPECT_EQ(result.restoredPath, fixture.path("docs/Report (restored).pdf"));
    EXPECT_TRUE(result.conflict);
    EXPECT_EQ(fixture.auditTrail("restore").back(),
              "succeeded|" + report + "|Original location occupied; restored as " +
                  fixture.path("docs/Report (restored).pdf"));

    // Every place taken: the item stays, its row returns to committed.
    const std::int64_t second = fixture.quarantineOne(fixture.makeFile("docs/Report.pdf"));
    fixture.makeFile("docs/Report.pdf");
    // With the original path and the unnumbered name from the first restore already taken, 2 to 99
    // fills the remaining 98 names, 100 places in all.
    for (int n = 2; n <= 99; ++n) {
        fixture.makeFile("docs/Report (restored " + std::to_string(n) + ").pdf");
    }
    result = restoreOne(second);
    EXPECT_EQ(result.error, "restore (too many conflicts) (" + report + "): File exists");
    const QuarantinedItem row = *fixture.executor->item(second);
    EXPECT_EQ(row.state, QuarantineState::committed);
    EXPECT_FALSE(row.restoredPath.has_value());
    EXPECT_TRUE(entryExists(fixture.storedPath(second)));
    // A non-empty folder in the way counts as taken too.
    std::filesystem::remove(fixture.path("docs/Report (restored 57).pdf"));
    fixture.makeFile("docs/Report (restored 57).pdf/inside");
    // 57 is now a folder with a file in it, and 99 becomes free. The search has to pass over 57
    // and still try 99, which shows that 99 is included.
    std::filesystem::remove(fixture.path("docs/Report (restored 99).pdf"));
    result = restoreOne(second);
    EXPECT_EQ(result.restoredPath, fixture.path("docs/Report (restored 99).pdf"));
}

TEST_F(QuarantineRestoreTest, MakesMissingParentsWithoutFollowingLinks) {
    const std::string deep = fixture.makeFile("gone/a/b/item");
    const std::int64_t id = fixture.quarantineOne(deep);
    // Takes away `gone`, `a` and `b`, so restore has to make three folders before it can move the
    // item.
    std::filesystem::remove_all(fixture.path("gone"));
    EXPECT_EQ(restoreOne(id).restoredPath, deep);

    // A parent that became a link is not followed and nothing is made through it; one that
    // became a file is not made anew. Either is said in words, naming the folder.
    const struct {
        // Relative to the home, while `replace` gets full paths. A plain function pointer is
        // enough because the lambdas capture nothing.
        const char* folder;
        void (*replace)(const std::string& folder, const std::string& elsewhere);
        const char* sentence;
    } cases[] = {
        {"moved",
         [](const std::string& folder, const std::string& elsewhere) {
             std::filesystem::create_directory_symlink(elsewhere, folder);
         },
         "The way back to “~/moved/x/item” passes “~/moved”, which is a symbolic link: Kestrin "
         "never follows one there, so the item stays in the quarantine."},
        {"filed",
         [](const std::string& folder, const std::string&) { std::ofstream(folder) << "file"; },
         "The way back to “~/filed/x/item” passes “~/filed”, which is a file, not a folder, so "
         "the item stays in the quarantine."},
    };
    fixture.makeFolder("elsewhere");
    for (const auto& c : cases) {
        const std::string folder = c.folder;
        const std::int64_t stopped = fixture.quarantineOne(fixture.makeFile(folder + "/x/item"));
        // Quarantining moved only the item; `x` and the folder above it are still there and must
        // go before a link or a file can take the folder's name.
        std::filesystem::remove_all(fixture.path(folder));
        c.replace(fixture.path(folder), fixture.path("elsewhere"));
        const RestoreResult result = restoreOne(stopped);
        EXPECT_EQ(result.error, c.sentence);
        // If the link had been followed, a new `x` would show up here.
        EXPECT_TRUE(std::filesystem::is_empty(fixture.path("elsewhere"))) << folder;
        EXPECT_EQ(fixture.executor->item(stopped)->state, QuarantineState::committed) << folder;
        EXPECT_TRUE(entryExists(fixture.storedPath(stopped))) << folder;
        EXPECT_EQ(fixture.auditTrail("restore").back(),
                  "failed|" + fixture.path(folder + "/x/item") + "|" + c.sentence);
    }
}

// The quarantine's own folder of the batch that cannot be opened is named in words, and the
// item is kept as it was, neither put back nor deleted.
TEST_F(QuarantineRestoreTest, ABatchFolderThatCannotBeOpenedIsNamedInWords) {
    const std::string item = fixture.makeFile("docs/kept.txt");
    const std::int64_t id = fixture.quarantineOne(item);
    const std::filesystem::path stored = fixture.storedPath(id);
    const std::filesystem::path batch = stored.parent_path();
    const std::string shown =
        "~/.local/share/Kestrin/Quarantine/" + batch.filename().string();
    const std::filesystem::path aside = batch.string() + ".aside";
    // The link made next leads to the real batch folder, so an executor that followed it would
    // find the item and succeed. The refusal therefore comes from the link alone.
    std::filesystem::rename(batch, aside);
    std::filesystem::create_directory_symlink(aside, batch);
    const std::string sentence = "The quarantine's folder “" + shown +
                                 "” that holds the item is a symbolic link: Kestrin never "
                                 "follows one there, so the item was not ";
    EXPECT_EQ(restoreOne(id).error, sentence + "put back.");
    const PurgeResult emptied = fixture.executor->purge({id}, fixture.confirmPurge({id}));
    ASSERT_EQ(emptied.failed.size(), 1u);
    EXPECT_EQ(emptied.failed[0].error, sentence + "deleted.");
    // Removes only the link, not what it points to, and must come first: a folder cannot be
    // renamed onto a link.
    std::filesystem::remove(batch);
    std::filesystem::rename(aside, batch);
    EXPECT_FALSE(entryExists(item));
    EXPECT_EQ(fixture.executor->item(id)->state, QuarantineState::committed);
    EXPECT_TRUE(entryExists(stored.string()));
    EXPECT_EQ(restoreOne(id).restoredPath, item);
}

TEST_F(QuarantineRestoreTest, RefusesWhatItMustNotTouch) {
    const std::int64_t id = fixture.quarantineOne(fixture.makeFile("misc/kept"));
    // Unconfirmed: one refused row for the call.
    auto results = fixture.executor->restore(
        {id},
        UserAuthorization(CleanupExecutor::scopeForRestore({id, id}), false, fixture.clockNow));
    // The confirmation bears the current time but covers {id, id} while the call asks for {id}, so
    // the differing scope is what refuses it.
    EXPECT_EQ(results[0].error, "Not confirmed, or the confirmation expired.");
    EXPECT_EQ(fixture.auditTrail("restore"),
              (std::vector<std::string>{"refused|1 item|Missing or expired authorization"}));
    EXPECT_TRUE(fixture.executor->restore({}, fixture.confirmRestore({})).empty());

    // The stored entry replaced by another object: the row fails and stays out of later use.
    const std::string stored = fixture.storedPath(id);
    // Moved aside rather than deleted: while the old file exists its inode cannot be given to the
    // new one, so the two identities are sure to differ.
    std::filesystem::rename(stored, stored + ".old");
    std::ofstream(stored) << "other";
    EXPECT_EQ(restoreOne(id).error, "The quarantined object is missing or was altered");
    EXPECT_EQ(fixture.executor->item(id)->state, QuarantineState::failed);
    EXPECT_EQ(fixture.executor->item(id)->error, "quarantined object missing or altered");

    // The emergency stop.
    const std::int64_t other = fixture.quarantineOne(fixture.makeFile("misc/other"));
    fixture.stop->trigger();
    EXPECT_EQ(restoreOne(other).error, "Emergency stop");
    EXPECT_EQ(fixture.executor->item(other)->state, QuarantineState::committed);
}

// A home reached through a link ("/home → var/home"): an item journalled under the link's
// spelling, as the shell names the home, goes back through the resolved home, while a link
// below the home still stops it.
TEST(QuarantineRestoreThroughALinkedHome, ARowJournalledThroughTheLinkGoesBack) {
    // Stays closed until the link exists and the home variable names it, so that `open` builds its
    // parts under the linked home.
    QuarantineFixture fixture(/*openNow=*/false);
    const std::string linked = fixture.folder / "linked";
    std::filesystem::create_directory_symlink(fixture.home, linked);
    const testing::HomeVariable scope(linked.c_str());
    fixture.open();
    const std::string item = fixture.makeFile("Downloads/f.txt");
    const std::int64_t id = fixture.quarantineOne(item);
    // The fixture names files by the real home, so the row is rewritten to carry the link's
    // spelling.
    fixture.db->execute("UPDATE q_items SET original = ? WHERE id = ?",
                        {SQLValue(linked + "/Downloads/f.txt"), SQLValue(id)});

    const auto results = fixture.executor->restore({id}, fixture.confirmRestore({id}));
    ASSERT_EQ(results.size(), 1u);
    // The restored path is given in the resolved spelling, not the one in the row.
    EXPECT_EQ(results[0], (RestoreResult{.itemID = id, .restoredPath = item, .conflict = false}));
    EXPECT_TRUE(entryExists(item));

    // Below the home, a link is a link.
    fixture.makeFolder("Real");
    std::filesystem::create_directory_symlink(fixture.path("Real"), fixture.path("Alias"));
    // Quarantined from a plain folder and then given a path through `Alias`, so the restore meets
    // two links: the home's, which is accepted, and this one, which is not.
    const std::int64_t below = fixture.quarantineOne(fixture.makeFile("Downloads/g.txt"));
    fixture.db->execute("UPDATE q_items SET original = ? WHERE id = ?",
                        {SQLValue(linked + "/Alias/g.txt"), SQLValue(below)});
    const auto refused = fixture.executor->restore({below}, fixture.confirmRestore({below}));
    EXPECT_EQ(refused.at(0).error,
              "The way back to “~/Alias/g.txt” passes “~/Alias”, which is a symbolic link: "
              "Kestrin never follows one there, so the item stays in the quarantine.");
    // Nothing was made or moved through the refused link.
    EXPECT_TRUE(std::filesystem::is_empty(fixture.path("Real")));
}

} // namespace
} // namespace orvane

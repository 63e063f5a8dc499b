/*
 * Tests the move into the quarantine from the confirmation to the last audit line. The executor
 * checks the confirmation, then validates an item, plans its journal row, writes the audit start,
 * renames the item and checks what arrived. The tests step in between these stages through
 * replaced system calls, and then compare four things: the outcome, the files, the rows and the
 * trail. Targets are made before anything is swapped, since they carry the identity that was
 * reviewed. `fixture.open` has to come before the call under test, because it gives the executor
 * its replaced calls.
 */
#include "OrvaneStorage/Quarantine/FreeableBytes.hpp"
#include "QuarantineTestSupport.hpp"
#include "Support/TestVolume.hpp"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using platform::SystemFiles::entryExists;
using testing::QuarantineFixture;

// Returns a pointer into `result`, or null after recording a test failure which names the outcome
// that was there instead. The pointer is valid only as long as `result` is. `ADD_FAILURE` is used
// because the fatal assertions cannot stand in a function that returns a value.
template <typename Outcome> const Outcome* outcome(const CleanupItemResult& result) {
    const auto* found = std::get_if<Outcome>(&result.outcome);
    if (found == nullptr) {
        const auto* refused = std::get_if<CleanupOutcomes::Refused>(&result.outcome);
        const auto* failed = std::get_if<CleanupOutcomes::Failed>(&result.outcome);
        ADD_FAILURE() << result.path << " has another outcome (index " << result.outcome.index()
                      << ") " << (refused ? refused->refusal.message : "")
                      << (failed ? failed->reason : "");
    }
    return found;
}

// Returns a copy, so it may be called on a temporary result. With another outcome the failure is
// already recorded and an empty refusal comes back, which lets the caller's comparison run without
// a null check.
Refusal refusalIn(const CleanupItemResult& result) {
    const auto* refused = outcome<CleanupOutcomes::Refused>(result);
    return refused != nullptr ? refused->refusal : Refusal{};
}

class QuarantineMoveTest : public ::testing::Test {
protected:
    QuarantineFixture fixture;
};

TEST_F(QuarantineMoveTest, MovesARealTreeAndJournalsIt) {
    const std::string folder = fixture.makeFolder(".cache/tool");
    fixture.makeFile(".cache/tool/a/b/c.bin", 3000);
    const std::string file = fixture.makeFile("misc/report.pdf");
    const std::vector<ActionTarget> targets = {QuarantineFixture::target(folder),
                                               QuarantineFixture::target(file)};
    // Kept for the comparison after the move: a rename keeps the identity, whereas a copy would
    // get a new one.
    const FileIdentity folderIdentity = targets[0].identity;

    const CleanupBatchResult result =
        fixture.executor->quarantine(targets, fixture.confirm(targets));

    ASSERT_EQ(result.results.size(), 2u);
    const auto* moved = outcome<CleanupOutcomes::Quarantined>(result.results[0]);
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(outcome<CleanupOutcomes::Quarantined>(result.results[1]), nullptr);
    // Two items at 4096 bytes each. The summary writes the sum in units of 1000, hence 8.19 KB.
    EXPECT_EQ(result.quarantinedBytes, 8192);
    EXPECT_FALSE(result.stoppedEarly);
    EXPECT_EQ(result.summary, "2 of 2 items moved to quarantine (8.19 KB). No disk space is "
                              "freed until the quarantine is emptied.");
    // Filled because the batch got past the confirmation; a batch refused there leaves it empty,
    // as the next test checks.
    EXPECT_TRUE(result.recovered.has_value());
    EXPECT_FALSE(entryExists(folder));
    EXPECT_FALSE(entryExists(file));

    const QuarantinedItem row = *fixture.executor->item(moved->itemID);
    EXPECT_EQ(row.state, QuarantineState::committed);
    EXPECT_EQ(row.batchID, result.batchID);
    EXPECT_EQ(row.originalPath, folder);
    EXPECT_EQ(row.storedName, std::to_string(row.id) + "-tool");
    EXPECT_EQ(row.identity, folderIdentity);
    EXPECT_EQ(row.allocatedSize, 4096);
    EXPECT_TRUE(row.finishedAt.has_value());
    const std::string stored = fixture.storedPath(row.id);
    EXPECT_EQ(QuarantineFixture::identityOf(stored), folderIdentity);
    EXPECT_TRUE(entryExists(stored + "/a/b/c.bin"));
    EXPECT_EQ(fixture.executor->quarantinedBytes(), 8192);

    struct stat batch {};
    ASSERT_EQ(::stat((fixture.paths.quarantine() / result.batchID).c_str(), &batch), 0);
    // Only the owner may enter the batch folder, as the stored items may come from private places.
    EXPECT_EQ(batch.st_mode & 0777, 0700u);
    // An item's start is written before its success, and the second item starts only after the
    // first has ended. The start carries the classification, the success the row's id.
    EXPECT_EQ(
        fixture.auditTrail("quarantine"),
        (std::vector<std::string>{
            "started|" + folder + "|Application cache",
            "succeeded|" + folder + "|Moved to quarantine item " + std::to_string(row.id),
            "started|" + file + "|Unclassified",
            "succeeded|" + file + "|Moved to quarantine item " + std::to_string(row.id + 1)}));
}

TEST_F(QuarantineMoveTest, ChecksTheConfirmation) {
    // Used for the scopes only. The loop makes the files anew, and the scopes still fit them, so a
    // scope does not depend on the identity of a file.
    const std::vector<ActionTarget> targets = {
        QuarantineFixture::target(fixture.makeFile("misc/a")),
        QuarantineFixture::target(fixture.makeFile("misc/b"))};
    const std::vector<ActionTarget> reversed = {targets[1], targets[0]};
    const std::vector<ActionTarget> fewer = {targets[0]};
    struct Case {
        std::string scope;
        // Seconds from the fixture's clock to the moment of the confirmation; negative values lie
        // in the past.
        double grantedOffset;
        bool accepted;
    };
    // The limits of the time window: 300 seconds old is accepted and 301 is not; 4 seconds ahead
    // is accepted, as clocks may differ a little, and 6 is not. The last case also shows that the
    // order of the selection does not matter.
    const std::vector<Case> cases = {
        {CleanupExecutor::scopeForQuarantine(fewer), 0, false},
        {CleanupExecutor::scopeForQuarantine(targets), -301, false},
        {CleanupExecutor::scopeForQuarantine(targets), 6, false},
        {CleanupExecutor::scopeForQuarantine(targets), 4, true},
        {CleanupExecutor::scopeForQuarantine(reversed), -300, true},
    };
    for (const Case& c : cases) {
        // Fresh items each time, so an accepted case moves something.
        std::vector<ActionTarget> now = {QuarantineFixture::target(fixture.makeFile("misc/a")),
                                         QuarantineFixture::target(fixture.makeFile("misc/b"))};
        const UserAuthorization authorization(c.scope, false,
                                              fixture.clockNow.addingSeconds(c.grantedOffset));
        const CleanupBatchResult result = fixture.executor->quarantine(now, authorization);
        for (const CleanupItemResult& item : result.results) {
            if (c.accepted) {
                EXPECT_NE(outcome<CleanupOutcomes::Quarantined>(item), nullptr);
            } else {
                EXPECT_EQ(refusalIn(item),
                          (Refusal{RefusalCode::notAuthorized,
                                   "Not confirmed for exactly this selection, or the "
                                   "confirmation expired."}));
            }
        }
        // A batch without a valid confirmation must not start any recovery work either.
        EXPECT_FALSE(result.recovered.has_value() && !c.accepted);
    }
    // A refused batch leaves one line for the whole selection, not one for each item, so the three
    // refused cases give three lines.
    const auto trail = fixture.auditTrail("quarantine");
    EXPECT_EQ(std::count(trail.begin(), trail.end(),
                         "refused|2 items|Missing, mismatched or expired authorization"),
              3);
}

// An empty selection can be confirmed and still gets a batch id, but no folder is made for it, so
// nothing empty is left in the quarantine.
TEST_F(QuarantineMoveTest, AnEmptySelectionMovesNothing) {
    const CleanupBatchResult result = fixture.executor->quarantine({}, fixture.confirm({}));
    EXPECT_TRUE(result.results.empty());
    EXPECT_FALSE(result.batchID.empty());
    EXPECT_FALSE(entryExists((fixture.paths.quarantine() / result.batchID).string()));
    EXPECT_EQ(result.summary, "0 of 0 items moved to quarantine (0 B). No disk space is freed "
                              "until the quarantine is emptied.");
}

TEST_F(QuarantineMoveTest, RefusesEveryCodeAndMakesNoBatchFolderForNone) {
    fixture.makeFolder("real");
    std::filesystem::create_directory_symlink(fixture.path("real"), fixture.path("via"));
    fixture.makeFile("real/item");
    // Carries the identity of the real file, and only its path leads through the link. The
    // identity would match, so the refusal has to come from the check of the way there.
    ActionTarget throughLink = QuarantineFixture::target(fixture.path("real/item"));
    throughLink.path = fixture.path("via/item");
    const std::string replaced = fixture.makeFile("misc/replaced");
    const ActionTarget stale = QuarantineFixture::target(replaced);
    // Renamed and not deleted: the old file keeps its inode, so the new one at this path cannot be
    // given the same number and look unchanged.
    std::filesystem::rename(replaced, fixture.path("misc/replaced.old"));
    fixture.makeFile("misc/replaced");
    const std::vector<ActionTarget> targets = {
        throughLink,
        stale,
        QuarantineFixture::target(fixture.makeFile(".ollama/id_ed25519")),
        QuarantineFixture::target(fixture.executor->paths().database().string()),
        QuarantineFixture::target(fixture.makeFolder("Documents")),
        QuarantineFixture::target(fixture.makeFolder(".cache")),
    };
    const CleanupBatchResult result =
        fixture.executor->quarantine(targets, fixture.confirm(targets));
    // In the order of the targets, as results keep the order of the selection.
    const std::vector<RefusalCode> expected = {
        RefusalCode::symlinkInPath,       RefusalCode::identityChanged,
        RefusalCode::protected_,          RefusalCode::ownData,
        RefusalCode::structuralDirectory, RefusalCode::structuralDirectory};
    ASSERT_EQ(result.results.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(refusalIn(result.results[index]).code, expected[index]) << index;
    }
    // The batch folder is made only when an item is about to move, and here none gets that far.
    EXPECT_FALSE(entryExists((fixture.paths.quarantine() / result.batchID).string()));
    EXPECT_EQ(result.quarantinedBytes, 0);
    EXPECT_TRUE(entryExists(fixture.path("misc/replaced")));
    // Asks for rows in every state, to show that an item refused by validation never reaches the
    // journal.
    EXPECT_TRUE(fixture.executor
                    ->items(std::vector<QuarantineState>(allQuarantineStates.begin(),
                                                         allQuarantineStates.end()))
                    .empty());
    const auto trail = fixture.auditTrail("quarantine");
    ASSERT_EQ(trail.size(), 6u);
    EXPECT_EQ(trail[1], "refused|" + replaced +
                            "|identityChanged: The item at this path is not the one that was "
                            "reviewed (it was replaced since the scan).");
}

TEST_F(QuarantineMoveTest, AnItemReplacedAfterValidationIsRolledBack) {
    const std::string file = fixture.makeFile("misc/swapped");
    const ActionTarget target = QuarantineFixture::target(file);
    // The swap happens between the validation and the move: at the journal's write.
    CleanupExecutorOptions options;
    auto calls = std::make_shared<platform::SystemCalls>(platform::SystemCalls::real());
    int examined = 0;
    // Copied before the member is replaced, since the replacement calls it.
    const auto real = calls->fstatat;
    calls->fstatat = [&, real](int dirFD, const char* name, struct stat* out, int flags) {
        // Swaps on the first look at this name only, before the real call runs, so that call
        // already sees the new file. The counter keeps later looks from swapping again.
        if (std::string_view(name) == "swapped" && ++examined == 1) {
            std::filesystem::rename(file, fixture.path("misc/swapped.old"));
            fixture.makeFile("misc/swapped");
        }
        return real(dirFD, name, out, flags);
    };
    options.calls = calls;
    fixture.open(options);
    const auto targets = std::vector<ActionTarget>{target};
    const CleanupBatchResult result =
        fixture.executor->quarantine(targets, fixture.confirm(targets));
    EXPECT_EQ(refusalIn(result.results[0]),
              (Refusal{RefusalCode::identityChanged,
                       "The item was replaced between review and execution; nothing was moved."}));
    // The row was planned before the difference was noticed. It is closed as rolled back and not
    // removed, so the attempt stays visible.
    const auto rows = fixture.executor->items({QuarantineState::rolledBack});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].error, "identity changed before move");
    EXPECT_TRUE(entryExists(file));
    EXPECT_EQ(fixture.auditTrail("quarantine").back(),
              "refused|" + file + "|Item was replaced between review and execution");
}

// A folder on the way swapped for a link after the check, before the item is moved into the
// quarantine or deleted in place: nothing goes through the link, and the refusal names the
// folder in words.
TEST_F(QuarantineMoveTest, AFolderSwappedForALinkAfterTheCheckIsNamedAndNothingChanges) {
    const std::string elsewhere = fixture.makeFolder("elsewhere");
    // The same path exists behind the link, so an executor that followed it would find an item to
    // take, and the checks below would show it.
    fixture.makeFile("elsewhere/x/item");
    // The name of the folder to swap. While it is empty, the replaced call only passes on.
    std::string swapping;
    CleanupExecutorOptions options;
    auto calls = std::make_shared<platform::SystemCalls>(platform::SystemCalls::real());
    const auto real = calls->openat;
    calls->openat = [&, real](int dirFD, const char* name, int flags) {
        // Acts when the folder is about to be opened as a step of the path, which is after the
        // check and before the item is touched. Clearing the name makes the swap happen once and
        // records that it did.
        if (!swapping.empty() && std::string_view(name) == swapping) {
            std::filesystem::rename(fixture.path(swapping), fixture.path(swapping + ".real"));
            std::filesystem::create_directory_symlink(elsewhere, fixture.path(swapping));
            swapping.clear();
        }
        return real(dirFD, name, flags);
    };
    options.calls = calls;
    fixture.open(options);
    const std::string kept = ", which is a symbolic link: Kestrin never follows one there, so "
                             "the item was left where it is.";
    // Both ways to remove an item walk the path, so both have to give the same refusal in the same
    // words.
    const struct {
        const char* folder;
        std::function<CleanupItemResult(const ActionTarget&)> run;
    } cases[] = {
        {"moved",
         [&](const ActionTarget& target) {
             const auto targets = std::vector<ActionTarget>{target};
             return fixture.executor->quarantine(targets, fixture.confirm(targets)).results[0];
         }},
        {"deleted",
         [&](const ActionTarget& target) {
             return fixture.executor->deletePermanently(
                 target, UserAuthorization(CleanupExecutor::scopeForPermanentDelete(target),
                                           false, fixture.clockNow));
         }},
    };
    for (const auto& c : cases) {
        const std::string folder = c.folder;
        const ActionTarget target =
            QuarantineFixture::target(fixture.makeFile(folder + "/x/item"));
        // Armed after the target was made, so that the target describes the real item.
        swapping = folder;
        EXPECT_EQ(refusalIn(c.run(target)),
                  (Refusal{RefusalCode::symlinkInPath, "The way to “~/" + folder +
                                                           "/x/item” passes “~/" + folder +
                                                           "”" + kept}));
        // Without this a run in which the swap never took place could pass unnoticed. The real
        // item is now under the ".real" name, and the one behind the link must be there still.
        EXPECT_TRUE(swapping.empty()) << folder;
        EXPECT_TRUE(entryExists(fixture.path(folder + ".real/x/item"))) << folder;
        EXPECT_TRUE(entryExists(fixture.path("elsewhere/x/item"))) << folder;
    }
    EXPECT_TRUE(fixture.executor->items(std::vector<QuarantineState>(allQuarantineStates.begin(),
                                                                     allQuarantineStates.end()))
                    .empty());
}

TEST_F(QuarantineMoveTest, AForeignObjectThatArrivesIsPutBack) {
    const std::string file = fixture.makeFile("misc/raced");
    const ActionTarget target = QuarantineFixture::target(file);
    // Another object takes the item's place between the check and the rename.
    bool swapped = false;
    // The flag limits the swap to the first rename; a later one, such as the rename that puts the
    // object back, has to run undisturbed.
    fixture.open(QuarantineFixture::beforeEachRename([&] {
        if (!swapped) {
            swapped = true;
            std::filesystem::rename(file, fixture.path("misc/raced.original"));
            fixture.makeFile("misc/raced");
        }
    }));
    const auto targets = std::vector<ActionTarget>{target};
    const CleanupBatchResult result =
        fixture.executor->quarantine(targets, fixture.confirm(targets));
    EXPECT_EQ(refusalIn(result.results[0]),
              (Refusal{RefusalCode::identityChanged, "A different object was at the path at the "
                                                     "moment of the move; it was put back."}));
    // This is the foreign object, back at the path it was taken from; the reviewed file was
    // renamed aside by the test.
    EXPECT_TRUE(entryExists(file));
    const auto rows = fixture.executor->items({QuarantineState::rolledBack});
    ASSERT_EQ(rows.size(), 1u);
    // Differs from the error of a swap noticed before the move, so the journal tells whether
    // something had to be moved back.
    EXPECT_EQ(rows[0].error, "identity mismatch after move");
    EXPECT_EQ(fixture.auditTrail("quarantine").back(),
              "reverted|" + file + "|A different object arrived in quarantine; move undone");
}

TEST_F(QuarantineMoveTest, AFailedRenameIsJournalledAsFailed) {
    const std::string file = fixture.makeFile("misc/stuck");
    CleanupExecutorOptions options;
    auto entries = std::make_shared<platform::EntryCalls>(platform::EntryCalls::real());
    // One error for each of the two runs below. The list is used up by then, so a run may try the
    // rename only once.
    std::vector<int> errors = {EXDEV, EACCES};
    entries->renameExclusive = [&](int, const char*, int, const char*) {
        errno = errors.front();
        errors.erase(errors.begin());
        return -1;
    };
    options.entries = entries;
    fixture.open(options);
    auto targets = std::vector<ActionTarget>{QuarantineFixture::target(file)};
    CleanupBatchResult result = fixture.executor->quarantine(targets, fixture.confirm(targets));
    // EXDEV has a meaning of its own and becomes a refusal, while EACCES below is passed on as a
    // failure in the system's words.
    EXPECT_EQ(refusalIn(result.results[0]),
              (Refusal{RefusalCode::crossVolume, "On a different volume than the quarantine."}));
    result = fixture.executor->quarantine(targets, fixture.confirm(targets));
    const auto* failure = outcome<CleanupOutcomes::Failed>(result.results[0]);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->reason, std::strerror(EACCES));
    // The journal does not make that difference: both attempts end as failed rows, and the file is
    // still in place.
    EXPECT_EQ(fixture.executor->items({QuarantineState::failed}).size(), 2u);
    EXPECT_TRUE(entryExists(file));
}

// Where the file system refuses rename flags (FUSE exFAT and FAT), items still go to the
// quarantine and come back, under names taken exclusively.
TEST_F(QuarantineMoveTest, WithoutRenameFlagsItemsMoveInAndOutUnderExclusiveNames) {
    const std::string folder = fixture.makeFolder("misc/Project");
    fixture.makeFile("misc/Project/a.txt");
    const std::string file = fixture.makeFile("misc/report.pdf");
    CleanupExecutorOptions options;
    auto entries = std::make_shared<platform::EntryCalls>(platform::EntryCalls::real());
    int refused = 0;
    // Fails each time with EINVAL, the error for flags that a file system does not support. The
    // other calls stay real, so the executor can take its other route.
    entries->renameExclusive = [&refused](int, const char*, int, const char*) {
        ++refused;
        errno = EINVAL;
        return -1;
    };
    options.entries = entries;
    fixture.open(options);
    const std::vector<ActionTarget> targets = {QuarantineFixture::target(folder),
                                               QuarantineFixture::target(file)};
    const auto moved = fixture.executor->quarantine(targets, fixture.confirm(targets));
    std::vector<std::int64_t> ids;
    for (const auto& item : moved.results) {
        const auto* quarantined = outcome<CleanupOutcomes::Quarantined>(item);
        ASSERT_NE(quarantined, nullptr);
        ids.push_back(quarantined->itemID);
    }
    EXPECT_FALSE(entryExists(folder));
    EXPECT_FALSE(entryExists(file));
    EXPECT_TRUE(entryExists(fixture.storedPath(ids[0]) + "/a.txt"));
    // Counted before the restore, so these are refusals from the two moves alone: the exclusive
    // rename was tried before the items went the other way.
    EXPECT_GE(refused, 2);

    const auto restored = fixture.executor->restore(ids, fixture.confirmRestore(ids));
    ASSERT_EQ(restored.size(), 2u);
    // Both original places are free, so the items return under their own names and without a
    // "(restored)" suffix. The results follow the order of the ids.
    EXPECT_EQ(restored[0].restoredPath, folder);
    EXPECT_EQ(restored[1].restoredPath, file);
    EXPECT_TRUE(entryExists(folder + "/a.txt"));
    EXPECT_TRUE(entryExists(file));
}

TEST_F(QuarantineMoveTest, AnItemOnAnotherVolumeIsOnlyOfferedForDeletion) {
    // Another volume mounted inside the home folder.
    std::string why;
    auto volume =
        testing::TestVolume::make(testing::TestVolume::Kind::ext4,
                                  {.mountOptions = "", .mountAt = fixture.makeFolder("usb")}, why);
    // Mounting needs rights and tools that a machine may not offer; the test is then skipped with
    // the reason and does not fail.
    if (!volume) {
        GTEST_SKIP() << why;
    }
    const std::string elsewhere = *volume / "big.iso";
    // The temporary stream closes at the end of the statement, so the data is written before the
    // target is read.
    std::ofstream(elsewhere) << "data";
    const auto targets = std::vector<ActionTarget>{QuarantineFixture::target(elsewhere)};

    const auto dry = fixture.executor->dryRun(targets);
    ASSERT_EQ(dry.size(), 1u);
    // Only adds the refusal's message to the output, which explains a mismatch in the comparison
    // that follows.
    if (const auto* refused = std::get_if<DryRunActions::WouldRefuse>(&dry[0].action)) {
        ADD_FAILURE() << refused->refusal.message;
    }
    EXPECT_EQ(dry[0].action,
              DryRunAction(DryRunActions::NeedsIrreversibleDelete{
                  "On a different volume than the quarantine, so it cannot be moved there."}));
    const CleanupBatchResult result =
        fixture.executor->quarantine(targets, fixture.confirm(targets));
    EXPECT_EQ(refusalIn(result.results[0]),
              (Refusal{RefusalCode::crossVolume,
                       "On a different volume than the quarantine. It cannot be quarantined; "
                       "permanent deletion needs a separate confirmation."}));
    // The other volume is noticed before a row is planned. When only the rename reports it, as in
    // AFailedRenameIsJournalledAsFailed, a failed row remains.
    EXPECT_TRUE(
        fixture.executor->items({QuarantineState::planned, QuarantineState::failed}).empty());
    EXPECT_TRUE(entryExists(elsewhere));
}

TEST_F(QuarantineMoveTest, ADryRunChangesNothing) {
    const std::string file = fixture.makeFile("misc/keep.bin");
    const std::string missing = fixture.path("misc/gone");
    // Takes identity and size from the file that exists, and then points to a path where nothing
    // is. This is how an item looks that vanished after its review.
    ActionTarget gone = QuarantineFixture::target(file, "gone");
    gone.path = missing;
    const std::vector<ActionTarget> targets = {QuarantineFixture::target(file), gone};

    const std::vector<DryRunEntry> entries = fixture.executor->dryRun(targets);

    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].action, DryRunAction(DryRunActions::WouldQuarantine{}));
    ASSERT_TRUE(entries[0].classification.has_value());
    EXPECT_EQ(entries[0].classification->title, "Unclassified");
    EXPECT_EQ(entries[0].estimatedReclaimable, 4096);
    EXPECT_EQ(entries[1].action, DryRunAction(DryRunActions::WouldRefuse{
                                     Refusal{RefusalCode::missing, "The item no longer exists."}}));
    EXPECT_FALSE(entries[1].classification.has_value());
    // The size is the reviewed one and stays, but an item that would be refused frees nothing.
    EXPECT_EQ(entries[1].allocated, 4096);
    EXPECT_EQ(entries[1].estimatedReclaimable, 0);
    EXPECT_TRUE(entryExists(file));
    EXPECT_TRUE(std::filesystem::is_empty(fixture.paths.quarantine()));
    EXPECT_TRUE(fixture.executor->items({QuarantineState::planned}).empty());
    // Only the item that would be moved leaves a line; the refused one is answered without one.
    EXPECT_EQ(fixture.auditTrail("quarantine"), (std::vector<std::string>{"dryRun|" + file + "|"}));
}

TEST_F(QuarantineMoveTest, TheEmergencyStopSkipsTheRestOfTheBatch) {
    const std::vector<ActionTarget> targets = {
        QuarantineFixture::target(fixture.makeFile("misc/one")),
        QuarantineFixture::target(fixture.makeFile("misc/two")),
        QuarantineFixture::target(fixture.makeFile("misc/three"))};
    // Triggered from inside the first move, as another thread would.
    fixture.open(QuarantineFixture::beforeEachRename([&] { fixture.stop->trigger(); }));

    const CleanupBatchResult result =
        fixture.executor->quarantine(targets, fixture.confirm(targets));

    EXPECT_NE(outcome<CleanupOutcomes::Quarantined>(result.results[0]), nullptr);
    for (std::size_t index : {1u, 2u}) {
        EXPECT_EQ(result.results[index].outcome,
                  CleanupOutcome(CleanupOutcomes::Skipped{"Emergency stop"}));
        EXPECT_TRUE(entryExists(targets[index].path));
    }
    // The stop leaves a consistent journal: one committed row for the finished move and no planned
    // rows for the skipped items.
    EXPECT_TRUE(result.stoppedEarly);
    EXPECT_EQ(fixture.executor->items({QuarantineState::committed}).size(), 1u);
    EXPECT_TRUE(fixture.executor->items({QuarantineState::planned}).empty());
    // The halt has its own operation in the trail and names the batch where other lines name a
    // path.
    EXPECT_EQ(
        fixture.auditTrail("emergency-stop"),
        (std::vector<std::string>{"succeeded|" + result.batchID + "|Batch halted between items"}));
}

TEST_F(QuarantineMoveTest, WritesFullySynchronisedWhileItMoves) {
    const std::string file = fixture.makeFile("misc/durable");
    // Remains empty if the rename never happens, and the comparison below then fails.
    std::optional<std::int64_t> during;
    // Asks on the fixture's own connection, because SQLite keeps this setting for each connection
    // separately.
    fixture.open(QuarantineFixture::beforeEachRename(
        [&] { during = fixture.db->scalar("PRAGMA synchronous").intValue(); }));
    fixture.quarantineOne(file);
    EXPECT_EQ(during, 2);                                              // FULL
    EXPECT_EQ(fixture.db->scalar("PRAGMA synchronous").intValue(), 1); // NORMAL again
}

// Conda's package cache: an archive of its own beside a library that an environment
// hard-links. The quarantine records what emptying it frees, whether the review's size
// already left the library out (as the list does) or counted it here (as an index may).
TEST_F(QuarantineMoveTest, ACacheSharingAFileByHardLinkIsRecordedAtWhatEmptyingFrees) {
    // The library is made larger than the archive on purpose: counted by mistake, it would lift
    // the freed bytes from about 1.4 MB to about 3.8 MB, above its own size.
    constexpr std::int64_t archiveBytes = 1'400'000;
    constexpr std::int64_t libraryBytes = 2'400'000;
    struct Case {
        const char* review;
        bool countsTheLibrary;
    };
    for (const Case& c : {Case{"the list's figure", false}, Case{"the library counted", true}}) {
        SCOPED_TRACE(c.review);
        // A fixture of its own for each case, since the move takes the cache folder away.
        QuarantineFixture local;
        local.makeFile("miniconda3/pkgs/numpy-1.26.4.conda", archiveBytes);
        const std::string library =
            local.makeFile("miniconda3/pkgs/numpy-1.26.4/lib/libnumpy.so", libraryBytes);
        local.makeFolder("miniconda3/envs/proj/lib");
        // The second name lies outside "pkgs", so the library's blocks remain in use when the
        // cache is emptied.
        std::filesystem::create_hard_link(library,
                                          local.path("miniconda3/envs/proj/lib/libnumpy.so"));
        const platform::FileDescriptor parent(
            ::open(local.path("miniconda3").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const auto freeable = freeableBytes(parent.get(), "pkgs");
        ASSERT_TRUE(freeable.has_value());
        ASSERT_GT(freeable->freed, archiveBytes);
        // Holds only if the library is left out of the freed bytes; with it they would be the
        // larger figure.
        ASSERT_GT(freeable->keptElsewhere, freeable->freed);

        ActionTarget pkgs = QuarantineFixture::target(local.path("miniconda3/pkgs"));
        // The reviewed size is about 1.4 MB in the first case and about 3.8 MB in the second.
        pkgs.allocatedSize = freeable->freed + (c.countsTheLibrary ? freeable->keptElsewhere : 0);
        const std::vector<ActionTarget> targets = {pkgs};
        const CleanupBatchResult result =
            local.executor->quarantine(targets, local.confirm(targets));
        const auto* moved = outcome<CleanupOutcomes::Quarantined>(result.results.at(0));
        ASSERT_NE(moved, nullptr);

        // The same figure in both cases, so the row does not simply repeat what the review said.
        EXPECT_EQ(local.executor->item(moved->itemID)->allocatedSize, freeable->freed);
        EXPECT_EQ(local.executor->quarantinedBytes(), freeable->freed);
        EXPECT_TRUE(entryExists(local.path("miniconda3/envs/proj/lib/libnumpy.so")));
    }
}

TEST_F(QuarantineMoveTest, ALongNameIsStoredShortened) {
    // 204 bytes with the extension, so the cut at 180 drops the extension too. The row keeps the
    // full original path, so the name itself is not lost.
    const std::string name = std::string(200, 'n') + ".log";
    const std::string file = fixture.makeFile("misc/" + name);
    const std::int64_t id = fixture.quarantineOne(file);
    const QuarantinedItem row = *fixture.executor->item(id);
    EXPECT_EQ(row.originalPath, file);
    EXPECT_EQ(row.storedName, std::to_string(id) + "-" + std::string(180, 'n'));
    EXPECT_TRUE(entryExists(fixture.storedPath(id)));
}

TEST_F(QuarantineMoveTest, AnAuditTrailThatCannotBeWrittenStopsTheMove) {
    const std::string file = fixture.makeFile("misc/unaudited");
    // Makes SQLite reject new audit lines while the other tables still accept writes, so the
    // journal works and only the trail fails.
    fixture.db->execute("CREATE TRIGGER no_audit BEFORE INSERT ON audit BEGIN "
                        "SELECT RAISE(ABORT, 'audit closed'); END");
    const auto targets = std::vector<ActionTarget>{QuarantineFixture::target(file)};
    const CleanupBatchResult result =
        fixture.executor->quarantine(targets, fixture.confirm(targets));
    EXPECT_EQ(refusalIn(result.results[0]),
              (Refusal{RefusalCode::auditUnavailable,
                       "The action could not be journalled, so it was not performed."}));
    EXPECT_TRUE(entryExists(file));
    // The row was planned before the audit start was tried, and it is still in that state after
    // the refusal. The file has not moved.
    EXPECT_EQ(fixture.executor->items({QuarantineState::planned}).size(), 1u);
}

} // namespace
} // namespace orvane

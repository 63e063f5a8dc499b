/*
 * Takes files into the quarantine and out again: restored by id or by key, purged singly or all at
 * once, with the lists, sizes and messages that go with it. The fixture moves two files from
 * Downloads through a real removal, so its tests start with two journalled items. A test asks the
 * model to act, may look at the state during the run, calls finish() and then compares disk, lists
 * and outcome. Two tests close the model, strip its database and open it again, which leaves the
 * files in the quarantine folder while the journal no longer knows them.
 */
#include "OrvaneApp/Model/Cleanup/CleanupRemovalsInjection.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupStateInjection.hpp"
#include "OrvaneApp/Model/Cleanup/RemovalText.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Shell/ActionGateInjection.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"
#include "RemovalModelSupport.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace orvane::testing {
namespace {

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, so
// a missing file shows up as a failed comparison.
std::string contents(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::stringstream read;
    read << stream.rdbuf();
    return read.str();
}

class QuarantineActions : public RemovalModelTest {
protected:
    void SetUp() override {
        writeFile("Downloads/a.bin", mebibyte);
        writeFile("Downloads/b.bin", 2 * mebibyte);
        writeFile("Downloads/keep/c.bin", mebibyte);
        // Read before the removal, because the file then leaves this place and the restore tests
        // need its bytes to compare with.
        original = contents(home() / "Downloads/a.bin");
        openedModel();
        model().removals().removePaths({inHome("Downloads/a.bin"), inHome("Downloads/b.bin")},
                                       "Files");
        finish();
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on
        // exactly two items.
        ASSERT_EQ(model().quarantine().quarantine().size(), 2u);
    }
    // Finds the journal's id by the place the item came from. A fatal assertion needs a function
    // returning void, so a miss is recorded as a failure and -1 is returned.
    std::int64_t idOf(const std::string& relative) {
        for (const auto& item : model().quarantine().quarantine()) {
            if (item.originalPath == inHome(relative)) {
                return item.id;
            }
        }
        ADD_FAILURE() << relative << " is not quarantined";
        return -1;
    }

    std::string original;
};

TEST_F(QuarantineActions, RestorePutsTheSameBytesBackAndShowsTheProposalsAgain) {
    const std::int64_t id = idOf("Downloads/a.bin");
    // An unrelated id is seeded to show that starting a restore clears all removed ids, not just
    // marks that belong to the restored item.
    inject(model().removals()).setRemovedIDs({"some-set"});
    model().quarantine().restore({id});
    EXPECT_EQ(model().actionGate().activity(), "Putting \u201ca.bin\u201d back");
    EXPECT_TRUE(model().quarantine().restoring().contains(id));
    // Checked before finish(): the removed marks are dropped when the restore starts, not when the
    // file is back.
    EXPECT_FALSE(model().removals().removedPaths().contains(inHome("Downloads/a.bin")));
    EXPECT_TRUE(model().removals().removedIDs().empty());
    finish();
    EXPECT_EQ(contents(home() / "Downloads/a.bin"), original);
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::quarantine), "Restored 1 of 1 item.");
    EXPECT_TRUE(model().outcomes().detailsOf(ActionArea::quarantine).empty());
    EXPECT_TRUE(model().quarantine().restoring().empty());
    EXPECT_EQ(model().quarantine().quarantine().size(), 1u) << "the refresh reloads the list";
}

TEST_F(QuarantineActions, ARestoreOntoATakenPlaceComesBackBesideIt) {
    // A new file of 10 bytes takes the old place. The restore must not overwrite it, so the item
    // has to come back under another name.
    writeFile("Downloads/a.bin", 10);
    model().quarantine().restore({idOf("Downloads/a.bin"), 999});
    EXPECT_EQ(model().actionGate().activity(), "Putting 2 items back");
    finish();
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::quarantine), RemovalText::restored(1, 2, 1));
    // One line for the item put back elsewhere and one for the id that failed, in the order they
    // were asked for. A restore to the original place adds no line.
    ASSERT_EQ(model().outcomes().detailsOf(ActionArea::quarantine).size(), 2u);
    EXPECT_TRUE(model().outcomes().detailsOf(ActionArea::quarantine)[0].starts_with(
        "Restored beside the original: "));
    // Whatever follows the fixed prefix is the path, so the test need not know how the new name is
    // formed.
    const std::string besidePath = model().outcomes().detailsOf(ActionArea::quarantine)[0].substr(
        std::string("Restored beside the original: ").size());
    EXPECT_EQ(contents(besidePath), original);
    EXPECT_TRUE(model().outcomes().detailsOf(ActionArea::quarantine)[1].starts_with(
        "Could not restore item 999: "));
}

// Each outcome is titled by how its own action ended, never by the one before it: a success
// after a refusal is done, a failure after a success is not, and a success that details what
// it did (an item put back beside its original) is still done.
TEST_F(QuarantineActions, EachOutcomeTellsHowItsOwnActionEnded) {
    // Each on the screen that asked: the removal on Disk, the rest on the Quarantine screen.
    const struct {
        const char* what;
        // A function rather than a ready list of ids: a.bin is restored and removed again between
        // the steps, so idOf has to look it up when its step runs.
        std::function<void()> act;
        ActionArea area;
        OutcomeKind kind;
    } steps[] = {
        {"nothing chosen", [this] { model().quarantine().restore({}); }, ActionArea::quarantine,
         OutcomeKind::notDone},
        {"a restore that works",
         [this] { model().quarantine().restore({idOf("Downloads/a.bin")}); },
         ActionArea::quarantine, OutcomeKind::done},
        {"an item that is not there, its reason told under the sentence",
         [this] { model().quarantine().restore({999}); }, ActionArea::quarantine,
         OutcomeKind::notDone},
        {"a removal that works",
         [this] { model().removals().removePaths({inHome("Downloads/a.bin")}, "Files"); },
         ActionArea::disk, OutcomeKind::done},
        {"one of two put back",
         [this] {
             // b.bin is still held and 999 is not, so one of two succeeds and the outcome is
             // partly done.
             model().quarantine().restore({idOf("Downloads/b.bin"), 999});
         },
         ActionArea::quarantine, OutcomeKind::partlyDone},
        {"put back beside what took its place",
         [this] {
             // An earlier step moved a.bin into the quarantine again. The new file in its place
             // forces the restore beside it, and that still counts as done.
             writeFile("Downloads/a.bin", 10);
             model().quarantine().restore({idOf("Downloads/a.bin")});
         },
         ActionArea::quarantine, OutcomeKind::done},
    };
    // The steps share one model and build on each other, so their order matters: a.bin can be
    // removed only after the second step has put it back.
    for (const auto& step : steps) {
        step.act();
        finish();
        const LastAction* told = model().outcomes().of(step.area);
        ASSERT_TRUE(told) << step.what;
        EXPECT_EQ(told->kind, step.kind) << step.what << ": " << told->message;
    }
    // The last step succeeded and still has details, so their presence alone does not mean
    // failure.
    EXPECT_FALSE(model().outcomes().detailsOf(ActionArea::quarantine).empty())
        << "the place it was put back is told";
}

// Items the journal no longer knows are put back by key; each outcome is titled by its own
// end, never by an earlier action's.
TEST_F(QuarantineActions, PuttingBackFoundItemsTellsHowEachEnded) {
    // The model is let go before its database files are changed underneath it.
    fixture.releaseModel();
    // These are SQLite's companion files and go with the main file, so nothing of the old journal
    // stays beside the empty database. For a file that does not exist, remove() returns false
    // instead of throwing.
    for (const char* suffix : {"-wal", "-shm"}) {
        std::filesystem::remove(fixture.paths.database().string() + suffix);
    }
    std::filesystem::resize_file(fixture.paths.database(), 0);
    openedModel();
    ASSERT_EQ(model().quarantine().foundInQuarantine().size(), 2u);
    // The keys are copied now because each successful restore changes the list they come from.
    const std::string first = model().quarantine().foundInQuarantine()[0].key();
    const std::string second = model().quarantine().foundInQuarantine()[1].key();

    const struct {
        const char* what;
        std::vector<std::string> keys;
        bool failed;
    } steps[] = {
        {"nothing chosen", {}, true},
        {"one that is there", {first}, false},
        {"one that is not there", {"no-such-batch/no-such-item"}, true},
        {"the other that is there", {second}, false},
    };
    for (const auto& step : steps) {
        model().quarantine().restoreFound(step.keys, std::nullopt);
        finish();
        ASSERT_TRUE(model().outcomes().messageOf(ActionArea::quarantine)) << step.what;
        EXPECT_EQ(model().outcomes().failed(ActionArea::quarantine), step.failed)
            << step.what << ": " << *model().outcomes().messageOf(ActionArea::quarantine);
        EXPECT_EQ(model().outcomes().lastActionMessage(),
                  model().outcomes().messageOf(ActionArea::quarantine))
            << step.what << ": the newest sentence of the run";
    }
    EXPECT_TRUE(existsInHome("Downloads/a.bin"));
    EXPECT_TRUE(existsInHome("Downloads/b.bin"));
}

// Items in the quarantine folder that its journal does not know (a zero-length or emptied
// database) count wherever the quarantine is counted, as the command-line tool counts them,
// and emptying the quarantine deletes them too.
TEST_F(QuarantineActions, FoundItemsAreCountedAndEmptiedWithTheRest) {
    const std::int64_t heldBefore = storage().executor->heldBytes();
    // Makes sure that something is held at the start, so the zero after emptying means something.
    ASSERT_GT(heldBefore, 0);
    // The order of the passes matters: the zero-length one leaves both items in the folder, and
    // the second starts from them.
    for (const bool zeroLength : {true, false}) {
        SCOPED_TRACE(zeroLength ? "a zero-length database" : "an emptied journal");
        // After the first pass the items are known only by key. Restoring and removing them again
        // gives them journal rows, which the DELETE below can then take away.
        if (!zeroLength) {
            // The same items again, their rows then deleted.
            model().quarantine().restoreFound({model().quarantine().foundInQuarantine()[0].key(),
                                               model().quarantine().foundInQuarantine()[1].key()},
                                              std::nullopt);
            finish();
            model().removals().removePaths({inHome("Downloads/a.bin"), inHome("Downloads/b.bin")},
                                           "Files");
            finish();
            ASSERT_EQ(quarantined().size(), 2u);
        }
        fixture.releaseModel();
        if (zeroLength) {
            for (const char* suffix : {"-wal", "-shm"}) {
                std::filesystem::remove(fixture.paths.database().string() + suffix);
            }
            std::filesystem::resize_file(fixture.paths.database(), 0);
        } else {
            // Only the item rows go; the file keeps its tables, unlike the zero-length case.
            Database::open(fixture.paths.database())->execute("DELETE FROM q_items");
        }
        openedModel();
        // Taken after reopening, since a reference to the earlier model's area would not outlive
        // releaseModel().
        const QuarantineModel& quarantine = model().quarantine();
        ASSERT_TRUE(quarantine.quarantine().empty());
        ASSERT_EQ(quarantine.foundInQuarantine().size(), 2u);
        std::int64_t foundBytes = 0;
        for (const auto& item : quarantine.foundInQuarantine()) {
            foundBytes += item.allocatedSize;
        }
        // The Disk screen's "… waits in the Quarantine", the sidebar's count and the
        // Quarantine screen's Empty read these.
        EXPECT_EQ(quarantine.quarantineBytes(), storage().executor->heldBytes());
        EXPECT_EQ(quarantine.quarantineBytes(), foundBytes);
        const QuarantineTotals totals = quarantine.quarantineTotals();
        EXPECT_EQ(totals.count, 2);
        EXPECT_EQ(totals.bytes, foundBytes);
        // The found items are a share of the totals, not an addition to them: with an empty
        // journal, the count of 2 and the found count of 2 are the same two items.
        EXPECT_EQ(totals.foundCount, 2);
        EXPECT_EQ(totals.foundBytes, foundBytes);
        // The first pass must not empty the quarantine, because the second needs these items.
        if (zeroLength) {
            continue;
        }
        model().quarantine().emptyQuarantine();
        finish();
        const LastAction* told = model().outcomes().of(ActionArea::quarantine);
        ASSERT_TRUE(told);
        EXPECT_TRUE(told->message.starts_with("Permanently removed 2 quarantined items."))
            << told->message;
        EXPECT_EQ(told->kind, OutcomeKind::done);
        EXPECT_TRUE(quarantine.foundInQuarantine().empty());
        EXPECT_EQ(quarantine.quarantineTotals(), QuarantineTotals{});
        // The executor is asked as well as the model, which shows that the files have left the
        // folder and not just the list.
        EXPECT_EQ(storage().executor->heldBytes(), 0);
        EXPECT_TRUE(storage().executor->unjournalledItems().empty());
    }
}

TEST_F(QuarantineActions, PurgeDeletesForGoodAndKeepsItsProgressUntilItEnds) {
    const std::int64_t a = idOf("Downloads/a.bin");
    const std::int64_t b = idOf("Downloads/b.bin");
    const auto before = model().quarantine().quarantineBytes();
    std::int64_t aBytes = 0;
    // The size is read before the purge, as the item is no longer listed afterwards.
    for (const auto& item : model().quarantine().quarantine()) {
        if (item.id == a) {
            aBytes = item.allocatedSize;
        }
    }
    // Storage work now waits in the held pool until release(), so the progress can be read while
    // the purge is still under way.
    model().setStorageWorkPool(&held.pool);
    model().quarantine().purge({a, 777});
    EXPECT_EQ(model().actionGate().activity(), "Deleting 2 items permanently");
    ASSERT_TRUE(model().quarantine().purgeProgress());
    // Of the ids a and 777 only a is listed: the total counts both, while the bytes come from a
    // alone.
    EXPECT_EQ(model().quarantine().purgeProgress()->total, 2) << "asked-for ids, listed or not";
    EXPECT_EQ(model().quarantine().purgeProgress()->totalBytes, aBytes) << "listed ones only";
    // The held work has to be let go before finish() can see the purge through.
    held.release();
    finish();

    EXPECT_TRUE(model()
                    .outcomes()
                    .messageOf(ActionArea::quarantine)
                    ->starts_with("Permanently removed 1 quarantined item."))
        << *model().outcomes().messageOf(ActionArea::quarantine);
    // Only the failed id gets a line; the purged item is covered by the sentence.
    EXPECT_EQ(model().outcomes().detailsOf(ActionArea::quarantine).size(), 1u);
    EXPECT_TRUE(model().outcomes().detailsOf(ActionArea::quarantine)[0].starts_with(
        "Could not remove item 777: "));
    EXPECT_FALSE(model().quarantine().purgeProgress()) << "late progress events are dropped";
    EXPECT_TRUE(model().quarantine().purging().empty());
    ASSERT_EQ(model().quarantine().quarantine().size(), 1u);
    EXPECT_EQ(model().quarantine().quarantine()[0].id, b);
    EXPECT_EQ(model().quarantine().quarantineBytes(), before - aBytes);
    EXPECT_FALSE(model().actionGate().working());
}

TEST_F(QuarantineActions, EmptyingPurgesEveryListedItem) {
    model().quarantine().emptyQuarantine();
    finish();
    EXPECT_TRUE(model()
                    .outcomes()
                    .messageOf(ActionArea::quarantine)
                    ->starts_with("Permanently removed 2 quarantined items."));
    EXPECT_TRUE(model().quarantine().quarantine().empty());
    EXPECT_TRUE(quarantined().empty());

    // A second emptying finds nothing to purge and gives the same sentence as an empty selection.
    // It is told at once, without finish().
    model().quarantine().emptyQuarantine();
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::quarantine),
              "Nothing is selected in the quarantine.");
}

TEST_F(QuarantineActions, NothingChosenOrBusyIsSaidAndChangesNothing) {
    // The plus sign turns each lambda into a plain function pointer. Two lambdas have different
    // types, and the braced list needs a single one.
    for (auto act : {+[](AppModel& model) { model.quarantine().restore({}); },
                     +[](AppModel& model) { model.quarantine().purge({}); }}) {
        // An old message with an old detail is put there first, because the refusal has to replace
        // both.
        model().outcomes().tell(ActionArea::quarantine, "old", {"old"});
        act(model());
        EXPECT_EQ(model().outcomes().messageOf(ActionArea::quarantine),
                  "Nothing is selected in the quarantine.");
        EXPECT_TRUE(model().outcomes().detailsOf(ActionArea::quarantine).empty());
    }
    // The ids used below are valid, so the refusals can come only from the busy gate.
    inject(model().actionGate()).setWorking(true);
    model().quarantine().restore({idOf("Downloads/a.bin")});
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::quarantine),
              RemovalText::hasToWait("Restoring"));
    model().quarantine().purge({idOf("Downloads/a.bin")});
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::quarantine),
              RemovalText::hasToWait("Deleting from the quarantine"));
    EXPECT_TRUE(model().quarantine().restoring().empty());
    EXPECT_TRUE(model().quarantine().purging().empty());
    EXPECT_FALSE(model().quarantine().purgeProgress());
    EXPECT_EQ(quarantined().size(), 2u);
}

// Gives the space a file takes on disk: st_blocks counts units of 512 bytes. If lstat fails, a
// test failure is recorded and the zeroed struct gives 0.
std::int64_t allocatedBytes(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return static_cast<std::int64_t>(status.st_blocks) * 512;
}

// A removed folder that holds a second name of a file kept elsewhere is shown at what
// emptying frees: the file's blocks stay with its other name.
TEST_F(RemovalModelTest, AFolderHoldingASecondNameOfAFileKeptElsewhereIsShownAtWhatItFrees) {
    // This test builds on the base fixture, so no Downloads items are moved beforehand and the
    // removed folder is the only one in the quarantine.
    writeFile("Videos/holiday.bin", 4 * mebibyte);
    writeFile("Backups/monday/notes.txt", 10000);
    std::filesystem::create_directories(home() / "Backups/monday/deeper");
    // The second name sits one folder deeper, so it has to be found below the top level of the
    // removed folder.
    std::filesystem::create_hard_link(home() / "Videos/holiday.bin",
                                      home() / "Backups/monday/deeper/holiday.bin");
    const std::int64_t videoBytes = allocatedBytes(home() / "Videos/holiday.bin");
    const std::int64_t folderBytes = SystemData::sizeOnDisk(inHome("Backups/monday"));
    // The folder's plain size includes the linked file in full, which keeps the difference
    // expected below positive.
    ASSERT_GT(folderBytes, videoBytes);
    openedModel();
    model().removals().removePaths({inHome("Backups/monday")}, "Files");
    finish();
    ASSERT_EQ(model().quarantine().quarantine().size(), 1u);
    // The 4 MiB stay in use through the name under Videos, so what remains is the space of the
    // notes and the folders themselves.
    EXPECT_EQ(model().quarantine().quarantine().front().allocatedSize, folderBytes - videoBytes);
    EXPECT_EQ(model().quarantine().quarantineBytes(), folderBytes - videoBytes);
    EXPECT_TRUE(existsInHome("Videos/holiday.bin"));
}

} // namespace
} // namespace orvane::testing

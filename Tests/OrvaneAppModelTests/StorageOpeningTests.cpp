/*
 * Opens the model's storage side on a real data folder and checks what it then publishes. Most
 * tests put files, a journal or a broken place on disk first, since the opening reads what it
 * finds there, then call openedModel() and read the services record, the index state and the
 * quarantine state. Tests that need a second opening release the model, change the disk and open
 * again. Results of background work are read only after finish().
 */
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupStateInjection.hpp"
#include "OrvaneApp/Model/Index/IndexStateInjection.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineStateInjection.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneStorage/Archive/ArchiveCreation.hpp"
#include "OrvaneStorage/Archive/ArchiveWorkRegister.hpp"
#include "OrvaneStorage/Quarantine/QuarantineJournal.hpp"
#include "StorageModelSupport.hpp"
#include "Support/KilledArchiveRun.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace orvane::testing {
namespace {

// The failure sentence is fixed at both ends and holds the reason in between. The tests compare
// the two ends and leave the reason free, as it differs with the place that broke.
constexpr const char* failureStart = "The storage index could not be opened: ";
constexpr const char* failureEnd =
    ". Storage scanning and cleanup are unavailable in this session.";

using StorageOpening = StorageModelTest;

// The quarantine executor cannot make its folder where a file lies.
void replaceQuarantineByAFile(const AppPaths& paths) {
    // The folder has to go first: an output stream cannot create a file where a folder lies. On a
    // path that does not exist remove_all does nothing, so this works before the first opening as
    // well as after one.
    std::filesystem::remove_all(paths.quarantine());
    std::ofstream(paths.quarantine()) << "not a folder";
}

// A successful opening must publish every service and finish its first refresh before the index
// state is read. No scan has run here, so the state shows an open but empty index.
TEST_F(StorageOpening, OpensEveryServiceAndRefreshesOnce) {
    auto& opened = openedModel();
    const auto& state = opened.storage();
    EXPECT_FALSE(state.initError.has_value());
    // Comparing with nullptr turns pointers of different types into one list of bools. The price
    // is that a failure below does not say which service was null.
    for (const bool set :
         {state.index != nullptr, state.scanner != nullptr, state.service != nullptr,
          state.rules != nullptr, state.executor != nullptr, state.native != nullptr,
          state.watcher != nullptr, state.verdicts != nullptr}) {
        EXPECT_TRUE(set);
    }
    EXPECT_TRUE(std::filesystem::exists(fixture.paths.storageIndex()));
    EXPECT_FALSE(opened.quarantine().recovery().has_value())
        << "a journal with nothing to settle shows nothing";
    EXPECT_TRUE(state.rulePackReport.empty());
    // An overview without scan data means that the index opened and is empty. A failed opening
    // leaves no overview at all, so the two checks tell different states apart.
    ASSERT_TRUE(opened.index().overview().has_value());
    EXPECT_FALSE(opened.index().overview()->hasScanData);
    EXPECT_FALSE(opened.index().loading());
    EXPECT_FALSE(opened.index().retryingUnreadable());
}

TEST_F(StorageOpening, ShowsWhatTheRecoveryOfAnInterruptedCleanupDid) {
    // A move that was planned but never made, as a crash would leave it.
    writeFile("Downloads/setup.bin", 100);
    {
        // The inner block ends the journal's life before the model opens the same database.
        QuarantineJournal journal(Database::open(fixture.paths.database()),
                                  fixture.clock.dateClock());
        QuarantineJournal::Planned planned;
        // The plan names a file that still lies at its original path. The opening therefore has
        // one unfinished move to settle, which is the rolledBack count of 1 below, and the file
        // must stay where it is.
        planned.batchID = "batch";
        planned.originalPath = inHome("Downloads/setup.bin");
        planned.title = "Installer";
        journal.plan(planned, "setup.bin");
    }
    const auto& quarantine = openedModel().quarantine();
    ASSERT_TRUE(quarantine.recovery().has_value());
    EXPECT_EQ(quarantine.recovery()->rolledBack, 1);
    EXPECT_TRUE(std::filesystem::exists(inHome("Downloads/setup.bin")));
}

// An archive run killed while the folder lay aside, and the folder made anew before the
// application starts: the start puts the old folder back under a kept name and says so.
TEST_F(StorageOpening, ShowsWhereTheItemOfAnInterruptedArchiveCameBack) {
    writeFile("Docs/a.txt", 10);
    const std::string item = inHome("Docs");
    const std::string home = std::filesystem::path(item).parent_path().string();
    // The note names the folder that holds the item, and it must be written before the run is
    // killed. The opening has only this note to lead it to the folder; without one, recovery()
    // stays empty and a scan has to find the leftovers.
    ZrkArchive::ArchiveWorkRegister(fixture.paths.root).note(home);
    // The child of the fork below can use no lock another thread held at that moment: the
    // held pool's thread, still starting, may be inside the allocator. Let it go idle first.
    held.release();
    held.pool.waitForDone();
    killedAt(ZrkArchive::Phase::checking, [&](const ZrkArchive::Progress& progress) {
        ZrkArchive::create(item, home, nullptr, {}, "1.0", nullptr, progress);
    });
    ASSERT_FALSE(std::filesystem::exists(item));
    // Taking the old name again forces the recovery to choose another one. Without this file the
    // folder could simply return as Docs.
    writeFile("Docs/new.txt", 10);

    const auto& quarantine = openedModel().quarantine();
    ASSERT_TRUE(quarantine.recovery().has_value());
    ASSERT_EQ(quarantine.recovery()->archivesKept.size(), 1U);
    const std::string& sentence = quarantine.recovery()->archivesKept.front();
    // Only the start and the part that names the new place are compared, so the words between them
    // may change without breaking the test.
    EXPECT_TRUE(sentence.starts_with("An archive of “" + item + "” was interrupted")) << sentence;
    EXPECT_NE(sentence.find("is back as “" + item + " (kept from an interrupted archive)”"),
              std::string::npos)
        << sentence;
    // Neither folder may be merged into or overwritten by the other: a.txt lies under the kept
    // name and new.txt under the original one.
    EXPECT_TRUE(std::filesystem::exists(item + " (kept from an interrupted archive)/a.txt"));
    EXPECT_TRUE(std::filesystem::exists(item + "/new.txt"));
}

// The screens wait for the services record, not for the areas: its signal tells each step of
// an opening, the last one with everything open or the failure, and no area's change.
TEST_F(StorageOpening, TheServicesSignalTellsTheOpeningAndNoAreasChange) {
    std::vector<std::string> heard;
    // Connected before openedModel() is called, so that the signals sent during the opening are
    // heard too.
    QObject::connect(&model(), &AppModel::storageServicesDidChange, [&] {
        const StorageServices& state = storage();
        // The error is looked at first, so a failure counts as failed even if some services are
        // set. Open needs the executor, the native service and the watcher together; anything less
        // is still an opening under way.
        heard.push_back(state.initError                                   ? "failed"
                        : state.executor && state.native && state.watcher ? "open"
                                                                          : "opening");
    });
    // The steps depend on their order: the second changes areas of the model the first one opened,
    // and the third releases that model. Only the last signal of a step is compared, so the number
    // of steps within an opening may change.
    const struct {
        const char* step;
        std::function<void()> make;
        std::string lastHeard;
    } steps[] = {
        {"the opening", [&] { openedModel(); }, "open"},
        {"the areas change",
         [&] {
             inject(model().index()).setScanning(true);
             inject(model().cleanup()).setProposals({CleanupProposal{}});
             inject(model().quarantine()).setQuarantineBytes(1);
         },
         "(nothing)"},
        {"a failed opening",
         [&] {
             fixture.releaseModel();
             replaceQuarantineByAFile(fixture.paths);
             // The earlier connection belonged to the released model, so the new one needs its own
             // before it opens. This listener has no word for success: an opening that wrongly
             // worked would end in opening and fail the comparison.
             QObject::connect(&model(), &AppModel::storageServicesDidChange,
                              [&] { heard.push_back(storage().initError ? "failed" : "opening"); });
             openedModel();
         },
         "failed"},
    };
    for (const auto& step : steps) {
        // Cleared before each step, so that an empty list means this step sent no signal and is
        // compared as (nothing).
        heard.clear();
        step.make();
        EXPECT_EQ(heard.empty() ? "(nothing)" : heard.back(), step.lastHeard) << step.step;
    }
}

// Each way the opening can fail gives the one sentence and publishes no service but the
// quarantine executor, which needs no index.
struct BrokenPlace {
    // Becomes the end of the test's name, so it must be unique in the list and hold only letters,
    // digits and underscores.
    const char* name;
    // Breaks a place of the data folder before the model opens.
    void (*breakIt)(const AppPaths&);
    // Tells whether state.executor is expected to be set although the opening as a whole fails.
    bool quarantineOpens;
};

class StorageOpeningFailure : public StorageModelTest,
                              public ::testing::WithParamInterface<BrokenPlace> {};

TEST_P(StorageOpeningFailure, SaysSoOnceAndOpensNothing) {
    GetParam().breakIt(fixture.paths);
    std::filesystem::create_directories(fixture.paths.rulePacks());
    // A rule pack that cannot be parsed lies there in each case, so the failure must still read as
    // the one sentence when a pack is rejected too.
    std::ofstream(fixture.paths.rulePacks() / "broken.json") << "{";

    auto& opened = openedModel();
    const auto& state = opened.storage();
    ASSERT_TRUE(state.initError.has_value());
    EXPECT_TRUE(state.initError->starts_with(failureStart)) << *state.initError;
    EXPECT_TRUE(state.initError->ends_with(failureEnd)) << *state.initError;
    // The fixed parts are 39 and 63 bytes long, 102 together. A longer sentence that also starts
    // and ends with them must hold some reason in the middle.
    EXPECT_GT(state.initError->size(),
              std::string(failureStart).size() + std::string(failureEnd).size());
    for (const bool set :
         {state.index != nullptr, state.scanner != nullptr, state.service != nullptr,
          state.rules != nullptr, state.native != nullptr, state.watcher != nullptr,
          state.verdicts != nullptr}) {
        EXPECT_FALSE(set);
    }
    // Left out of the list above because it is the one service whose presence depends on the case.
    EXPECT_EQ(state.executor != nullptr, GetParam().quarantineOpens);
    EXPECT_FALSE(opened.index().overview().has_value()) << "no overview without the index";
    EXPECT_FALSE(opened.index().loading());
}

INSTANTIATE_TEST_SUITE_P(
    Places, StorageOpeningFailure,
    ::testing::Values(BrokenPlace{"indexFileIsAFolder",
                                  [](const AppPaths& paths) {
                                      // A folder at the path of the index file cannot be opened as
                                      // a file.
                                      std::filesystem::create_directories(paths.storageIndex());
                                  },
                                  true},
                      BrokenPlace{"indexFileIsNoDatabase",
                                  [](const AppPaths& paths) {
                                      // Here a regular file does lie at the path and only its
                                      // contents are wrong.
                                      std::ofstream(paths.storageIndex()) << std::string(8192, 'x');
                                  },
                                  true},
                      BrokenPlace{"quarantineIsAFile",
                                  [](const AppPaths& paths) { replaceQuarantineByAFile(paths); },
                                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StorageOpening, KeepsTheRulePackReportWhenALaterStepFails) {
    replaceQuarantineByAFile(fixture.paths);
    std::filesystem::create_directories(fixture.paths.rulePacks());
    std::ofstream(fixture.paths.rulePacks() / "a-broken.json") << "{";
    // This pack parses, unlike the first, so two different rejections are reported. The prefixes
    // a- and b- fix the order in which the report is read below, and notes.txt must add no third
    // entry.
    std::ofstream(fixture.paths.rulePacks() / "b-unsigned.json") << R"({"id":"x"})";
    std::ofstream(fixture.paths.rulePacks() / "notes.txt") << "not a pack";

    const auto& state = openedModel().storage();
    ASSERT_TRUE(state.initError.has_value());
    ASSERT_EQ(state.rulePackReport.size(), 2u);
    EXPECT_TRUE(state.rulePackReport[0].starts_with("Rejected rule pack a-broken.json: "))
        << state.rulePackReport[0];
    EXPECT_TRUE(state.rulePackReport[1].starts_with("Rejected rule pack b-unsigned.json: "))
        << state.rulePackReport[1];
}

TEST_F(StorageOpening, WithTheSideClosedTheOperationsChangeNothing) {
    replaceQuarantineByAFile(fixture.paths);
    openedModel();
    // Counting starts after the failed opening, so its own changes are not in the number.
    int& changes = countStorageChanges();
    bool rescanned = false;

    model().refreshStorage(true);
    model().index().startScan(ScanKind::quick);
    model().index().retryUnreadableFolders();
    model().rescanParents({inHome("Projects/a/file")}, [&rescanned] { rescanned = true; });
    model().index().searchIndex("file", false);
    // Built by hand, as there is no index to give an item. Browsing into it adds one crumb, which
    // is the single change counted below.
    IndexedItem folder;
    folder.id = 1;
    folder.path = inHome("Projects");
    folder.kind = ItemKind::directory;
    model().index().browse(folder);
    finish();

    EXPECT_TRUE(rescanned) << "a caller waiting for the rescan goes on";
    EXPECT_EQ(changes, 1) << "only the browser's own crumbs change";
    EXPECT_EQ(index().crumbs().size(), 1u);
    EXPECT_FALSE(index().scanning());
    EXPECT_FALSE(index().loading());
    EXPECT_FALSE(index().searchResults().has_value());
}

// With the index closed, the quarantine still lists, settles and restores what it holds.
TEST_F(StorageOpening, WithTheIndexClosedTheQuarantineStillWorks) {
    writeFile("Downloads/a.bin", mebibyte);
    writeFile("Downloads/b.bin", mebibyte);
    openedModel().removals().removePaths({inHome("Downloads/a.bin"), inHome("Downloads/b.bin")},
                                         "Files");
    finish();
    ASSERT_EQ(model().quarantine().quarantine().size(), 2u);
    fixture.releaseModel();
    // The model is released before its index is replaced. The file must be removed before a folder
    // can be made at the same path.
    std::filesystem::remove_all(fixture.paths.storageIndex());
    std::filesystem::create_directories(fixture.paths.storageIndex());

    openedModel();
    ASSERT_TRUE(storage().initError.has_value());
    ASSERT_EQ(model().quarantine().quarantine().size(), 2u);
    EXPECT_GT(model().quarantine().quarantineBytes(), 0);
    EXPECT_TRUE(index().roots().empty());
    // Restores one of the two items, so one stays listed and the message counts 1 of 1, the items
    // asked for and not those held.
    model().quarantine().restore({model().quarantine().quarantine().front().id});
    finish();
    EXPECT_EQ(model().quarantine().quarantine().size(), 1u);
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::quarantine), "Restored 1 of 1 item.");
    EXPECT_FALSE(index().loading());
}

TEST_F(StorageOpening, OneRetryOfUnreadableFoldersRunsAtATime) {
    openedModel();
    int& changes = countStorageChanges();
    // The held pool keeps the first retry from ending, so the second call is sure to meet it. The
    // pool is set after the opening, which must not be held back.
    model().setStorageWorkPool(&held.pool);
    model().index().retryUnreadableFolders();
    EXPECT_TRUE(index().retryingUnreadable());
    model().index().retryUnreadableFolders();
    EXPECT_EQ(changes, 1);
    held.release();
    finish();
    EXPECT_FALSE(index().retryingUnreadable());
    EXPECT_FALSE(index().loading());
    // One change marks the start and one the end. A refresh after the retry would have raised the
    // count above 2.
    EXPECT_EQ(changes, 2) << "a retry that read no new folder does not refresh";
}

} // namespace
} // namespace orvane::testing

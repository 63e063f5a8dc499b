/*
 * Runs scans over real files in a test home and checks that the index, the state shown to the
 * views and the recorded history agree. A scan started through the model works in the background
 * and is followed by a refresh, so results are read after finish(); a scan run directly on the
 * scanner needs a refresh before the model shows it. Tests about overlapping work put the held
 * pool in place, start the work, and release the pool before they wait. The watcher, the ownership
 * graph and access to protected folders are tested on the same fixture.
 */
#include "OrvaneApp/Model/Apps/AppsModel.hpp"
#include "OrvaneApp/Model/Apps/GraphBox.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Index/DuplicateBox.hpp"
#include "OrvaneApp/Model/Index/ScanSummaryText.hpp"
#include "OrvaneStorage/Archive/ArchiveCreation.hpp"
#include "OrvaneStorage/Scanner/ScanLocations.hpp"
#include "StorageModelSupport.hpp"
#include "Support/KilledArchiveRun.hpp"
#include "Support/TemporaryRootScope.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace orvane::testing {
namespace {

class StorageScan : public StorageModelTest {
protected:
    // Two projects with indexed files (at least 1 MiB) and a small one below that size.
    void makeProjects() {
        // The two large files add up to 5 MiB, the lower bound the scan test expects for allocated
        // bytes. The 100 bytes of notes.txt are scanned, but the file gets no row of its own.
        writeFile("Projects/alpha/build/output.bin", 3 * mebibyte);
        writeFile("Projects/alpha/notes.txt", 100);
        writeFile("Projects/beta/data.bin", 2 * mebibyte);
    }
    bool isRoot(const std::string& path) {
        const auto& roots = index().roots();
        return std::any_of(roots.begin(), roots.end(),
                           [&path](const IndexedItem& root) { return root.path == path; });
    }
};

TEST_F(StorageScan, ScansARealTreeIntoTheIndexAndReportsIt) {
    makeProjects();
    openedModel();
    std::vector<ScanProgress> reports;
    followStorage([&] {
        // The callback can also run for changes other than progress, so a report equal to the last
        // one is not kept again.
        if (reports.empty() || reports.back() != index().progress()) {
            reports.push_back(index().progress());
        }
    });
    model().index().startScan(ScanKind::developer);
    // These three are read before finish(): startScan must set them before it returns, so that the
    // views can show the scan and cancel it at once.
    EXPECT_TRUE(index().scanning());
    EXPECT_EQ(index().scanKind(), ScanKind::developer);
    EXPECT_TRUE(index().scanTask().has_value());
    finish();

    const auto& state = storage();
    EXPECT_FALSE(index().scanning());
    // The refresh that follows the scan rebuilds the Clean up list, which uses up the request.
    EXPECT_FALSE(model().cleanup().forceNextProposalRefresh());
    EXPECT_FALSE(model().cleanup().proposalsBuiltAt() == AppModel::distantPast);
    ASSERT_TRUE(index().lastSummary().has_value());
    const auto& summary = *index().lastSummary();
    EXPECT_FALSE(summary.cancelled);
    // Below Projects lie the folders alpha, alpha/build and beta and three files, which makes 6.
    // It is a lower bound, so counting the root as well does no harm.
    EXPECT_GE(summary.itemsScanned, 6) << "the folders and the three files";
    EXPECT_GE(summary.allocatedBytes, static_cast<std::int64_t>(5 * mebibyte));
    EXPECT_EQ(index().scanMessage(), ScanSummaryText::finished(summary));
    EXPECT_TRUE(index().scanMessage()->starts_with("Scanned ")) << *index().scanMessage();
    ASSERT_FALSE(reports.empty()) << "progress reached the state";
    EXPECT_EQ(index().progress().rootCount, index().progress().rootIndex)
        << "the final report stays";

    // The refresh after the scan shows what the index now holds.
    ASSERT_TRUE(index().overview().has_value());
    EXPECT_TRUE(index().overview()->hasScanData);
    EXPECT_TRUE(isRoot(inHome("Projects")));
    EXPECT_EQ(index().rows().size(), index().roots().size()) << "the browser shows the roots";
    // Asks the index itself and not the model's copy: the 3 MiB file has a row, the 100 byte file
    // has none.
    EXPECT_TRUE(state.index->item(inHome("Projects/alpha/build/output.bin")).has_value());
    EXPECT_FALSE(state.index->item(inHome("Projects/alpha/notes.txt")).has_value());
    EXPECT_EQ(state.service->history().snapshots(5).size(), 1u) << "the scan was recorded";
    EXPECT_FALSE(index().duplicateBox()->groups().has_value());
}

// An archive killed while the folder lay aside, with no note of the run: the scan meets the
// hidden folder, puts it back, says so under the scan controls, and the browser and the index
// show the folder under its name.
TEST_F(StorageScan, AFolderAKilledArchiveLeftHiddenIsBackAfterTheScanAndToldSo) {
    writeFile("Projects/photos/a.bin", 2 * mebibyte);
    // This path is free again once the run is killed; the assertion below makes sure of it, since
    // otherwise the scan would have nothing to put back.
    const std::string item = inHome("Projects/photos");
    // The child of the fork below can use no lock another thread held at that moment.
    held.release();
    held.pool.waitForDone();
    killedAt(ZrkArchive::Phase::checking, [&](const ZrkArchive::Progress& progress) {
        ZrkArchive::create(item, home().string(), nullptr, {}, "1.0", nullptr, progress);
    });
    ASSERT_FALSE(std::filesystem::exists(item));
    // Opened only after the kill. No register note was written, so the opening has no way to the
    // folder and the scan must find it.
    openedModel();
    EXPECT_FALSE(model().quarantine().recovery().has_value()) << "no note led there";

    scanDeveloperFolders();
    ASSERT_TRUE(index().lastSummary().has_value());
    EXPECT_EQ(
        index().scanMessage(),
        ScanSummaryText::finished(*index().lastSummary(), {ZrkArchive::restoredSentence(item)}));
    EXPECT_TRUE(std::filesystem::exists(item + "/a.bin"));
    EXPECT_TRUE(workItems(inHome("Projects")).empty());
    EXPECT_TRUE(storage().index->item(item).has_value());
    // The scan met the folder under its hidden name, and no row with that name may stay beside the
    // restored one.
    EXPECT_TRUE(storage().index->search(".zrk-", std::nullopt, 0, 10).empty());
}

TEST_F(StorageScan, ASecondStartWhileOneRunsIsDropped) {
    makeProjects();
    openedModel();
    // Keeps the first scan waiting, so the second start is sure to come while it runs.
    model().setStorageWorkPool(&held.pool);
    model().index().startScan(ScanKind::developer);
    // Kept to show that the second call neither replaced the running task nor changed its kind.
    const auto firstTask = index().scanTask();
    model().index().startScan(ScanKind::quick);
    EXPECT_EQ(index().scanKind(), ScanKind::developer);
    EXPECT_EQ(index().scanTask(), firstTask);
    held.release();
    finish();
    EXPECT_FALSE(index().scanning());
    EXPECT_EQ(index().lastSummary()->kind, ScanKind::developer);
}

TEST_F(StorageScan, ACancelledScanKeepsItsSummaryRecordsNoHistoryAndRefreshes) {
    makeProjects();
    openedModel();
    // An empty list still counts as stored groups. Only so does the check for no value after the
    // scan prove that they were dropped.
    index().duplicateBox()->store(std::vector<DuplicateGroup>{});
    model().setStorageWorkPool(&held.pool);
    model().index().startScan(ScanKind::developer);
    // Cancelled while the pool is still held, so the outcome does not depend on how fast the scan
    // would have run.
    index().scanTask()->cancel();
    held.release();
    finish();

    const auto& state = storage();
    EXPECT_FALSE(index().scanning());
    // The request stays set here, whereas after a finished scan the rebuilt Clean up list has used
    // it up.
    EXPECT_TRUE(model().cleanup().forceNextProposalRefresh());
    ASSERT_TRUE(index().lastSummary().has_value());
    EXPECT_TRUE(index().lastSummary()->cancelled);
    EXPECT_EQ(index().scanMessage(), ScanSummaryText::cancelled());
    EXPECT_FALSE(index().duplicateBox()->groups().has_value())
        << "the duplicate groups are dropped";
    EXPECT_TRUE(state.service->history().snapshots(5).empty());
    EXPECT_FALSE(index().loading()) << "the views were refreshed";
}

TEST_F(StorageScan, AFailedScanSaysWhyAndKeepsTheLastSummary) {
    makeProjects();
    openedModel();
    // The walk cannot stage its rows without the table that holds them.
    storage().index->db()->execute("DROP TABLE staging");
    model().index().startScan(ScanKind::developer);
    finish();

    EXPECT_FALSE(index().scanning());
    EXPECT_TRUE(model().cleanup().forceNextProposalRefresh());
    // No scan had finished before this one, so the summary a failure leaves as it was is still
    // empty.
    EXPECT_FALSE(index().lastSummary().has_value());
    ASSERT_TRUE(index().scanMessage().has_value());
    EXPECT_TRUE(index().scanMessage()->starts_with("Scan failed: ")) << *index().scanMessage();
    EXPECT_GT(index().scanMessage()->size(), std::string("Scan failed: ").size());
    EXPECT_FALSE(index().loading()) << "the views were refreshed";
}

TEST_F(StorageScan, TheWatcherMarksAFileCreatedUnderAScannedFolderForTheNextRefresh) {
    makeProjects();
    openedModel();
    scanDeveloperFolders();
    ASSERT_EQ(index().overview()->pendingChanges, 0);
    ASSERT_TRUE(storage().watcher->isRunning()) << "the refresh started the watcher";
    model().refreshStorage(false);
    finish();
    ASSERT_TRUE(storage().index->dirtyPaths().empty())
        << "a later refresh keeps the running watch, with no gap that marks every root";

    // Ten bytes are far below the size that gets a row of its own. The watch must mark the folder
    // whatever the size of the file.
    writeFile("Projects/beta/new.bin", 10);
    // Hands over the pending events before the refresh reads the marks; otherwise the refresh
    // could come too early and count nothing.
    storage().watcher->flush();
    model().refreshStorage(false);
    finish();
    EXPECT_GT(index().overview()->pendingChanges, 0);
}

TEST_F(StorageScan, TheTemporaryFolderIsNotFollowedButMeasuredWhenItsScreensOpen) {
    makeProjects();
    writeFile("tmp/old.bin", 10);
    // Makes the test's own tmp folder the temporary folder. It is set before the model opens and
    // lasts until the end of the test.
    const TemporaryRootScope temporary(inHome("tmp"));
    openedModel();
    // Scanning tmp as a root puts it in the index, so it is left unwatched because it is the
    // temporary folder and not because it is unknown. The size limit of 0 lets the 10 byte file
    // have a row.
    storage().scanner->scan(ScanRequest{.kind = ScanKind::custom,
                                        .roots = {inHome("tmp"), inHome("Projects")},
                                        .minIndexedFileSize = 0},
                            {});
    // The scan above went past the model, so this refresh is what starts the watcher on the new
    // roots.
    model().refreshStorage(false);
    finish();
    ASSERT_TRUE(storage().watcher->isRunning());

    // A change in the temporary folder marks nothing; one in the projects does.
    writeFile("tmp/churn.bin", 2 * mebibyte);
    writeFile("Projects/beta/new.bin", 10);
    storage().watcher->flush();
    const auto marks = storage().index->dirtyPaths();
    // Marks name the folder that changed, not the file, so the change to new.bin is looked for as
    // Projects/beta.
    EXPECT_TRUE(std::any_of(marks.begin(), marks.end(), [&](const DirtyMark& mark) {
        return mark.path == inHome("Projects/beta");
    }));
    EXPECT_TRUE(std::none_of(marks.begin(), marks.end(), [&](const DirtyMark& mark) {
        return mark.path.starts_with(inHome("tmp"));
    }));
    EXPECT_FALSE(storage().index->item(inHome("tmp/churn.bin")).has_value());

    // The screens that show it walk it again as they open, at most once a minute.
    struct Step {
        AppSection section;
        double secondsLater;
        const char* file;
        bool measured;
    };
    // The clock moves on before each step, so the screens open at 0, 1, 2 and 62 seconds. The
    // first walk finds churn.bin; those at 1 and 2 seconds come too soon for second.bin, and the
    // last, more than a minute after the first, finds it.
    const Step steps[] = {
        {AppSection::disk, 0, "tmp/churn.bin", true},
        {AppSection::activity, 1, "tmp/second.bin", false},
        {AppSection::cleanup, 1, "tmp/second.bin", false},
        {AppSection::disk, 60, "tmp/second.bin", true},
    };
    for (const Step& step : steps) {
        // The first file was written above, while the watcher was being tested, so it is not
        // written again.
        if (step.file != std::string("tmp/churn.bin")) {
            writeFile(step.file, 2 * mebibyte);
        }
        fixture.clock.advance(step.secondsLater);
        model().setSection(step.section);
        finish();
        EXPECT_EQ(storage().index->item(inHome(step.file)).has_value(), step.measured)
            << step.file << " after opening " << rawValue(step.section);
    }
}

TEST_F(StorageScan, AnOlderRefreshThatFinishesLastChangesNothing) {
    makeProjects();
    openedModel();
    scanDeveloperFolders();

    model().setStorageWorkPool(&held.pool);
    // The order of the next calls makes the race certain: this refresh waits in the held pool,
    // while the newer one runs to its end in the global pool.
    model().refreshStorage(false); // held back
    model().setStorageWorkPool(QThreadPool::globalInstance());
    model().refreshStorage(false);
    // Waits for the newer refresh while the older one is still held.
    finishBackgroundWork();
    EXPECT_FALSE(index().loading());
    const auto roots = index().roots();
    const auto overview = index().overview();

    // The older refresh now reads a changed index, yet its results are not shown.
    writeFile(".cache/big.bin", 2 * mebibyte);
    // Adds .cache as one more top level item without telling the model. The assertion after it
    // makes sure that the older refresh would show something different if its results were taken.
    storage().scanner->scan(
        ScanRequest{.kind = ScanKind::custom, .roots = {inHome(".cache")}, .minIndexedFileSize = 0},
        {});
    ASSERT_NE(storage().index->topLevelItems().size(), roots.size());
    int& changes = countStorageChanges();
    held.release();
    finish();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(index().roots(), roots);
    EXPECT_EQ(index().overview(), overview);
}

TEST_F(StorageScan, RescansTheFoldersOfMovedItemsOnce) {
    makeProjects();
    openedModel();
    scanDeveloperFolders();
    // Written after the scan, so only the rescan can bring it into the index.
    writeFile("Projects/beta/later.bin", 2 * mebibyte);
    bool done = false;
    // Both paths have the same parent folder, and gone.bin does not exist: the rescan walks the
    // parent and does not need the items themselves.
    model().rescanParents({inHome("Projects/beta/data.bin"), inHome("Projects/beta/gone.bin")},
                          [&done] { done = true; });
    finish();
    EXPECT_TRUE(done);
    EXPECT_TRUE(storage().index->item(inHome("Projects/beta/later.bin")).has_value());
}

TEST_F(StorageScan, DeletingStorageDataEmptiesTheIndexAndTheHistoryAndStopsTheWatcher) {
    makeProjects();
    openedModel();
    scanDeveloperFolders();
    // Browses into a root first, so that there are crumbs for the deletion to clear.
    model().index().browse(index().roots().front());
    finish();
    ASSERT_FALSE(index().crumbs().empty());

    model().deleteStorageData();
    // Read before finish(): the crumbs go and the watcher stops within the call itself, while the
    // index and the history are checked after the background work.
    EXPECT_TRUE(index().crumbs().empty());
    EXPECT_FALSE(storage().watcher->isRunning());
    finish();
    EXPECT_FALSE(index().overview()->hasScanData);
    EXPECT_TRUE(index().roots().empty());
    EXPECT_TRUE(index().rows().empty());
    EXPECT_EQ(storage().index->itemCount(), 0);
    EXPECT_TRUE(storage().service->history().snapshots(5).empty());
    EXPECT_FALSE(storage().watcher->isRunning()) << "no roots, so no watching";
}

TEST_F(StorageScan, ForcedGraphRequestsDuringABuildLeadToOneMoreBuild) {
    openedModel();
    int builds = 0;
    bool wasLoading = false;
    QObject::connect(&model().apps(), &AppsModel::graphLoadingDidChange, [&] {
        // Counts only the change from not loading to loading, so a signal that repeats the same
        // state adds no build.
        if (model().apps().graphLoading() && !wasLoading) {
            ++builds;
        }
        wasLoading = model().apps().graphLoading();
    });
    model().setStorageWorkPool(&held.pool);
    // The first request starts a build that the pool holds back. The first forced one queues
    // another, the second finds it queued already, and the last, not forced, asks for nothing new:
    // two builds in all.
    model().apps().loadGraph(false);
    model().apps().loadGraph(true);
    model().apps().loadGraph(true);
    model().apps().loadGraph(false);
    EXPECT_TRUE(model().apps().graphReloadQueued());
    held.release();
    finish();
    EXPECT_EQ(builds, 2);
    EXPECT_FALSE(model().apps().graphLoading());
    EXPECT_FALSE(model().apps().graphReloadQueued());
    ASSERT_TRUE(model().apps().graph() != nullptr);
    ASSERT_NE(model().apps().graphBox()->graph(), nullptr);
    // The box and the model must hold equal graphs after the last build; they are compared by
    // value, so they need not share one object.
    EXPECT_EQ(*model().apps().graphBox()->graph(), *model().apps().graph());

    model().apps().loadGraph(false);
    EXPECT_FALSE(model().apps().graphLoading()) << "a graph once built stays";
}

TEST_F(StorageScan, TheGraphIsBuiltWithTheSideClosed) {
    // A folder at the index path makes the opening fail, and the graph must be built without the
    // index.
    std::filesystem::create_directories(fixture.paths.storageIndex());
    openedModel();
    model().apps().loadGraph(false);
    finish();
    EXPECT_TRUE(model().apps().graph() != nullptr);
}

} // namespace
} // namespace orvane::testing

namespace orvane::testing {
namespace {

// Where the system would ask before a folder is read, a scan reads only with Full Disk
// Access or when the user lets the system ask folder by folder.
struct AccessCase {
    const char* name;
    bool fullDiskAccess;
    bool askPerFolder;
    bool protectedFolderScanned;
};

class StorageScanAccess : public StorageModelTest,
                          public ::testing::WithParamInterface<AccessCase> {};

TEST_P(StorageScanAccess, LeavesOutTheProtectedFoldersWithoutAccess) {
    // A quick scan's root that is also the sandboxed applications' own data.
    const auto roots = ScanLocations::roots(ScanKind::quick, home().string());
    const auto inside = std::find(roots.begin(), roots.end(), inHome(".var/app"));
    // Guards the case without access: if the quick scan had no such root, the file would be
    // missing for the wrong reason and the test would still pass.
    ASSERT_NE(inside, roots.end());
    writeFile(".var/app/org.example.App/data/disk.img", 2 * mebibyte);
    // The control: this folder needs no permission, so its file must be indexed in each case,
    // which proves that the scan did run.
    writeFile(".cache/open.bin", 2 * mebibyte);

    openedModel();
    // Both permissions are set before the scan starts, since that is when they must count.
    model().setFullDiskAccessGranted(GetParam().fullDiskAccess);
    model().mutateSettings(
        [](AppSettings& settings) { settings.askPerFolder = GetParam().askPerFolder; });
    model().index().startScan(ScanKind::quick);
    finish();
    EXPECT_TRUE(storage().index->item(inHome(".cache/open.bin")).has_value());
    EXPECT_EQ(storage().index->item(inHome(".var/app/org.example.App/data/disk.img")).has_value(),
              GetParam().protectedFolderScanned);
}

// Either permission alone is enough to read the protected folder; only without both is it left
// out.
INSTANTIATE_TEST_SUITE_P(Access, StorageScanAccess,
                         ::testing::Values(AccessCase{"neither", false, false, false},
                                           AccessCase{"fullDiskAccess", true, false, true},
                                           AccessCase{"askPerFolder", false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace orvane::testing

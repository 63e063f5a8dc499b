/*
 * Exercises the ways into the storage scanner: a plain synchronous scan, a scan by kind, and a
 * stream that runs the walk in the background and hands out progress. Around these it checks
 * stopping, failing and running several scans at once. Rows pass through a staging table and reach
 * the items table one root at a time, so after a stop or a finished scan the tests look for an
 * empty staging table and for whole roots only. Clocks that the tests supply decide when progress
 * is reported and when a walk can be held.
 */
#include "OrvaneCore/Database/DatabaseError.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Scanner/ProgressStream.hpp"
#include "OrvaneStorage/Scanner/ScanLocations.hpp"
#include "ScanTestSupport.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <stop_token>
#include <thread>

namespace orvane {
namespace {

using testing::everyStepReports;
using testing::requestFor;
using testing::ScanFixture;
using testing::TemporaryFolder;

// A folder for a fixture home that no system data area contains: the working folder,
// unless the checkout itself lies in a temporary folder, then the shared-memory folder or
// the real home folder.
std::filesystem::path parentOutsideSystemDataAreas() {
    const auto working = std::filesystem::current_path();
    const auto areas = ScanLocations::systemData(platform::PlaceMap::forHome(working.string()));
    const char* realHome = std::getenv("HOME");
    for (const std::filesystem::path& candidate :
         {working, std::filesystem::path("/dev/shm"),
          std::filesystem::path(realHome != nullptr ? realHome : "/root")}) {
        // With an error code, a candidate that does not exist is skipped instead of throwing.
        // Symbolic links are resolved first, since the comparison with the areas goes by path and
        // a link could hide that the target lies inside one.
        std::error_code error;
        const auto resolved = std::filesystem::canonical(candidate, error);
        if (error) {
            continue;
        }
        const bool inside = std::any_of(areas.begin(), areas.end(), [&](const std::string& area) {
            return PathUtil::isSameOrInside(resolved.string(), area);
        });
        if (!inside) {
            return resolved;
        }
    }
    // Reached when each candidate is missing or inside an area. The caller copes with this by
    // dropping the areas that contain its home folder.
    return working;
}

TEST(StorageScannerEntry, ScannerKeepsItsIndexAndBackend) {
    ScanFixture f;
    const StorageScanner scanner(f.index, ScanBackend::stat);
    EXPECT_EQ(scanner.index(), f.index);
    EXPECT_EQ(scanner.backend(), ScanBackend::stat);
    // Not passed to the constructor above, so this is the default.
    EXPECT_EQ(scanner.privateMode(), PrivateSizeMode::whenShared);
    EXPECT_THROW(StorageScanner(nullptr, ScanBackend::bulk), std::invalid_argument);

    f.tree.writeFile("file", 10);
    const ScanSummary summary = scanner.scanSync(requestFor({f.root}, 0));
    EXPECT_EQ(summary.backend, "readdir+fstatat");
    EXPECT_TRUE(f.row("file"));
}

TEST(StorageScannerEntry, KindRootsInsideExcludedFoldersAreDropped) {
    ScanFixture f;
    const std::string home = f.at("home");
    f.tree.makeFolder("home/Downloads/private");
    f.tree.makeFolder("home/.cache");
    f.tree.writeFile("home/Downloads/private/x", 10);

    struct Case {
        const char* label;
        std::vector<std::string> excluded;
    };
    // Every root of the kind lies inside one of these.
    const std::vector<Case> everything = {
        {"slash", {"/"}},
        {"home and the system areas", {home, "/home/linuxbrew"}},
    };
    // With no root left the scan still ends normally: it is not cancelled, and it sends one
    // closing report with 0 roots and an empty path. Excluded roots are not listed as missing
    // either.
    for (const Case& c : everything) {
        std::vector<ScanProgress> reports;
        const ScanSummary summary =
            f.scanner().scan(ScanKind::developer, home, 0, c.excluded, std::stop_token(),
                             [&](ScanProgress p) { reports.push_back(std::move(p)); });
        EXPECT_TRUE(summary.roots.empty()) << c.label;
        EXPECT_TRUE(summary.missingRoots.empty()) << c.label;
        EXPECT_EQ(summary.itemsScanned, 0) << c.label;
        EXPECT_EQ(summary.rowsIndexed, 0) << c.label;
        EXPECT_FALSE(summary.cancelled) << c.label;
        EXPECT_EQ(summary.kind, ScanKind::developer) << c.label;
        ASSERT_EQ(reports.size(), 1U) << c.label;
        EXPECT_EQ(reports[0].rootIndex, 0) << c.label;
        EXPECT_EQ(reports[0].rootCount, 0) << c.label;
        EXPECT_TRUE(reports[0].currentPath.empty()) << c.label;
    }

    // A folder inside a root leaves the root in the request and is skipped by the walk. The
    // home folder lies outside the temporary folders, which are system data areas here and
    // would take it in as a root of their own; the system areas are left out of the walk.
    const TemporaryFolder outside(parentOutsideSystemDataAreas());
    outside.makeFolder("Downloads/private");
    outside.writeFile("Downloads/private/x", 10);
    const std::string quickHome = std::filesystem::canonical(outside.path()).string();
    const std::string privateFolder = quickHome + "/Downloads/private";
    std::vector<std::string> excluded =
        ScanLocations::systemData(platform::PlaceMap::forHome(quickHome));
    // An area that holds the fixture home itself must not stay excluded, or "Downloads" would be
    // dropped along with it and nothing would be walked.
    std::erase_if(excluded, [&](const std::string& area) {
        return PathUtil::isSameOrInside(quickHome, area);
    });
    excluded.push_back(privateFolder);
    const ScanSummary summary =
        f.scanner().scan(ScanKind::quick, quickHome, 0, excluded, std::stop_token());
    EXPECT_EQ(summary.kind, ScanKind::quick);
    EXPECT_NE(std::find(summary.roots.begin(), summary.roots.end(), quickHome + "/Downloads"),
              summary.roots.end());
    // A place that this kind of scan looks for and the fixture home does not have is named as
    // missing, without failing the scan.
    EXPECT_NE(std::find(summary.missingRoots.begin(), summary.missingRoots.end(),
                        quickHome + "/Library/Group Containers"),
              summary.missingRoots.end());
    // The excluded folder keeps a row that says it was skipped, while its content has none. The
    // minimum is 0, so the size of "x" cannot be the reason for its absence.
    const auto skipped = f.index->item(privateFolder);
    ASSERT_TRUE(skipped);
    EXPECT_TRUE(skipped->flags.contains(ItemFlags::skipped));
    EXPECT_FALSE(f.index->item(privateFolder + "/x"));
}

TEST(StorageScannerEntry, AStopRequestedBeforeTheCallCommitsNothing) {
    ScanFixture f;
    f.tree.makeFolder("a/b");
    std::stop_source source;
    // The stop is set before the scan begins, so what follows shows how far a walk gets before it
    // looks at the token: one item is counted, nothing is committed, and the closing report is
    // still sent.
    source.request_stop();
    std::vector<ScanProgress> reports;
    const ScanSummary summary =
        f.scanner().scan(requestFor({f.root, f.at("a")}, 0), source.get_token(),
                         [&](ScanProgress p) { reports.push_back(std::move(p)); });
    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(summary.itemsScanned, 1); // the first root was listed
    EXPECT_EQ(f.rowsIn("items"), 0);
    EXPECT_EQ(f.rowsIn("staging"), 0);
    EXPECT_TRUE(f.index->roots().empty());
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_TRUE(reports[0].currentPath.empty());
}

TEST(StorageScannerEntry, StoppingDuringTheSecondRootReturnsACancelledSummary) {
    ScanFixture f;
    f.tree.makeFolder("one/x");
    f.tree.makeFolder("two/y/z");
    std::stop_source source;
    const ScanSummary summary = f.scanner(platform::SystemCalls::real(), everyStepReports())
                                    .scan(requestFor({f.at("one"), f.at("two")}, 0),
                                          source.get_token(), [&](const ScanProgress& p) {
                                              // The clocks make every step report, so this runs
                                              // while the second root is being walked. By then
                                              // "one" is committed and stays in the index; the
                                              // unfinished "two" leaves neither items nor staging
                                              // rows.
                                              if (p.rootIndex == 1) {
                                                  source.request_stop();
                                              }
                                          });
    EXPECT_TRUE(summary.cancelled);
    EXPECT_TRUE(f.row("one/x"));
    EXPECT_FALSE(f.row("two"));
    EXPECT_EQ(f.rowsIn("staging"), 0);
}

TEST(StorageScannerEntry, StreamDeliversTheNewestProgressAndEnds) {
    ScanFixture f;
    for (int i = 0; i < 30; ++i) {
        f.tree.makeFolder("d" + std::to_string(i));
    }
    StorageScanner::Stream stream = f.scanner(platform::SystemCalls::real(), everyStepReports())
                                        .scanStream(requestFor({f.root}, 0));

    // A consumer that only looks after the scan has ended sees the last report alone.
    const ScanSummary summary = stream.result.get();
    EXPECT_FALSE(summary.cancelled);
    const std::optional<ScanProgress> last = stream.progress->next();
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->currentPath.empty());
    EXPECT_EQ(last->itemsScanned, summary.itemsScanned);
    EXPECT_FALSE(stream.progress->next());
    EXPECT_TRUE(f.row("d29"));
}

TEST(StorageScannerEntry, StreamConsumerSeesReportsInOrderUntilTheEnd) {
    ScanFixture f;
    for (int i = 0; i < 30; ++i) {
        f.tree.makeFolder("d" + std::to_string(i) + "/e");
    }
    StorageScanner::Stream stream = f.scanner(platform::SystemCalls::real(), everyStepReports())
                                        .scanStream(requestFor({f.root}, 0));
    // Starts below zero so that a first report of 0 items passes. How many reports arrive depends
    // on timing, as a slow reader misses some, but the last is kept and must match the summary.
    std::int64_t previous = -1;
    int seen = 0;
    while (const std::optional<ScanProgress> report = stream.progress->next()) {
        EXPECT_GE(report->itemsScanned, previous);
        previous = report->itemsScanned;
        ++seen;
    }
    EXPECT_GE(seen, 1);
    EXPECT_EQ(previous, stream.result.get().itemsScanned);
}

TEST(StorageScannerEntry, AbandoningTheStreamDoesNotStopTheScan) {
    ScanFixture f;
    f.tree.makeFolder("a/b/c");
    StorageScanner::Stream stream = f.scanner().scanStream(requestFor({f.root}, 0));
    // Dropping the progress side is not a cancellation; the walk goes on to the end and commits
    // its rows.
    stream.progress.reset();
    EXPECT_FALSE(stream.result.get().cancelled);
    EXPECT_TRUE(f.row("a/b/c"));
}

TEST(StorageScannerEntry, CancellingTheTaskStopsTheWalk) {
    ScanFixture f;
    f.tree.makeFolder("a/b/c");
    f.tree.makeFolder("d/e");
    // The walk's clock holds it at its first folder until the test has cancelled.
    auto ticks = std::make_shared<std::atomic<int>>(0);
    auto underway = std::make_shared<std::atomic<bool>>(false);
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    ScanClocks clocks;
    clocks.monotonic = [=] {
        // At the third reading the clock tells the test that the walk is under way and then blocks
        // the walking thread until the test lets it go on.
        if (++*ticks == 3) { // start of the walk, start of the root, first folder
            underway->store(true);
            underway->notify_all();
            cancelled->wait(false);
        }
        // Each reading is one second later than the last, so time keeps moving forward for the
        // walk.
        return std::chrono::steady_clock::time_point(std::chrono::seconds(*ticks));
    };
    StorageScanner::Stream stream =
        f.scanner(platform::SystemCalls::real(), clocks).scanStream(requestFor({f.root}, 0));
    // Returns at once if the flag is already set, so it does not matter which thread gets here
    // first. The cancel must come before the release: released earlier, the walk could finish and
    // commit before it was told to stop.
    underway->wait(false);
    stream.result.cancel();
    cancelled->store(true);
    cancelled->notify_all();

    const ScanSummary summary = stream.result.get();
    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(f.rowsIn("items"), 0);
    EXPECT_EQ(f.rowsIn("staging"), 0);
}

TEST(StorageScannerEntry, StreamFailsWithTheWalksError) {
    ScanFixture f;
    f.tree.makeFolder("boom");
    // Makes the database refuse the staging row of "boom", which gives a failure in the middle of
    // the walk. A temporary trigger works only for the connection that created it, so the scan has
    // to write through this same one.
    f.db().execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON staging WHEN NEW.path LIKE "
                   "'%boom%' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    StorageScanner::Stream stream = f.scanner().scanStream(requestFor({f.root}, 0));
    EXPECT_THROW(stream.result.get(), DatabaseError);
    // A report made before the failure may still wait to be taken; after it the stream ends.
    int reports = 0;
    // The loop ends only because a failed scan also finishes the stream; otherwise it would wait
    // forever.
    while (stream.progress->next()) {
        ++reports;
    }
    EXPECT_LE(reports, 1);
}

TEST(StorageScannerEntry, ConcurrentScansWalkOneAfterAnother) {
    ScanFixture f;
    for (int i = 0; i < 20; ++i) {
        f.tree.makeFolder("d" + std::to_string(i) + "/e");
    }
    const StorageScanner scanner = f.scanner();
    // Sized in advance, so each thread writes to its own element and none of them moves.
    std::vector<ScanSummary> summaries(4);
    {
        // The threads are joined when this block closes, so all summaries are complete before they
        // are read below.
        std::vector<std::jthread> threads;
        for (ScanSummary& summary : summaries) {
            threads.emplace_back([&] { summary = scanner.scanSync(requestFor({f.root}, 0)); });
        }
    }
    for (const ScanSummary& summary : summaries) {
        // 20 folders with one subfolder each, plus the root: 20 * 2 + 1 = 41. Walks that mixed
        // their rows in the shared staging table would give other counts.
        EXPECT_EQ(summary.rowsIndexed, 41);
    }
    EXPECT_EQ(f.rowsIn("items"), 41);
    EXPECT_EQ(f.rowsIn("staging"), 0);
}

TEST(ProgressStream, KeepsOnlyTheNewestValueAndDrainsAfterFinishing) {
    ProgressStream stream;
    for (int i = 1; i <= 3; ++i) {
        ScanProgress progress;
        progress.itemsScanned = i;
        stream.yield(progress);
    }
    // Finishing does not discard the value still waiting: 3 can be taken once, and after that each
    // call reports the end without blocking.
    stream.finish();
    stream.yield(ScanProgress{}); // ignored after the end
    const std::optional<ScanProgress> value = stream.next();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->itemsScanned, 3);
    EXPECT_FALSE(stream.next());
    EXPECT_FALSE(stream.next());
}

} // namespace
} // namespace orvane

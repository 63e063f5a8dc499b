/*
 * Runs the archive job on real folders in the fixture's home and compares the job state, the disk,
 * the audit entries and the last outcome message. Two plain tests pin the wording functions first,
 * without a model. The job tests make folders, open the model, call archive and then finish, so
 * whatever is read between those two calls belongs to a job still running. The tests with blockers
 * add a real process that holds a file open, and move the fixture's clock by hand to get through
 * the waits.
 */
#include "ArchiveModelSupport.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Jobs/ArchiveJobText.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneStorage/Archive/ArchiveWork.hpp"

#include <csignal>

namespace orvane::testing {
namespace {

using ArchiveJobText::ArchivedItem;

// The text is the whole suffix with its leading space and brackets, so a message can append it
// directly and reads well when there is no gain to tell.
struct SmallerCase {
    std::int64_t before;
    std::int64_t after;
    const char* text;
};

TEST(ArchiveJobText, SmallerRoundsHalfAwayFromZeroAndSaysNothingWithoutAGain) {
    // From 1000 to 996 is a gain of 0.4%, which rounds to 0 and is left out; 1000 to 995 is 0.5%
    // and rounds up to 1%. Growth, as in 1000 to 1200, is not reported, and neither is a start
    // size of zero or less, for which no percentage makes sense.
    const SmallerCase cases[] = {
        {100, 100, ""},
        {0, 0, ""},
        {1000, 996, ""},
        {1000, 995, " (1% smaller)"},
        {1000, 250, " (75% smaller)"},
        {1000, 1200, ""},
        {-5, 0, ""},
    };
    for (const auto& sample : cases) {
        EXPECT_EQ(ArchiveJobText::smaller(sample.before, sample.after), sample.text)
            << sample.before << " → " << sample.after;
    }
}

TEST(ArchiveJobText, FinalMessageCoversEachOutcome) {
    // The two items differ in the last field alone, which tells whether the original was removed.
    // That flag decides whether the closing sentence about the removal may appear.
    const ArchivedItem docs{"Docs", "Docs.zrk", 1000, 250, true};
    const ArchivedItem kept{"Docs", "Docs.zrk", 1000, 250, false};
    struct Case {
        std::vector<ArchivedItem> results;
        bool stopped;
        std::size_t details;
        std::string message;
    };
    // Expected just for the single item whose original is gone. The kept item must not claim a
    // removal, and the summary of two items leaves the sentence out as well.
    const std::string removed = " Every file was checked against the archive, then the original "
                                "was removed. Open the archive to extract it.";
    // Two items are summed before the percentage is taken: 2000 bytes into 500 is 75%. The detail
    // count adds a sentence when something was archived; with no results the message stays the
    // same whether 0 or 12 details follow.
    const Case cases[] = {
        {{docs},
         false,
         0,
         "Archived “Docs” into Docs.zrk: 1.00 KB packed into 250 B (75% smaller)." + removed},
        {{kept},
         false,
         1,
         "Archived “Docs” into Docs.zrk: 1.00 KB packed into 250 B (75% smaller). 1 could not be "
         "archived (details below)."},
        {{docs, kept},
         true,
         12,
         "Archived 2 items: 2.00 KB packed into 500 B (75% smaller). Stopped before the rest; "
         "those are as they were. 12 could not be archived (details below)."},
        {{}, true, 0, "Stopped. Nothing was archived and nothing was removed."},
        {{}, false, 12, "Nothing was archived; everything is as it was."},
    };
    for (const auto& sample : cases) {
        EXPECT_EQ(ArchiveJobText::finalMessage(sample.results, sample.stopped, sample.details),
                  sample.message);
    }
}

// Adds nothing to the shared fixture; GoogleTest takes the suite name from the class, so this
// gives these tests a name of their own.
class ArchiveJob : public ArchiveModelTest {};

TEST_F(ArchiveJob, ArchivesAFolderOnceEvenWhenNamedTwiceAndAuditsBeforeRemoving) {
    const auto docs = makeDocs();
    openedModel();
    int progressReports = 0;
    // Counts notifications that arrive while the job works and has left the scanning phase. The
    // phase is optional, so it is tested before it is read.
    QObject::connect(&jobs(), &JobsModel::archiveJobDidChange, [&] {
        if (job().working && job().phase && *job().phase != ZrkArchive::Phase::scanning) {
            ++progressReports;
        }
    });
    // The same path twice must become one item; otherwise the second pass would look for a folder
    // the first had already removed.
    jobs().archive({docs, docs});
    EXPECT_TRUE(job().working);
    EXPECT_EQ(job().count, 1);
    EXPECT_EQ(job().busy, std::set<std::string>{docs});
    // The started entry is on record before any work has run.
    ASSERT_EQ(audit("archive").size(), 1u);
    EXPECT_EQ(audit("archive")[0].outcome, AuditOutcome::started);
    EXPECT_EQ(audit("archive")[0].detail, "1 item into .zrk archives");
    finish();

    EXPECT_FALSE(job().working);
    EXPECT_FALSE(std::filesystem::exists(docs));
    EXPECT_TRUE(std::filesystem::exists(docs + ".zrk"));
    EXPECT_EQ(job().lastArchive, docs + ".zrk");
    // An assertion that ends the test here, because the next lines dereference the optional
    // message.
    ASSERT_TRUE(job().message.has_value());
    // The start and the end are compared separately, since the sizes between them depend on how
    // well the files pack.
    EXPECT_TRUE(job().message->starts_with("Archived “Docs” into Docs.zrk: ")) << *job().message;
    EXPECT_TRUE(job().message->ends_with("Open the archive to extract it.")) << *job().message;
    EXPECT_EQ(model().outcomes().lastActionMessage(), job().message);
    EXPECT_TRUE(job().details.empty());
    EXPECT_TRUE(job().busy.empty());
    EXPECT_FALSE(job().stop);
    EXPECT_GT(progressReports, 0);
    // The helper returns the oldest entry first, so index 0 is still the started entry and index 1
    // is the result. The started entry counts items, while the result names the folder as its
    // target.
    const auto entries = audit("archive");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].outcome, AuditOutcome::succeeded);
    EXPECT_EQ(entries[1].target, docs);
    EXPECT_TRUE(entries[1].detail.starts_with(docs + ".zrk, ")) << entries[1].detail;
    EXPECT_TRUE(entries[1].detail.ends_with(", original removed: true")) << entries[1].detail;
}

// A folder an interrupted archive left hidden beside the item, no note of that run kept: the
// job puts it back as it begins there and tells it below its message, which stays a success.
TEST_F(ArchiveJob, AFolderAnInterruptedArchiveLeftHiddenBesideTheItemIsBackAndTold) {
    const auto docs = makeDocs();
    const auto photos = makeDocs("Photos");
    // The hidden name carries the original one: “.Photos.zrk-aside-0A1B2C3D” has to come back as
    // “Photos”. The request below names just Docs, so Photos returns because it lies in the same
    // parent folder.
    const auto hidden = (home() / ".Photos.zrk-aside-0A1B2C3D").string();
    std::filesystem::rename(photos, hidden);
    openedModel();
    jobs().archive({docs});
    finish();

    EXPECT_TRUE(std::filesystem::exists(docs + ".zrk"));
    // A nested file is checked, so an empty folder of the right name would not pass.
    EXPECT_TRUE(std::filesystem::exists(photos + "/inner/b.txt"));
    EXPECT_FALSE(std::filesystem::exists(hidden));
    // Comparing the whole list also shows that no other detail was added.
    EXPECT_EQ(job().details, std::vector<std::string>{ZrkArchive::restoredSentence(photos)});
    EXPECT_EQ(job().outcome, OutcomeKind::done);
    ASSERT_TRUE(job().message.has_value());
    EXPECT_TRUE(job().message->starts_with("Archived “Docs” into Docs.zrk: ")) << *job().message;
}

TEST_F(ArchiveJob, RequestsThatStartNoJobAnswerWithASentence) {
    const auto docs = makeDocs();
    const auto other = makeDocs("Other");
    openedModel();
    jobs().archive({});
    EXPECT_EQ(job().message, "Nothing to archive.");
    EXPECT_EQ(model().outcomes().lastActionMessage(), "Nothing to archive.");

    // The folder exists, so its refusal cannot come from a missing path. The second path in the
    // request does not exist, which gives two different refusals in one call.
    const std::string outside = (fixture.folder.path() / "outside").string();
    std::filesystem::create_directories(outside);
    jobs().archive({outside, (home() / "missing").string()});
    // When nothing can start, the first refusal becomes the message and the next one goes to the
    // details. The rows stay unmarked and nothing is audited, because no job began.
    ASSERT_TRUE(job().message.has_value());
    EXPECT_TRUE(job().message->starts_with("outside: ")) << *job().message;
    ASSERT_EQ(job().details.size(), 1u);
    EXPECT_TRUE(job().details[0].starts_with("missing: ")) << job().details[0];
    EXPECT_FALSE(model().removals().rowProblems().contains(outside));
    EXPECT_TRUE(audit("archive").empty());

    jobs().archive({docs});
    ASSERT_TRUE(job().working);
    jobs().archive({docs}); // already part of the running job
    EXPECT_EQ(job().message, "Nothing to archive.");
    // Unlike docs, other would be new work, so the answer is to wait. The request is dropped and
    // not queued: the count stays 1, and other is still there after the job has finished.
    jobs().archive({other, outside});
    EXPECT_EQ(job().message, "Archiving has to wait: the previous archive is still being written.");
    EXPECT_EQ(job().count, 1);
    EXPECT_FALSE(model().removals().rowProblems().contains(outside));
    finish();
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_FALSE(std::filesystem::exists(docs));
}

TEST_F(ArchiveJob, RefusesWhenTheStartedEntryCannotBeWritten) {
    const auto docs = makeDocs();
    openedModel();
    // Without its table the audit log cannot take the started entry. That entry has to be written
    // before any file is touched, so the job must give up with the folder intact and no archive
    // beside it.
    model().db()->executeScript("DROP TABLE audit;");
    jobs().archive({docs});
    finish();
    EXPECT_FALSE(job().working);
    EXPECT_EQ(job().message,
              "Archiving did not start: the action log cannot be written, so nothing was changed.");
    EXPECT_EQ(model().outcomes().lastActionMessage(), job().message);
    EXPECT_TRUE(std::filesystem::exists(docs + "/a.txt"));
    EXPECT_FALSE(std::filesystem::exists(docs + ".zrk"));
}

TEST_F(ArchiveJob, MixedRequestsLeadWithRefusalsAndAStopSkipsTheRest) {
    const auto first = makeDocs("First");
    const auto second = makeDocs("Second");
    const std::string outside = (fixture.folder.path() / "outside").string();
    std::filesystem::create_directories(outside);
    openedModel();
    // With two items that can start, the refused one no longer leads the message. It marks its own
    // row and becomes a detail, and the count covers the two accepted items.
    jobs().archive({outside, first, second});
    EXPECT_TRUE(model().removals().rowProblems().at(outside).starts_with("Not archived: "));
    EXPECT_EQ(job().count, 2);
    // Asked before finish, so the stop is already set when the work reaches its first item.
    jobs().stopArchiving();
    EXPECT_TRUE(job().stopping);
    finish();
    // The token is read before each item, so neither began.
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_TRUE(std::filesystem::exists(second));
    // Items that never began must also leave the busy set, or their rows would look occupied after
    // the job.
    EXPECT_TRUE(job().busy.empty());
    EXPECT_FALSE(job().stopping);
    EXPECT_EQ(job().message, "Stopped. Nothing was archived and nothing was removed.");
    ASSERT_EQ(job().details.size(), 1u);
    EXPECT_TRUE(job().details[0].starts_with("outside: "));
    jobs().stopArchiving(); // no job: nothing happens
    EXPECT_FALSE(job().stopping);
}

TEST_F(ArchiveJob, AHeldFileRecordsItsHolderAndAQuitArchivesTheItemAgain) {
    const auto docs = makeDocs();
    // The constructor waits until the process is seen holding the file, so the job below meets a
    // holder that is already in place.
    FileHolder holder(bin(), docs + "/a.txt");
    openedModel();
    jobs().archive({docs});
    finish();
    EXPECT_TRUE(std::filesystem::exists(docs + "/a.txt"));
    ASSERT_TRUE(job().blockers.contains(docs));
    // A copy, because the entry is gone once the quit has worked, and its text is needed for the
    // audit check below.
    const auto holders = job().blockers.at(docs);
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].pids, std::vector<pid_t>{holder.pid()});
    EXPECT_EQ(job().blockerIdentities.at(docs).at(holder.pid()).pid, holder.pid());
    EXPECT_TRUE(model().removals().rowProblems().at(docs).starts_with("Not archived: "));
    EXPECT_EQ(job().message, "Nothing was archived; everything is as it was.");
    EXPECT_EQ(audit("archive").back().outcome, AuditOutcome::failed);

    // SIGTERM may end sleep before the first check or during the first pause.
    jobs().quitBlockers(docs, false);
    const auto started = audit("quit-for-archive");
    ASSERT_GE(started.size(), 1u);
    EXPECT_EQ(started[0].outcome, AuditOutcome::started);
    EXPECT_EQ(started[0].detail, holders[0].text + " [" + std::to_string(holder.pid()) + "]");

    // The process must have ended before the clock moves, or the next check could still find it
    // running.
    ASSERT_TRUE(holder.ended()); // SIGTERM ends sleep
    fixture.clock.advance(0.2);
    // The test does not call archive again: once the holder is gone the item is resubmitted on its
    // own, and finish carries that second job to its end.
    finish();
    EXPECT_FALSE(job().quitting.contains(docs));
    EXPECT_FALSE(job().blockers.contains(docs));
    EXPECT_FALSE(model().removals().rowProblems().contains(docs));
    EXPECT_EQ(audit("quit-for-archive").back().outcome, AuditOutcome::succeeded);
    EXPECT_FALSE(std::filesystem::exists(docs));
    EXPECT_TRUE(std::filesystem::exists(docs + ".zrk"));
}

TEST_F(ArchiveJob, AHolderThatIgnoresTheRequestNeedsForceAndThenGoes) {
    const auto docs = makeDocs();
    // Ignoring SIGTERM keeps the process alive through the polite request, which is the way to
    // reach the state where force is needed.
    FileHolder holder(bin(), docs + "/a.txt", true);
    openedModel();
    jobs().archive({docs});
    finish();
    ASSERT_TRUE(job().blockers.contains(docs));
    const auto name = job().blockers.at(docs)[0].name;

    jobs().quitBlockers(docs, false);
    EXPECT_EQ(model().removals().rowProblems().at(docs),
              "Not archived yet: waiting for " + name + " to quit…");
    jobs().quitBlockers(docs, true); // one wait per item: ignored
    EXPECT_TRUE(audit("force-quit-for-archive").empty());
    // The pauses are 0.2 s each: 49 of them end at 9.8 s, so 9.9 s is still inside the wait.
    // Another 0.2 s makes 10.1 s, past the 50th pause at 10.0 s, and the wait gives up.
    fixture.clock.advance(9.9); // 49 pauses: still waiting
    EXPECT_TRUE(job().quitting.contains(docs));
    fixture.clock.advance(0.2);
    EXPECT_FALSE(job().quitting.contains(docs));
    EXPECT_TRUE(holder.running());
    EXPECT_EQ(model().removals().rowProblems().at(docs),
              "Not archived: " + name +
                  " did not quit. Force quit stops it without asking; unsaved work in it is lost.");
    // Giving up keeps the item marked for force and the holder on record, so the forced request
    // below can be made without archiving first.
    EXPECT_TRUE(job().forceNeeded.contains(docs));
    EXPECT_EQ(audit("quit-for-archive").back().detail, "still running: " + name);

    jobs().quitBlockers(docs, true);
    EXPECT_EQ(audit("force-quit-for-archive").size(), 1u);
    ASSERT_TRUE(holder.ended()); // SIGKILL cannot be ignored
    fixture.clock.advance(0.2);
    finish();
    EXPECT_FALSE(job().forceNeeded.contains(docs));
    EXPECT_TRUE(std::filesystem::exists(docs + ".zrk"));
}

TEST_F(ArchiveJob, QuitReachesOnlyTheRecordedIdentityAndNeverProtectedHolders) {
    const auto docs = makeDocs();
    FileHolder holder(bin(), docs + "/a.txt");
    openedModel();
    jobs().archive({docs});
    finish();
    ASSERT_TRUE(job().blockers.contains(docs));

    // Only protected holders: nothing is asked, written or audited.
    const auto recorded = job().blockers.at(docs);
    // Writes the flag straight into the job state, as the test's own process is not a protected
    // one. Taking the first entry is enough because docs is the one blocked item, asserted above.
    inject(jobs()).mutateArchiveJob([](ArchiveState& state) {
        for (auto& holderOfItem : state.blockers.begin()->second) {
            holderOfItem.isProtected = true;
        }
    });
    jobs().quitBlockers(docs, true);
    EXPECT_TRUE(audit("force-quit-for-archive").empty());
    EXPECT_FALSE(job().quitting.contains(docs));

    // A recorded identity whose start time no longer matches names a process that has gone,
    // even though its pid runs: it is not signalled, and the wait counts it as gone.
    inject(jobs()).mutateArchiveJob([&](ArchiveState& state) {
        // Puts the unprotected holders back first, so that the changed start time is the sole
        // reason left for not signalling.
        state.blockers[docs] = recorded;
        state.blockerIdentities[docs][holder.pid()].startTime += 1;
    });
    jobs().quitBlockers(docs, true);
    finish();
    // Force was asked for, so a signal sent by pid alone would have killed this process.
    EXPECT_TRUE(holder.running());
    // The result of a forced request is read under the plain quit action here; this test made no
    // unforced request that could have left the entry.
    EXPECT_EQ(audit("quit-for-archive").back().outcome, AuditOutcome::succeeded);
    // Resubmitted; the process still holds the file, so the item is blocked again.
    EXPECT_TRUE(std::filesystem::exists(docs + "/a.txt"));
    EXPECT_TRUE(job().blockers.contains(docs));
}

} // namespace
} // namespace orvane::testing

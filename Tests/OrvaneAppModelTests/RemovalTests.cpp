/*
 * Drives removals through the real executor and checks every place a result shows up: the outcome
 * messages, the removal model's row sets, the action gate and the quarantine's journal. The
 * PathRemoval tests start from an opened model and three files; a test makes its requests, calls
 * finish() so that the work runs to its end, and then reads the state. Two of them hold the
 * storage work pool first, so that later requests pile up behind the running one until release().
 * The unit file test builds its own fixture with a recording service manager, because it has to
 * see which stops are asked for.
 */
#include "OrvaneApp/Model/Cleanup/CleanupRemovalsInjection.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupStateInjection.hpp"
#include "OrvaneApp/Model/Cleanup/RemovalText.hpp"
#include "OrvaneApp/Model/Shell/ActionGate.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "RemovalModelSupport.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace orvane::testing {
namespace {

// The shared start is a folder with one file in it, a lone file and a cache file, all written
// before the model opens. Tests that remove by path use the two under Downloads; the cache file is
// moved only through a proposal, so the two kinds of request never touch the same file.
class PathRemoval : public RemovalModelTest {
protected:
    void SetUp() override {
        writeFile("Downloads/old/a.bin", mebibyte);
        writeFile("Downloads/b.bin", mebibyte);
        writeFile(".cache/tool/c.bin", mebibyte);
        openedModel();
    }
};

TEST_F(PathRemoval, MovesWhatExistsCountsOnlyMovedItemsAndFreesTheRows) {
    // Plants an old problem on the row of b.bin, so that the check before finish() can tell that a
    // new request clears it at once.
    inject(model().removals())
        .mutateRowProblems([this](std::map<std::string, std::string>& problems) {
            problems[inHome("Downloads/b.bin")] = "old";
        });
    // Two of the three paths exist: vanished.bin was never written, so the count expected at the
    // end is 2.
    const std::vector<std::string> chosen{inHome("Downloads/old"), inHome("Downloads/b.bin"),
                                          inHome("Downloads/vanished.bin")};
    model().removals().removePaths(chosen, "Old downloads");
    EXPECT_TRUE(model().actionGate().working());
    EXPECT_EQ(model().actionGate().activity(),
              "Moving \u201cOld downloads\u201d to the quarantine");
    EXPECT_FALSE(model().removals().rowProblems().contains(inHome("Downloads/b.bin")));
    // Until the work is done all the chosen paths are marked, the missing one included; finish()
    // must empty this set again.
    EXPECT_EQ(model().removals().removingPaths(),
              std::set<std::string>(chosen.begin(), chosen.end()));
    finish();

    // The bytes are summed from the journal's rows instead of the sizes written in SetUp, so the
    // sentence has to agree with what the quarantine recorded.
    const auto moved = quarantined();
    ASSERT_EQ(moved.size(), 2u);
    std::int64_t bytes = 0;
    for (const auto& item : moved) {
        bytes += item.allocatedSize;
    }
    // The vanished path is neither counted nor reported.
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::disk),
              RemovalText::pathsMoved("Old downloads", 2, bytes));
    EXPECT_TRUE(model().outcomes().detailsOf(ActionArea::disk).empty());
    EXPECT_EQ(model().removals().removedPaths(),
              (std::set<std::string>{inHome("Downloads/old"), inHome("Downloads/b.bin")}));
    EXPECT_TRUE(model().removals().removingPaths().empty());
    EXPECT_FALSE(model().actionGate().working());
    EXPECT_FALSE(model().actionGate().activity());
    EXPECT_FALSE(existsInHome("Downloads/old/a.bin"));
    // The lookup goes by ancestor: Downloads/old is in the removed set, so a path below it counts
    // as removed even though x/y/z was never created.
    EXPECT_TRUE(model().removals().isRemoved(inHome("Downloads/old/x/y/z")));
    for (const ActionArea other :
         {ActionArea::cleanup, ActionArea::quarantine, ActionArea::apps, ActionArea::activity,
          ActionArea::battery, ActionArea::general}) {
        EXPECT_FALSE(model().outcomes().lastActions().of(other))
            << "a path removal is told on its own area's screens only";
    }
}

TEST_F(PathRemoval, ARefusedPathIsReportedOnItsRowAndNotCounted) {
    // The folder has to exist, or it would drop out silently like the vanished path above and no
    // refusal would be told.
    std::filesystem::create_directories(home() / "Documents");
    model().removals().removePaths({inHome("Documents")}, "Documents");
    finish();
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::disk),
              RemovalText::pathsMoved("Documents", 0, std::nullopt));
    ASSERT_EQ(model().outcomes().detailsOf(ActionArea::disk).size(), 1u);
    // A detail line reads "Refused <path>: <reason>". Cutting the prefix off leaves the reason
    // alone, which is exactly what the row must show.
    const std::string prefix = "Refused " + inHome("Documents") + ": ";
    EXPECT_TRUE(model().outcomes().detailsOf(ActionArea::disk)[0].starts_with(prefix));
    EXPECT_EQ(model().removals().rowProblems().at(inHome("Documents")),
              model().outcomes().detailsOf(ActionArea::disk)[0].substr(prefix.size()));
    EXPECT_TRUE(model().removals().removedPaths().empty());
    EXPECT_TRUE(existsInHome("Documents"));
}

TEST_F(PathRemoval, NothingHappensWithoutPathsOrWithoutTheQuarantine) {
    const int& changes = countStorageChanges();
    model().removals().removePaths({}, "Nothing");
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(model().actionGate().finish()) << "both queues are empty";
    EXPECT_FALSE(model().actionGate().working());

    // The second model is never opened, so it has no quarantine to move into. The path it gets is
    // a real file of the first fixture, so the request is dropped for the lack of storage and not
    // for an empty list.
    AppModelFixture closed;
    closed.model().removals().removePaths({inHome("Downloads/b.bin")}, "Closed");
    EXPECT_FALSE(closed.model().actionGate().working());
    EXPECT_TRUE(closed.model().removals().removingPaths().empty());
    EXPECT_TRUE(existsInHome("Downloads/b.bin"));
}

// While one action runs, path requests wait in order and start before waiting proposals;
// each ends in its own sentence.
TEST_F(PathRemoval, WaitingRequestsRunOneAfterAnotherPathsFirst) {
    // With the pool held, the first removal stays unfinished until release(), so both later
    // requests really have to wait.
    model().setStorageWorkPool(&held.pool);
    auto& seen = recordResults();
    model().removals().removePaths({inHome("Downloads/b.bin")}, "First");
    // The proposal is asked for before the path request "Second". If "Second" still ends first,
    // only the rule that paths go first can explain it.
    model().removals().removeNow(proposalFor(".cache/tool/c.bin", "p1"), true);
    EXPECT_TRUE(model().removals().isQueuedForRemoval(std::string("p1"), std::nullopt));
    model().removals().removePaths({inHome("Downloads/old")}, "Second");

    // Only "Second" counts here: "First" is already running, and the proposal waits in a queue of
    // its own.
    EXPECT_EQ(model().removals().pathRemovalQueue().size(), 1u);
    EXPECT_TRUE(model().removals().isQueuedForRemoval(std::nullopt, inHome("Downloads/old")));
    EXPECT_FALSE(model().removals().isQueuedForRemoval(std::nullopt, std::nullopt));
    EXPECT_TRUE(model().removals().removingPaths().contains(inHome("Downloads/old")));
    EXPECT_FALSE(model().outcomes().messageOf(ActionArea::disk))
        << "a waiting request shows no message";

    // Asking the gate while it is busy answers false and tells the wait sentence on the asking
    // area. That sentence is also the first one recorded in seen.
    EXPECT_FALSE(model().actionGate().notBusy("Restoring", ActionArea::quarantine));
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::quarantine),
              RemovalText::hasToWait("Restoring"));
    EXPECT_EQ(model().outcomes().lastActionMessage(), RemovalText::hasToWait("Restoring"));

    held.release();
    finish();
    // The recorded order is seen[0] the wait sentence, seen[1] "First", seen[2] "Second", and the
    // proposal's result after them. An index below 4 is only valid because of this assertion.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_TRUE(seen[1].starts_with("First: 1 item moved")) << seen[1];
    EXPECT_TRUE(seen[2].starts_with("Second: 1 item moved")) << seen[2];
    EXPECT_EQ(model().removals().removedPaths(),
              (std::set<std::string>{inHome("Downloads/b.bin"), inHome("Downloads/old"),
                                     inHome(".cache/tool/c.bin")}));
    EXPECT_EQ(quarantined().size(), 3u);
    EXPECT_TRUE(model().removals().removing().empty());
    EXPECT_FALSE(model().actionGate().working());
}

// The confirmation dates from the press, not from the moment the queue reaches it: past the
// limit the running request is refused by the executor, a waiting one is not started and asks
// to be confirmed again, and one pressed within the limit moves.
TEST_F(PathRemoval, EveryRequestKeepsThePressTimeAsItsConfirmation) {
    model().setStorageWorkPool(&held.pool);
    auto& seen = recordResults();
    model().removals().removePaths({inHome("Downloads/b.bin")}, "First");
    model().removals().removePaths({inHome("Downloads/old")}, "Stale");
    // With the limit called M, "First" and "Stale" are pressed at 0 and the proposal at M - 1. The
    // clock then stands at M + 1 on release, so the first two are M + 1 old and expired, while the
    // proposal is only 2 old.
    fixture.clock.advance(UserAuthorization::maximumAge - 1);
    model().removals().removeNow(proposalFor(".cache/tool/c.bin", "p1"), true);
    fixture.clock.advance(2);

    held.release();
    finish();
    EXPECT_TRUE(existsInHome("Downloads/b.bin"));
    // This request had already started, so its refusal comes from the executor and lands on the
    // row, unlike the waiting one, which is told by a sentence.
    EXPECT_TRUE(model().removals().rowProblems().contains(inHome("Downloads/b.bin")));
    EXPECT_TRUE(std::find(seen.begin(), seen.end(), RemovalText::confirmationExpired("Stale")) !=
                seen.end());
    EXPECT_TRUE(existsInHome("Downloads/old/a.bin"));
    // A request that expires in the queue must also give up its marks, or its row would look busy
    // for good.
    EXPECT_FALSE(model().removals().removingPaths().contains(inHome("Downloads/old")));
    EXPECT_FALSE(existsInHome(".cache/tool/c.bin")) << "pressed within the limit";
    EXPECT_EQ(quarantined().size(), 1u);
    EXPECT_FALSE(model().actionGate().working());
}

// Removes a plain unit file and a link to one in a single request, and follows both through the
// service manager, the file system and the audit log.
TEST(PathRemovalUnits, OnlyUnitFilesThatWillMoveAreStoppedAndEachStopIsAudited) {
    AppModelFixture fixture;
    const auto home = fixture.folder.path() / "home";
    const auto units = home / ".config" / "systemd" / "user";
    std::filesystem::create_directories(units);
    fixture.folder.writeFile("home/.config/systemd/user/sync.service", 10);
    fixture.folder.writeFile("home/.config/systemd/user/target.service", 10);
    std::filesystem::create_symlink(units / "target.service", units / "linked.service");

    // Declared before the services and the model, because the lambda below holds a reference to it
    // and must not outlive it.
    std::vector<std::vector<std::string>> calls;
    AppModelServices services = fixture.services();
    // Records the arguments and answers status 0 in place of the real service manager, so no unit
    // of the machine running the tests is touched.
    services.host.serviceManager = [&calls](const std::vector<std::string>& arguments) {
        calls.push_back(arguments);
        return std::optional<std::int32_t>(0);
    };
    AppModel model(std::move(services), fixture.clock);
    model.startStorage();
    // The storage has to be up before the request, since a model without it drops path removals.
    finishBackgroundWork();

    model.removals().removePaths(
        {(units / "sync.service").string(), (units / "linked.service").string()}, "Sync");
    finishBackgroundWork();
    // Comparing the whole list also proves that linked.service, which stays in place, got no stop.
    EXPECT_EQ(calls, (std::vector<std::vector<std::string>>{{"--user", "stop", "sync.service"}}));
    EXPECT_FALSE(std::filesystem::exists(units / "sync.service"));
    EXPECT_TRUE(std::filesystem::is_symlink(units / "linked.service"));
    // The limit of 10 is above the one entry expected, so a second stop would show up in the
    // count.
    const auto stops = model.audit()->entries(10, std::string("launch-item-stop"));
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].target, (units / "sync.service").string());
    EXPECT_EQ(stops[0].outcome, AuditOutcome::succeeded);
}

} // namespace
} // namespace orvane::testing

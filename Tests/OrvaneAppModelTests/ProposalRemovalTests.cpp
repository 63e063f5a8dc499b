/*
 * Runs cleanup removals through the model and checks what is left on disk and in its state: the
 * selection, the marks for gone proposals, the row problems and the told outcomes. The fixture
 * class puts four files under .cache/tool and opens the model, so removals work on real files. A
 * test usually seeds state through inject(), starts a removal, reads what holds while it runs,
 * calls finish() and then reads the result. The activity text is read before finish(), the
 * quarantine and the outcomes after it. The last test needs a model without a quarantine and
 * therefore uses a plain AppModelFixture.
 */
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovalsInjection.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupStateInjection.hpp"
#include "OrvaneApp/Model/Cleanup/RemovalText.hpp"
#include "OrvaneApp/Model/Jobs/JobsStateInjection.hpp"
#include "OrvaneApp/Model/Shell/ActionGateInjection.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "RemovalModelSupport.hpp"

#include <gtest/gtest.h>

namespace orvane::testing {
namespace {

class ProposalRemoval : public RemovalModelTest {
protected:
    void SetUp() override {
        for (const char* name : {"a", "b", "c", "d"}) {
            writeFile(std::string(".cache/tool/") + name + ".bin", mebibyte);
        }
        openedModel();
    }

    // A set of three separate files standing for one proposal.
    CleanupProposal fileSet() const {
        // The set's own path is the whole folder, but its members are only a, b and c. d.bin lies
        // in the same folder outside the set, so a test can tell moving the members from moving
        // the folder.
        CleanupProposal set = proposalFor(".cache/tool", "set");
        set.title = "Three files";
        std::vector<FileMember> members;
        for (const char* name : {"a", "b", "c"}) {
            const auto file = proposalFor(std::string(".cache/tool/") + name + ".bin", name);
            members.push_back(FileMember{file.path, file.size.allocated, Date(),
                                         file.identity.key.dev, file.identity.key.inode});
        }
        set.members = members;
        return set;
    }
    void publish(std::vector<CleanupProposal> proposals) {
        inject(model().cleanup()).setProposals(std::move(proposals));
    }
};

TEST_F(ProposalRemoval, RecommendedTicksReplaceTheSelection) {
    // Only a qualifies: the container is selectable but contains other proposals, b is marked as
    // removed below, and c is not auto-selectable.
    auto recommended = proposalFor(".cache/tool/a.bin", "a");
    recommended.autoSelectable = true;
    auto container = proposalFor(".cache/tool", "tool");
    container.autoSelectable = true;
    container.containsOtherProposals = true;
    auto gone = proposalFor(".cache/tool/b.bin", "b");
    gone.autoSelectable = true;
    publish({recommended, container, gone, proposalFor(".cache/tool/c.bin", "c")});
    // The old selection holds one listed but not recommended id and one that is listed nowhere.
    // Neither may survive, as the ticks replace the selection instead of adding to it.
    inject(model().cleanup()).setSelected({"c", "stale-id"});
    inject(model().removals()).setRemovedPaths({gone.path});
    model().cleanup().selectRecommended();
    EXPECT_EQ(model().cleanup().selected(), std::set<std::string>{"a"});
    ASSERT_EQ(model().cleanup().selectedProposals().size(), 1u);
    EXPECT_EQ(model().cleanup().selectedProposals()[0].id, "a");

    inject(model().cleanup()).setSelected({"nowhere"});
    EXPECT_TRUE(model().cleanup().selectedProposals().empty())
        << "ids no longer listed are ignored";
}

TEST_F(ProposalRemoval, AFileSetIsOneTargetPerMemberAndGoneOnlyAsAWhole) {
    const CleanupProposal set = fileSet();
    // The callback fills this vector by reference, so it has to outlive finish() and may be read
    // only after it.
    std::vector<DryRunEntry> entries;
    model().removals().dryRun(
        std::vector<CleanupProposal>{set},
        [&entries](std::vector<DryRunEntry> made) { entries = std::move(made); });
    finish();
    ASSERT_EQ(entries.size(), 3u);
    for (std::size_t number = 0; number < 3; ++number) {
        // A target id is the proposal's id and the member's position from zero, here set#0, set#1
        // and set#2 in member order.
        EXPECT_EQ(entries[number].targetID, "set#" + std::to_string(number));
        EXPECT_EQ(entries[number].path, (*set.members)[number].path);
    }
    EXPECT_TRUE(existsInHome(".cache/tool/a.bin")) << "a dry run changes nothing";

    publish({set});
    inject(model().cleanup()).setIndividuallyConfirmed({"set"});
    model().removals().quarantineReviewed({set});
    // One proposal is named by its title even though three files move; two proposals would be
    // counted instead.
    EXPECT_EQ(model().actionGate().activity(), "Moving \u201cThree files\u201d to the quarantine");
    finish();
    EXPECT_EQ(quarantined().size(), 3u);
    // The set is remembered by id. Whatever lies below a removed path counts as gone, so recording
    // the set's folder would also hide d.bin, which was never moved.
    EXPECT_EQ(model().removals().removedIDs(), std::set<std::string>{"set"});
    EXPECT_TRUE(model().removals().removedPaths().empty())
        << "members do not enter the removed paths";
    EXPECT_TRUE(model().removals().isGone(set));
    EXPECT_TRUE(model().cleanup().visibleProposals().empty());
    EXPECT_TRUE(existsInHome(".cache/tool/d.bin"));
}

TEST_F(ProposalRemoval, OnlyWhatTheExecutorMovedCountsAndProblemsLandOnRows) {
    auto moves = proposalFor(".cache/tool/a.bin", "a");
    auto vanishes = proposalFor(".cache/tool/b.bin", "b");
    // The file is deleted after its proposal was made, so the request names a path that no longer
    // exists and this one item has to fail while the other moves.
    std::filesystem::remove(vanishes.path);
    inject(model().cleanup()).setIndividuallyConfirmed({"a", "b"});
    model().removals().quarantineReviewed({moves, vanishes});
    EXPECT_EQ(model().actionGate().activity(), "Moving 2 items to the quarantine");
    finish();
    // A file that was already missing is not recorded as removed. Its proposal therefore does not
    // count as gone, and its row can still show the problem.
    EXPECT_EQ(model().removals().removedPaths(), std::set<std::string>{moves.path});
    EXPECT_TRUE(model().removals().rowProblems().contains(vanishes.path));
    ASSERT_EQ(model().outcomes().detailsOf(ActionArea::cleanup).size(), 1u);
    EXPECT_NE(model().outcomes().detailsOf(ActionArea::cleanup)[0].find(vanishes.path),
              std::string::npos);
    EXPECT_FALSE(model().removals().isGone(vanishes));
    // The failed row has to be released as well, or it would stay marked as being removed.
    EXPECT_TRUE(model().removals().removing().empty());
}

TEST_F(ProposalRemoval, ACompressedItemIsGoneThoughItStaysOnDisk) {
    const auto compressed = proposalFor(".cache/tool/a.bin", "a");
    const auto other = proposalFor(".cache/tool/b.bin", "b");
    // Compression is another source for isGone, beside the removed paths and ids. No removal runs
    // here, so only the job's state can make the difference.
    inject(model().jobs()).mutateCompressionJob([&](CompressState& state) {
        state.compressedPaths = {compressed.path};
    });
    EXPECT_TRUE(model().removals().isGone(compressed));
    EXPECT_FALSE(model().removals().isGone(other));
    EXPECT_TRUE(existsInHome(".cache/tool/a.bin"));
}

TEST_F(ProposalRemoval, TheReviewSheetIsRefusedWhileBusyAndGoneProposalsAreDropped) {
    auto first = proposalFor(".cache/tool/a.bin", "a");
    // The gate is held by hand, so the call has to be refused: the waiting sentence replaces the
    // earlier message and no row is marked.
    inject(model().actionGate()).setWorking(true);
    model().outcomes().tell(ActionArea::cleanup, "earlier");
    model().removals().quarantineReviewed({first});
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::cleanup),
              RemovalText::hasToWait("Cleaning up"));
    EXPECT_TRUE(model().removals().removing().empty());

    inject(model().actionGate()).setWorking(false);
    // The folder is recorded, not the file. The proposal lies below .cache and is dropped for that
    // reason, which leaves the request empty.
    inject(model().removals()).setRemovedPaths({inHome(".cache")});
    // Told again because the refusal above replaced it. It must still stand after the call, since
    // a request left with nothing tells no outcome.
    model().outcomes().tell(ActionArea::cleanup, "earlier");
    model().removals().quarantineReviewed({first});
    EXPECT_FALSE(model().actionGate().working()) << "everything was gone: no action starts";
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::cleanup), "earlier");
}

TEST_F(ProposalRemoval, QueuedProposalsMoveAsOneBatchAfterTheRunningAction) {
    auto a = proposalFor(".cache/tool/a.bin", "a");
    auto b = proposalFor(".cache/tool/b.bin", "b");
    inject(model().actionGate()).setWorking(true);
    // Unlike quarantineReviewed, removeNow waits in a queue while another action runs. Three
    // presses for two proposals leave two entries.
    model().removals().removeNow(a, true);
    model().removals().removeNow(a, true);
    model().removals().removeNow(b, true);
    ASSERT_EQ(model().removals().removalQueue().size(), 2u)
        << "a second press of the same row is ignored";
    EXPECT_EQ(model().removals().queuedConfirmed(), (std::set<std::string>{"a", "b"}));

    // This is the gate's own finish(), which ends the running action and starts the queue at once.
    // The fixture's finish() below then waits for the move itself.
    EXPECT_TRUE(model().actionGate().finish());
    EXPECT_EQ(model().actionGate().activity(), "Moving 2 items to the quarantine");
    EXPECT_TRUE(model().removals().removalQueue().empty());
    finish();
    const auto moved = quarantined();
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].batchID, moved[1].batchID) << "one batch under one confirmation";
    EXPECT_TRUE(model().removals().queuedConfirmed().empty());
    EXPECT_TRUE(model().removals().removing().empty());
}

// A Disk category sheet and Clean up queue proposals while an action runs: each screen's
// proposals move in a batch of their own, and each outcome is told where it was asked.
TEST_F(ProposalRemoval, QueuedProposalsOfTwoScreensMoveAndAreToldApart) {
    const auto a = proposalFor(".cache/tool/a.bin", "a");
    const auto b = proposalFor(".cache/tool/b.bin", "b");
    const auto c = proposalFor(".cache/tool/c.bin", "c");
    // The running action belongs to a third screen, so no outcome may turn up there at the end.
    inject(model().actionGate()).setWorking(true, ActionArea::quarantine);
    model().removals().removeNow(a, true, ActionArea::disk);
    model().removals().removeNow(b, true, ActionArea::cleanup);
    model().removals().removeNow(c, true, ActionArea::disk);

    // The queue a, b, c splits by screen into a and c for Disk and b for Clean up. Disk asked
    // first, so its two proposals start together and one entry remains.
    EXPECT_TRUE(model().actionGate().finish());
    EXPECT_EQ(model().actionGate().askedIn(), ActionArea::disk) << "the oldest request first";
    EXPECT_EQ(model().removals().removalQueue().size(), 1u) << "Clean up's waits for its batch";
    finish();

    const auto moved = quarantined();
    ASSERT_EQ(moved.size(), 3u);
    // Batches are looked up by original path, so the check does not depend on the order in which
    // the items are listed.
    std::map<std::string, std::string> batchOf;
    for (const auto& item : moved) {
        batchOf[item.originalPath] = item.batchID;
    }
    EXPECT_EQ(batchOf[a.path], batchOf[c.path]);
    EXPECT_NE(batchOf[a.path], batchOf[b.path]);
    const LastAction* onDisk = model().outcomes().of(ActionArea::disk);
    const LastAction* onCleanup = model().outcomes().of(ActionArea::cleanup);
    ASSERT_TRUE(onDisk);
    ASSERT_TRUE(onCleanup);
    EXPECT_NE(onDisk->message, onCleanup->message) << onDisk->message;
    EXPECT_EQ(onDisk->kind, OutcomeKind::done);
    EXPECT_EQ(onCleanup->kind, OutcomeKind::done);
    EXPECT_FALSE(model().outcomes().of(ActionArea::quarantine));
    EXPECT_TRUE(model().removals().removing().empty());
}

// The only item of a removal that failed is not done, however many lines say why; one of two
// is not everything.
TEST_F(ProposalRemoval, AFailedOnlyItemIsNotDoneAndOneOfTwoIsNotEverything) {
    auto gone = proposalFor(".cache/tool/a.bin", "a");
    const auto kept = proposalFor(".cache/tool/b.bin", "b");
    std::filesystem::remove(gone.path);
    model().removals().quarantineReviewed({gone});
    finish();
    const LastAction* told = model().outcomes().of(ActionArea::cleanup);
    ASSERT_TRUE(told);
    EXPECT_FALSE(told->details.empty());
    EXPECT_EQ(told->kind, OutcomeKind::notDone) << told->message;

    // The file is written again only to make a fresh proposal, then deleted once more. The request
    // thus holds one item that fails and one that moves, which is partly done.
    writeFile(".cache/tool/a.bin", mebibyte);
    gone = proposalFor(".cache/tool/a.bin", "a2");
    std::filesystem::remove(gone.path);
    model().removals().quarantineReviewed({gone, kept});
    finish();
    told = model().outcomes().of(ActionArea::cleanup);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->kind, OutcomeKind::partlyDone) << told->message;
}

// The proposal is filled in by hand with a path that need not exist, since the removal has to stop
// before it touches any file. The row and the gate must both be free afterwards, or later actions
// would have to wait for one that never began.
TEST(ProposalRemovalClosed, WithoutTheQuarantineNothingMovesAndTheRowsAreFreed) {
    AppModelFixture fixture;
    CleanupProposal proposal;
    proposal.id = "a";
    proposal.path = "/nowhere/a";
    fixture.model().removals().removeNow(proposal, true);
    EXPECT_EQ(fixture.model().outcomes().messageOf(ActionArea::cleanup),
              "Cleanup is unavailable: the quarantine could not be opened.");
    EXPECT_TRUE(fixture.model().removals().removing().empty());
    EXPECT_FALSE(fixture.model().actionGate().working());
}

} // namespace
} // namespace orvane::testing

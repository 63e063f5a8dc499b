/*
 * Checks the state behind the Clean up screen without running a real scan: its values at the
 * start, the notification each change sends, and how ticks follow the list. Proposals and other
 * fields are put in place through the injection helpers, then the public methods act on them. The
 * cases of the notification test share one model and run in order, so later results build on
 * earlier ones.
 */
#include "OrvaneApp/Model/Cleanup/CleanupRemovalsInjection.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupStateInjection.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupTools.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "Support/AppModelFixture.hpp"
#include "Support/StorageNotifications.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace orvane {
namespace {

// The path follows from the ID, so two proposals with different IDs never share a path. The flag
// decides whether selectRecommended ticks the proposal.
CleanupProposal listed(const std::string& id, bool recommended) {
    CleanupProposal proposal;
    proposal.id = id;
    proposal.path = "/home/u/.cache/" + id;
    proposal.autoSelectable = recommended;
    return proposal;
}

TEST(CleanupArea, StartsWithNoListBuilt) {
    testing::AppModelFixture fixture;
    const auto& cleanup = fixture.model().cleanup();
    // The distant past stands for a list that was never built, so its age needs no separate empty
    // case.
    EXPECT_EQ(cleanup.proposalsBuiltAt(), AppModel::distantPast);
    EXPECT_FALSE(fixture.model().cleanupTools().runningNative().has_value());
    EXPECT_TRUE(cleanup.proposals().empty());
    EXPECT_FALSE(cleanup.lastCleanupDecider().has_value());
    EXPECT_EQ(cleanup.cleanupTab(), 0);
}

// A screen that still follows the storage side as a whole sees every change of the area.
TEST(CleanupArea, EachChangeAlsoNotifiesTheStorageSide) {
    testing::AppModelFixture fixture;
    auto& model = fixture.model();
    auto& cleanup = model.cleanup();
    auto& removals = model.removals();
    // The order counts: selectRecommended can tick something only because the proposals were set
    // in the case before it.
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"proposals",
         [&] {
             inject(cleanup).setProposals({listed("a", true), listed("b", false)});
         }},
        {"selectRecommended", [&] { cleanup.selectRecommended(); }},
        {"decidingModel", [&] { inject(cleanup).setDecidingModel("kestrin-1"); }},
        {"modelJudged", [&] { inject(cleanup).setModelJudged(2); }},
        {"modelNotice", [&] { inject(cleanup).setModelNotice("The rules decide."); }},
        {"showTab", [&] { cleanup.showTab(2); }},
        {"refreshFullyNext", [&] { cleanup.refreshFullyNext(); }},
        {"blockersChecked", [&] { removals.blockersChecked("b", true); }},
        {"changeRowProblems",
         [&] {
             removals.changeRowProblems({{"/a", "It is in use."}});
         }},
        {"markRemoving", [&] { removals.markRemoving("/a"); }},
        {"removedPaths", [&] { inject(removals).setRemovedPaths({"/b"}); }},
    };
    for (const auto& given : cases) {
        // A new counter for each case starts at zero, so the expected 1 means that this change
        // notified exactly once, neither silently nor twice.
        testing::StorageNotifications storage(model);
        given.change();
        EXPECT_EQ(storage.count(), 1) << given.name;
    }
    // Only a was recommended, so b stays unticked although it is in the list.
    EXPECT_EQ(cleanup.selected(), std::set<std::string>{"a"});
    EXPECT_EQ(cleanup.cleanupTab(), 2);
    EXPECT_TRUE(cleanup.forceNextProposalRefresh());
    EXPECT_EQ(removals.unblocked(), std::set<std::string>{"b"});
    EXPECT_EQ(removals.rowProblems(), (RowProblemsByPath{{"/a", "It is in use."}}));
    EXPECT_EQ(removals.removingPaths(), std::set<std::string>{"/a"});
    // Only /b was marked as removed; a path below a removed folder counts as removed too.
    EXPECT_TRUE(removals.isRemoved("/b/c"));
}

TEST(CleanupArea, ForgettingTicksAndClearingTheListLeaveNoTickBehind) {
    testing::AppModelFixture fixture;
    auto& cleanup = fixture.model().cleanup();
    inject(cleanup).setProposals({listed("a", true), listed("b", true), listed("c", false)});
    // Set directly so that a is both ticked and confirmed, b only ticked and c only confirmed.
    // Forgetting a must then take it out of both sets and leave the other two alone.
    inject(cleanup).setSelected({"a", "b"});
    inject(cleanup).setIndividuallyConfirmed({"a", "c"});

    cleanup.forgetTicks({"a"});
    EXPECT_EQ(cleanup.selected(), std::set<std::string>{"b"});
    EXPECT_EQ(cleanup.individuallyConfirmed(), std::set<std::string>{"c"});
    ASSERT_EQ(cleanup.selectedProposals().size(), 1u);
    EXPECT_EQ(cleanup.selectedProposals()[0].id, "b");

    // Clearing the list has to drop the ticks as well, otherwise b would stay selected with no
    // proposal behind it.
    cleanup.clearList();
    EXPECT_TRUE(cleanup.proposals().empty());
    EXPECT_TRUE(cleanup.selected().empty());
    EXPECT_TRUE(cleanup.selectedProposals().empty());
}

} // namespace
} // namespace orvane

// Who decides the Clean up list, and when the list is rebuilt, in virtual time over a real
// storage side.

#include "OrvaneApp/Model/Apps/AppsModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Cleanup/EngineChoice.hpp"
#include "StorageModelSupport.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace orvane::testing {
namespace {

// One row of the fallback table. The reason is empty exactly when the chosen engine is the one
// that works.
struct EngineCase {
    const char* name;
    DeciderFacts facts;
    AIEngine effective;
    std::optional<std::string> reason;
};

// Defaults describe a cloud limit that is not used up, counted by month, so only the rows about
// spending have to name them.
DeciderFacts facts(AIEngine chosen, bool ready, bool mayDecide, bool key,
                   std::optional<std::string> cloudModel, bool within = true,
                   CloudLimitPeriod period = CloudLimitPeriod::month) {
    // Filled by position, so the order has to match the fields of DeciderFacts; two swapped flags
    // would still compile. The 500000 is the token limit that the messages print as 500,000.
    return {chosen, ready, mayDecide, key, std::move(cloudModel), within, 500000, period};
}

class EngineChoiceTable : public ::testing::TestWithParam<EngineCase> {};

// A cloud choice falls back to the local model if that is ready and may decide, and otherwise to
// the rules; a local choice falls straight back to the rules. CloudMonthSpent has a ready local
// model and gets it, while CloudDaySpent has none and gets the rules.
TEST_P(EngineChoiceTable, FallsBackAndSaysWhy) {
    const EngineCase& row = GetParam();
    EXPECT_EQ(EngineChoice::effective(row.facts), row.effective);
    EXPECT_EQ(EngineChoice::fallbackReason(row.facts), row.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineChoiceTable,
    ::testing::Values(
        EngineCase{"RulesChosen", facts(AIEngine::rules, true, true, true, "m"), AIEngine::rules,
                   std::nullopt},
        EngineCase{"LocalNotInstalled", facts(AIEngine::local, false, true, false, std::nullopt),
                   AIEngine::rules,
                   "The local model is not installed, so the built-in rules work instead."},
        EngineCase{"LocalTooOld", facts(AIEngine::local, true, false, false, std::nullopt),
                   AIEngine::rules,
                   "The installed model cannot make cleanup decisions, so the built-in rules "
                   "work instead."},
        EngineCase{"LocalUsable", facts(AIEngine::local, true, true, false, std::nullopt),
                   AIEngine::local, std::nullopt},
        EngineCase{"CloudNoKeyLocalUsable", facts(AIEngine::cloud, true, true, false, "m"),
                   AIEngine::local,
                   "No API key is saved for your cloud provider, so the local model works "
                   "instead."},
        EngineCase{"CloudNoModel", facts(AIEngine::cloud, false, true, true, ""), AIEngine::rules,
                   "No model is set for your cloud provider, so the built-in rules work "
                   "instead."},
        EngineCase{"CloudNoClient", facts(AIEngine::cloud, false, true, true, std::nullopt),
                   AIEngine::rules,
                   "No model is set for your cloud provider, so the built-in rules work "
                   "instead."},
        EngineCase{"CloudMonthSpent", facts(AIEngine::cloud, true, true, true, "m", false),
                   AIEngine::local,
                   "Your cloud limit of 500,000 tokens is used up for this month, so the local "
                   "model works instead."},
        EngineCase{"CloudDaySpent",
                   facts(AIEngine::cloud, false, true, true, "m", false, CloudLimitPeriod::day),
                   AIEngine::rules,
                   "Your cloud limit of 500,000 tokens is used up for today, so the built-in "
                   "rules work instead."},
        EngineCase{"CloudUsable", facts(AIEngine::cloud, false, false, true, "m"), AIEngine::cloud,
                   std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Counts how often the list is built by watching proposalsLoading go from false to true. A
// notification that arrives during a build finds wasBuilding_ set and adds nothing.
class CleanupList : public StorageModelTest {
protected:
    // Opens the storage side with its graph built, and counts the builds from then on.
    void openWithGraph() {
        openedModel();
        model().apps().loadGraph(false);
        finish();
        // The later tests rely on the graph: without it a refresh would be queued behind a graph
        // load instead of building at once.
        ASSERT_TRUE(model().apps().graph() != nullptr);
        followStorage([this] {
            if (model().cleanup().proposalsLoading() && !wasBuilding_) {
                ++builds;
            }
            wasBuilding_ = model().cleanup().proposalsLoading();
        });
    }

    int builds = 0;

private:
    bool wasBuilding_ = false;
};

// Both folders hold a file of the same size, so size cannot be what keeps the application's own
// folder out of the list.
TEST_F(CleanupList, KestrinsOwnDataFolderIsNeverOffered) {
    // The data folder where the desktop keeps it, among the other applications' data.
    fixture.paths = AppPaths{home() / ".local/share/Kestrin"};
    writeFile(".local/share/Kestrin/big.bin", 3 * mebibyte);
    writeFile(".local/share/Leftover/big.bin", 3 * mebibyte);
    openWithGraph();
    // The scan has to come first, because the candidates are taken from what it found. A minimum
    // of 0 indexes files of every size.
    storage().scanner->scan(ScanRequest{.kind = ScanKind::custom,
                                        .roots = {inHome(".local/share")},
                                        .minIndexedFileSize = 0},
                            {});
    const auto own = inHome(".local/share/Kestrin");
    const auto listed = [&own](const std::vector<CleanupProposal>& proposals) {
        return std::any_of(
            proposals.begin(), proposals.end(),
            [&own](const CleanupProposal& proposal) { return proposal.path == own; });
    };
    // Guards the final expectation: if the rules did not offer the folder here, its absence from
    // the model's list would prove nothing.
    ASSERT_TRUE(
        listed(storage().service->cleanupCandidates(1000, &*model().apps().graph(), true, {})))
        << "the rules alone would offer it";
    model().cleanup().refreshProposals(true);
    finish();
    EXPECT_FALSE(listed(model().cleanup().proposals()));
}

TEST_F(CleanupList, ARefreshWithoutTheGraphQueuesAndLoadsItOnce) {
    openedModel();
    int loads = 0;
    bool wasLoading = false;
    // Counts the starts of a load, not the notifications: a signal adds one only when loading is
    // true and was false before.
    QObject::connect(&model().apps(), &AppsModel::graphLoadingDidChange, [&] {
        if (model().apps().graphLoading() && !wasLoading) {
            ++loads;
        }
        wasLoading = model().apps().graphLoading();
    });
    // The held pool keeps work waiting until it is released, so both refreshes arrive while the
    // graph is still missing. They have to share one load, and the list waits as queued rather
    // than loading.
    model().setStorageWorkPool(&held.pool);
    model().cleanup().refreshProposals(false);
    model().cleanup().refreshProposals(true);
    EXPECT_TRUE(model().cleanup().proposalsRefreshQueued());
    EXPECT_FALSE(model().cleanup().proposalsLoading());
    held.release();
    finish();
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(model().apps().graph() != nullptr);
}

TEST_F(CleanupList, AFreshListIsRebuiltOnceWhenItsWindowEnds) {
    openWithGraph();
    model().cleanup().refreshProposals(false);
    finish();
    EXPECT_EQ(builds, 1) << "a list never built is stale";

    // With the first build at 0 s, the request at 10 s schedules a rebuild and the one at 20 s
    // adds no second one. The clock then stands at 179 s, still one build, and the next second
    // brings the rebuild.
    fixture.clock.advance(10);
    model().cleanup().refreshProposals(false);
    EXPECT_TRUE(model().cleanup().proposalsRefreshScheduled());
    fixture.clock.advance(10);
    model().cleanup().refreshProposals(false);
    fixture.clock.advance(159);
    finish();
    EXPECT_EQ(builds, 1);

    fixture.clock.advance(1);
    finish();
    EXPECT_EQ(builds, 2) << "one deferred build at 180 s after the last build started";
    EXPECT_FALSE(model().cleanup().proposalsRefreshScheduled());
    // Another 600 s without a request builds nothing, so the deferred rebuild does not schedule
    // itself again.
    fixture.clock.advance(600);
    finish();
    EXPECT_EQ(builds, 2);
}

// The first request starts a build that the held pool keeps open. The second queues a forced
// rebuild, and the third, which is not forced, must not weaken it. Three requests therefore give
// two builds, not three.
TEST_F(CleanupList, AForcedRefreshDuringABuildBuildsAgainAtOnce) {
    openWithGraph();
    model().setStorageWorkPool(&held.pool);
    model().cleanup().refreshProposals(true);
    model().cleanup().refreshProposals(true);
    model().cleanup().refreshProposals(false);
    EXPECT_TRUE(model().cleanup().proposalsRefreshQueued());
    EXPECT_TRUE(model().cleanup().forceNextProposalRefresh());
    held.release();
    finish();
    EXPECT_EQ(builds, 2);
    // All four flags have to be down afterwards; one left standing would start a further build or
    // hold one back.
    EXPECT_FALSE(model().cleanup().proposalsLoading());
    EXPECT_FALSE(model().cleanup().proposalsRefreshQueued());
    EXPECT_FALSE(model().cleanup().forceNextProposalRefresh());
    EXPECT_FALSE(model().cleanup().proposalsRefreshScheduled());
}

// Pairs a chosen engine with the notice expected when the rules end up deciding.
struct NoticeCase {
    const char* name;
    AIEngine chosen;
    const char* notice;
};

// CleanupList already derives from the test base class, so the parameter comes from
// WithParamInterface; TestWithParam would bring in that base a second time.
class CleanupListNotice : public CleanupList, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(CleanupListNotice, TheRulesSaySoWhoeverWasChosen) {
    openWithGraph();
    // The lambda needs no capture, because GetParam is a static function.
    model().mutateSettings(
        [](AppSettings& settings) { settings.decisionsEngine = GetParam().chosen; });
    model().cleanup().refreshProposals(true);
    finish();
    // The choice changes only the notice: in each case no model is named, no candidates are kept
    // and the decider is recorded as the rules.
    EXPECT_EQ(model().cleanup().modelNotice(), std::optional<std::string>(GetParam().notice));
    EXPECT_FALSE(model().cleanup().decidingModel().has_value());
    EXPECT_TRUE(model().cleanup().modelCandidates().empty());
    EXPECT_EQ(model().cleanup().lastCleanupDecider(), std::optional<std::string>("rules"));
}

INSTANTIATE_TEST_SUITE_P(
    Chosen, CleanupListNotice,
    ::testing::Values(
        NoticeCase{"Rules", AIEngine::rules,
                   "You chose the built-in rules for cleanup decisions. They make cautious "
                   "suggestions, and only for well-known junk. An AI can be chosen under "
                   "Settings › AI."},
        NoticeCase{"LocalWithoutModel", AIEngine::local,
                   "This build has no AI model assigned; the built-in rules decide."},
        NoticeCase{"CloudWithoutKey", AIEngine::cloud,
                   "No API key is saved for your cloud provider, so the built-in rules work "
                   "instead. You can change this under Settings › AI."}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a saved key the cloud choice falls back to the rules, so neither switch changes who
// really decides, and the list stays as it is.
TEST_F(CleanupList, ADeciderChangeThatKeepsTheRulesRebuildsNothing) {
    openWithGraph();
    model().cleanup().refreshProposals(true);
    finish();
    for (const AIEngine chosen : {AIEngine::cloud, AIEngine::rules}) {
        model().mutateSettings(
            [chosen](AppSettings& settings) { settings.decisionsEngine = chosen; });
        model().settingsChanged();
        // The steps add up to 6 s, far below the 180 s after which a list is rebuilt, so a second
        // build could come only from the settings change.
        fixture.clock.advance(0.5);
    }
    fixture.clock.advance(5);
    finish();
    EXPECT_EQ(builds, 1);
}

} // namespace
} // namespace orvane::testing

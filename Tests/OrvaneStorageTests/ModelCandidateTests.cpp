#include "OrvaneStorage/Verdicts/CleanupScore.hpp"
#include "OrvaneStorage/Verdicts/ModelCandidate.hpp"
#include "ProjectTestSupport.hpp"
#include "Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

const std::string npmNote = "Reinstall needed: npm install (or yarn, pnpm) brings it back from "
                            "the project's lock file; needs the network and a few minutes.";
const std::string adminGuard = "Needs your administrator password to remove: offered for your "
                               "decision, never pre-selected.";
const std::string sharedGuard = "Shared by more than one app, so it is never pre-selected.";

ModelVerdict verdict(ModelDecision action, RiskLevel risk, Confidence confidence,
                     DataCategory category = DataCategory::cache,
                     std::string consequence = "Some settings are reset.") {
    return ModelVerdict{category,         risk,        action,   confidence,
                        "It is a cache.", consequence, "model-7"};
}

const ModelVerdict approving = verdict(ModelDecision::remove, RiskLevel::low, Confidence::high);

class ModelCandidateTest : public ::testing::Test {
protected:
    testing::TemporaryFolder folder;
    // Whole seconds, so that file dates written and read back stay exact.
    Date now{std::floor(Date::now().secondsSince1970)};
    ProjectActivity activity{folder.string()};

    ModelCandidate candidate(const std::string& relative, std::int64_t bytes = 1'073'741'824,
                             int days = 100) const {
        ModelCandidate result;
        result.proposal.id = "0123456789ab-42";
        result.proposal.path = folder / relative;
        result.proposal.title = "Caches";
        result.proposal.classification.title = "Caches";
        result.proposal.classification.ruleID = "mac.user-caches";
        result.proposal.classification.category = DataCategory::unknown;
        result.proposal.classification.risk = RiskLevel::high;
        result.proposal.fileCount = 12;
        result.proposal.risks = {"A risk."};
        result.evidence.path = "~/" + relative;
        result.evidence.kind = "dir";
        result.evidence.sizeBytes = bytes;
        result.evidence.modifiedDays = days;
        return result;
    }

    CleanupProposal apply(const ModelCandidate& judged, const std::optional<ModelVerdict>& v) {
        return judged.applying(v, activity, now);
    }
};

TEST_F(ModelCandidateTest, WithoutAVerdictOnlyTheGuardAndConfirmationChange) {
    auto judged = candidate("cache/app");
    judged.guardReason = sharedGuard;
    judged.proposal.autoSelectable = true;
    judged.proposal.guardReason = "older";
    judged.proposal.modelOffers = true;
    const auto result = apply(judged, std::nullopt);

    auto expected = judged.proposal;
    expected.guardReason = sharedGuard;
    expected.autoSelectable = false;
    expected.requiresIndividualConfirmation = true;
    EXPECT_EQ(result, expected);
}

TEST_F(ModelCandidateTest, AnApprovingVerdictWithAHighScorePreselects) {
    const auto judged = candidate("cache/app");
    const auto result = apply(judged, approving);

    EXPECT_EQ(result.score, 60);
    EXPECT_EQ(
        result.scoreNote,
        CleanupScore(approving, 1'073'741'824, 100).explanation(1'073'741'824, 100, approving));
    EXPECT_TRUE(result.autoSelectable);
    EXPECT_EQ(result.modelOffers, false);
    EXPECT_FALSE(result.requiresIndividualConfirmation);
    EXPECT_EQ(result.guardReason, std::nullopt);
    EXPECT_EQ(result.modelVersion, "model-7");
    EXPECT_EQ(result.modelReason, "It is a cache.");
    EXPECT_EQ(result.modelConsequence, "Some settings are reset.");
    EXPECT_EQ(result.classification.category, DataCategory::cache);
    EXPECT_EQ(result.classification.risk, RiskLevel::low);
    EXPECT_EQ(result.classification.confidence, Confidence::high);
    EXPECT_EQ(result.title, "Cache");
    EXPECT_EQ(result.classification.title, "Cache");
    EXPECT_EQ(result.risks, judged.proposal.risks);
    EXPECT_EQ(result.fileCount, 12);
}

TEST_F(ModelCandidateTest, ALowScoreOrAGuardOnlyOffers) {
    const auto small = apply(candidate("cache/app", 100'000), approving);
    EXPECT_EQ(small.score, 0);
    EXPECT_FALSE(small.autoSelectable);
    EXPECT_EQ(small.modelOffers, true);
    EXPECT_TRUE(small.requiresIndividualConfirmation);

    auto guarded = candidate("cache/app", 52'428'800'000, 1000);
    guarded.guardReason = sharedGuard;
    const auto held = apply(guarded, approving);
    EXPECT_GE(*held.score, CleanupScore::recommendAt);
    EXPECT_FALSE(held.autoSelectable);
    EXPECT_EQ(held.modelOffers, true);
    EXPECT_EQ(held.guardReason, sharedGuard);

    const auto kept = apply(candidate("cache/app"),
                            verdict(ModelDecision::keep, RiskLevel::safe, Confidence::high));
    EXPECT_FALSE(kept.autoSelectable);
    EXPECT_EQ(kept.modelOffers, false);
    EXPECT_TRUE(kept.requiresIndividualConfirmation);
}

TEST_F(ModelCandidateTest, NothingLostLiftsAGuardThatOnlyHoldsBackTicking) {
    const auto lossless = verdict(ModelDecision::offer, RiskLevel::safe, Confidence::medium,
                                  DataCategory::cache, "Nothing: it is rebuilt.");
    auto judged = candidate("cache/app", 100'000);
    judged.guardReason = adminGuard;
    const auto lifted = apply(judged, lossless);
    EXPECT_TRUE(lifted.autoSelectable);
    EXPECT_EQ(lifted.guardReason, std::nullopt);
    EXPECT_TRUE(lifted.scoreNote->ends_with(" · nothing is lost by removing it"));
    EXPECT_EQ(lifted.modelOffers, false);
    EXPECT_FALSE(lifted.requiresIndividualConfirmation);

    judged.guardReason = sharedGuard;
    const auto held = apply(judged, lossless);
    EXPECT_FALSE(held.autoSelectable);
    EXPECT_EQ(held.guardReason, sharedGuard);
    EXPECT_EQ(held.modelOffers, true);

    auto ownData = lossless;
    ownData.category = DataCategory::media;
    EXPECT_FALSE(apply(candidate("cache/app", 100'000), ownData).autoSelectable);
}

TEST_F(ModelCandidateTest, LeftoversOfRemovedSoftware) {
    auto orphan = candidate("support/OldApp", 100'000, 3);
    orphan.proposal.isOrphanCandidate = true;
    const auto offered = apply(orphan, verdict(ModelDecision::offer, RiskLevel::high,
                                               Confidence::high, DataCategory::appState));
    EXPECT_TRUE(offered.autoSelectable);
    EXPECT_TRUE(
        offered.scoreNote->ends_with(" · left behind by software that is no longer installed"));
    EXPECT_EQ(offered.title, "Leftover of removed software");
    EXPECT_EQ(offered.classification.title, "Leftover of removed software");
    EXPECT_EQ(offered.modelOffers, false);

    const auto kept = apply(orphan, verdict(ModelDecision::keep, RiskLevel::high, Confidence::high,
                                            DataCategory::appState));
    EXPECT_FALSE(kept.autoSelectable);
    EXPECT_EQ(kept.title, "Application data");

    for (const auto& refused : {verdict(ModelDecision::remove, RiskLevel::low, Confidence::high,
                                        DataCategory::userDocument),
                                verdict(ModelDecision::remove, RiskLevel::protected_,
                                        Confidence::high, DataCategory::appState)}) {
        EXPECT_FALSE(apply(orphan, refused).autoSelectable);
    }

    // A specific rule keeps its titles; an approving verdict that already pre-selects still
    // gets the remark.
    auto specific = candidate("support/OldApp");
    specific.proposal.isOrphanCandidate = true;
    specific.proposal.classification.ruleID = "dev.old-app";
    const auto titled = apply(specific, approving);
    EXPECT_EQ(titled.title, "Caches");
    EXPECT_EQ(titled.classification.title, "Caches");
    EXPECT_TRUE(titled.autoSelectable);
    EXPECT_TRUE(
        titled.scoreNote->ends_with(" · left behind by software that is no longer installed"));
}

TEST_F(ModelCandidateTest, ARecentlyUsedProjectKeepsItsRebuildableFolder) {
    folder.makeFolder("web/node_modules");
    folder.writeFile("web/package.json", 1);
    testing::dateTree(folder.path() / "web", now, 10);

    const auto result = apply(candidate("web/node_modules", 52'428'800'000, 1000), approving);
    EXPECT_FALSE(result.autoSelectable);
    EXPECT_EQ(result.modelOffers, false);
    EXPECT_TRUE(result.requiresIndividualConfirmation);
    EXPECT_EQ(result.scoreNote,
              "the project was last worked on 10 days ago; kept until it has been left for a year");
    EXPECT_EQ(result.modelConsequence, npmNote);
}

TEST_F(ModelCandidateTest, AnOldProjectsRebuildableFolderMayBePreselected) {
    folder.makeFolder("web/node_modules");
    folder.writeFile("web/package.json", 1);
    testing::dateTree(folder.path() / "web", now, 400);

    const auto judged = candidate("web/node_modules");
    const auto result = apply(judged, approving);
    EXPECT_TRUE(result.autoSelectable);
    EXPECT_EQ(result.modelConsequence, npmNote);
    EXPECT_EQ(
        result.scoreNote,
        CleanupScore(approving, 1'073'741'824, 100).explanation(1'073'741'824, 100, approving));
    EXPECT_FALSE(result.requiresIndividualConfirmation);
}

TEST_F(ModelCandidateTest, APythonEnvironmentWithoutRequirementsIsNeverTicked) {
    folder.makeFolder("tool/.venv");
    folder.writeFile("tool/main.py", 1);
    testing::dateTree(folder.path() / "tool", now, 400);

    const auto result = apply(candidate("tool/.venv"), approving);
    EXPECT_FALSE(result.autoSelectable);
    EXPECT_TRUE(result.scoreNote->ends_with(" · never ticked for you"));
    EXPECT_EQ(result.modelOffers, true);
    EXPECT_TRUE(result.requiresIndividualConfirmation);
}

TEST_F(ModelCandidateTest, WithoutProjectDatesTheItemsOwnAgeDecides) {
    // The project holds only the rebuildable folder, which does not count as work.
    folder.makeFolder("bare/node_modules");
    testing::dateTree(folder.path() / "bare", now, 1000);

    EXPECT_TRUE(
        apply(candidate("bare/node_modules", 1'073'741'824, 400), approving).autoSelectable);
    const auto recent = apply(candidate("bare/node_modules", 1'073'741'824, 100), approving);
    EXPECT_FALSE(recent.autoSelectable);
    EXPECT_EQ(
        recent.scoreNote,
        "the project was last worked on 3 months ago; kept until it has been left for a year");
}

TEST(ModelCandidate, Ago) {
    const std::pair<int, const char*> cases[] = {
        {-3, "today or yesterday"}, {1, "today or yesterday"}, {2, "2 days ago"},
        {59, "59 days ago"},        {60, "2 months ago"},      {729, "24 months ago"},
        {730, "2 years ago"},       {3650, "10 years ago"},
    };
    for (const auto& [days, text] : cases) {
        EXPECT_EQ(ModelCandidate::ago(days), text) << days;
    }
}

} // namespace
} // namespace orvane

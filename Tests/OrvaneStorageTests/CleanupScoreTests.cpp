/*
 * Pins how a model's verdict becomes a score, how that score is put into words, and how a list of
 * proposals is reduced and ordered. A score draws on the verdict, the size in bytes and the age in
 * days, through the factors benefit, safety and staleness. ModelDecisionList::resolve() then drops
 * what lies inside an auto-selected folder, marks proposals that contain others and sorts the
 * rest. The helpers verdict(), proposal() and paths() keep the cases short enough to read as
 * tables.
 */
#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneStorage/Verdicts/CleanupScore.hpp"
#include "OrvaneStorage/Verdicts/ModelDecisionList.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// Varies just the three inputs that the safety factor depends on here; category, texts and model
// name stay fixed.
ModelVerdict verdict(ModelDecision action, RiskLevel risk, Confidence confidence) {
    return ModelVerdict{DataCategory::cache, risk, action, confidence, "", "", "m"};
}

TEST(CleanupScore, WorkedValues) {
    const CleanupScore score(verdict(ModelDecision::remove, RiskLevel::low, Confidence::high),
                             1'073'741'824, 100);
    EXPECT_EQ(score.value, 60);
    // The expected benefit fits a logarithmic scale from 1 MiB to 50,000 MiB: 1 GiB is 1024 MiB,
    // and ln 1024 / ln 50000 is about 0.6406.
    EXPECT_NEAR(score.benefit, 0.6406, 1e-4);
    EXPECT_DOUBLE_EQ(score.safety, 0.92);
    // Fits 0.3 + 0.7 * (1 - e^(-days / 160)): for 100 days the exponential is about 0.535, which
    // gives 0.6253.
    EXPECT_NEAR(score.staleness, 0.6253, 1e-4);

    EXPECT_EQ(CleanupScore(verdict(ModelDecision::remove, RiskLevel::safe, Confidence::high),
                           104'857'600, 0)
                  .value,
              42);
    // Size and age are at their upper end here, so the 8 that remains is the weight of a keep
    // decision, 0.08 of 100.
    EXPECT_EQ(CleanupScore(verdict(ModelDecision::keep, RiskLevel::safe, Confidence::high),
                           INT64_MAX, 100'000)
                  .value,
              8);
    // Protected items score 0 however large or old they are.
    EXPECT_EQ(CleanupScore(verdict(ModelDecision::remove, RiskLevel::protected_, Confidence::high),
                           INT64_MAX, 1000)
                  .value,
              0);
    // Exactly 1 MiB has a benefit of 0, and that alone brings the score to 0 despite full safety
    // and high age.
    EXPECT_EQ(CleanupScore(verdict(ModelDecision::remove, RiskLevel::safe, Confidence::high),
                           1'048'576, 1000)
                  .value,
              0);
}

TEST(CleanupScore, Factors) {
    // Sizes up to 1 MiB, negative ones included, bring no benefit. The scale starts one byte above
    // and is capped at 1 from 50,000 MiB on, so INT64_MAX does not exceed it.
    EXPECT_EQ(CleanupScore::benefitOf(-1), 0);
    EXPECT_EQ(CleanupScore::benefitOf(1'048'576), 0);
    EXPECT_GT(CleanupScore::benefitOf(1'048'577), 0);
    EXPECT_NEAR(CleanupScore::benefitOf(52'428'800'000), 1, 1e-12);
    EXPECT_EQ(CleanupScore::benefitOf(INT64_MAX), 1);

    // A fresh item keeps a floor of 0.3, so recent files still score, and a negative age, as from
    // a date in the future, is treated as 0 days.
    EXPECT_DOUBLE_EQ(CleanupScore::stalenessOf(0), 0.3);
    EXPECT_DOUBLE_EQ(CleanupScore::stalenessOf(-5), 0.3);
    EXPECT_NEAR(CleanupScore::stalenessOf(160), 0.742, 1e-3);
    EXPECT_NEAR(CleanupScore::stalenessOf(365), 0.928, 1e-3);

    // Safety is a product of one factor each for decision, risk and confidence, so a single weak
    // judgement lowers the whole.
    EXPECT_DOUBLE_EQ(
        CleanupScore::safetyOf(verdict(ModelDecision::offer, RiskLevel::medium, Confidence::low)),
        0.62 * 0.7 * 0.6);
    EXPECT_DOUBLE_EQ(
        CleanupScore::safetyOf(verdict(ModelDecision::keep, RiskLevel::high, Confidence::medium)),
        0.08 * 0.45 * 0.85);
}

TEST(CleanupScore, Explanation) {
    // A default score is enough, because the wording checked here follows from the arguments of
    // explanation().
    const CleanupScore score;
    const auto size = Format::bytes(std::int64_t{1'073'741'824});
    const auto sure = verdict(ModelDecision::remove, RiskLevel::low, Confidence::high);
    EXPECT_EQ(score.explanation(1'073'741'824, 100, sure),
              "frees " + size + " · untouched for 3 months · the model is sure, risk low");

    // Both sides of each change in wording. Days are spelled out up to 59; from 60 on they are
    // divided by 30 and rounded down, so 89 days are still 2 months and 90 are 3.
    const std::pair<int, const char*> ages[] = {
        {-5, "changed in the last day"}, {1, "changed in the last day"},
        {2, "untouched for 2 days"},     {59, "untouched for 59 days"},
        {60, "untouched for 2 months"},  {89, "untouched for 2 months"},
        {90, "untouched for 3 months"},
    };
    for (const auto& [days, phrase] : ages) {
        EXPECT_EQ(score.explanation(0, days, sure),
                  std::string("frees 0 B · ") + phrase + " · the model is sure, risk low");
    }
    EXPECT_EQ(score.explanation(-10, 0, sure),
              "frees 0 B · changed in the last day · the model is sure, risk low");

    // A keep decision replaces the whole phrase, leaving out confidence and risk; the other
    // decisions name both.
    const std::pair<ModelVerdict, const char*> phrases[] = {
        {verdict(ModelDecision::keep, RiskLevel::safe, Confidence::high),
         "the model would keep it"},
        {verdict(ModelDecision::offer, RiskLevel::protected_, Confidence::medium),
         "the model is fairly sure, risk protected"},
        {verdict(ModelDecision::remove, RiskLevel::medium, Confidence::low),
         "the model is unsure, risk medium"},
    };
    for (const auto& [judged, phrase] : phrases) {
        EXPECT_EQ(score.explanation(0, 0, judged),
                  std::string("frees 0 B · changed in the last day · ") + phrase);
    }
}

TEST(CleanupScore, JSONRoundTrip) {
    const CleanupScore score(verdict(ModelDecision::remove, RiskLevel::low, Confidence::high),
                             1'073'741'824, 100);
    const auto json = JSONValue::from(score);
    EXPECT_EQ(json.decode<CleanupScore>(), score);
    auto members = *json.as<JSONValue::Object>();
    members.erase("staleness");
    EXPECT_THROW((void)JSONValue(members).decode<CleanupScore>(), JSONDecodingError);
}

// The flag containsOtherProposals starts as true so that a resolve() which forgot to set it would
// show up as a stray " +" in paths().
CleanupProposal proposal(std::string path, bool autoSelectable,
                         std::optional<bool> modelOffers = std::nullopt,
                         std::optional<std::int64_t> score = std::nullopt,
                         std::int64_t reclaimable = 0) {
    CleanupProposal result;
    result.path = std::move(path);
    result.autoSelectable = autoSelectable;
    result.modelOffers = modelOffers;
    result.score = score;
    result.size.estimatedReclaimable = reclaimable;
    result.containsOtherProposals = true; // replaced by resolve
    return result;
}

std::vector<std::string> paths(const std::vector<CleanupProposal>& proposals) {
    std::vector<std::string> result;
    for (const auto& each : proposals) {
        result.push_back(each.path + (each.containsOtherProposals ? " +" : ""));
    }
    return result;
}

TEST(ModelDecisionList, AnAutoSelectedFolderSwallowsWhatLiesInsideIt) {
    EXPECT_TRUE(ModelDecisionList::resolve({}).empty());

    // Only /h/cache/a/b lies inside the auto-selected folder. The names cache-old and cache.bak
    // merely begin with the same text, so containment has to be tested on whole path components.
    const auto resolvedAuto = ModelDecisionList::resolve({
        proposal("/h/cache-old", false),
        proposal("/h/cache/a/b", false),
        proposal("/h/cache", true),
        proposal("/h/cache.bak", false),
    });
    EXPECT_EQ(paths(resolvedAuto),
              (std::vector<std::string>{"/h/cache", "/h/cache-old", "/h/cache.bak"}));

    // An offered folder is not selected yet, so its content stays in the list and the folder is
    // marked " +". The content also comes before /h/cache-old, although '-' sorts before '/' in
    // plain byte order.
    const auto resolvedOffered = ModelDecisionList::resolve({
        proposal("/h/cache-old", false),
        proposal("/h/cache/a/b", false),
        proposal("/h/cache", false, true),
    });
    EXPECT_EQ(paths(resolvedOffered),
              (std::vector<std::string>{"/h/cache +", "/h/cache/a/b", "/h/cache-old"}));
}

TEST(ModelDecisionList, SamePathsAndTheRoot) {
    // Equal paths do not contain each other, so neither proposal is dropped or marked.
    EXPECT_EQ(paths(ModelDecisionList::resolve({proposal("/h/x", true), proposal("/h/x", true)})),
              (std::vector<std::string>{"/h/x", "/h/x"}));
    // The root already ends in a slash. A prefix made by adding another one would match nothing,
    // so this case guards the special handling.
    EXPECT_EQ(paths(ModelDecisionList::resolve(
                  {proposal("/var/tmp", false), proposal("/", true), proposal("/h/x", true)})),
              (std::vector<std::string>{"/"}));
    // An inner auto-selected proposal inside an offered one becomes the next root.
    EXPECT_EQ(
        paths(ModelDecisionList::resolve({proposal("/h", false), proposal("/h/a", true),
                                          proposal("/h/a/b", false), proposal("/h/b", false)})),
        (std::vector<std::string>{"/h/a", "/h +", "/h/b"}));
}

TEST(ModelDecisionList, AGroupOfMembersNeverStandsForItsFolder) {
    // Two age groups of one attachment folder share its path; acting on one must not swallow
    // the other, nor the files of another proposal in that folder.
    auto older = proposal("/h/chat", true);
    older.members = std::vector<FileMember>{{"/h/chat/a.jpg", 10, Date(1), 1, 1}};
    auto newer = proposal("/h/chat", false, true);
    newer.members = std::vector<FileMember>{{"/h/chat/b.jpg", 10, Date(2), 1, 2}};
    // Although the older group is auto-selected, /h/chat/cache survives, and neither group gets a
    // " +". The order is the usual one: auto-selected, offered, then the rest by path.
    EXPECT_EQ(paths(ModelDecisionList::resolve(
                  {older, proposal("/h/chat/cache", false), newer, proposal("/h/other", false)})),
              (std::vector<std::string>{"/h/chat", "/h/chat", "/h/chat/cache", "/h/other"}));
}

TEST(ModelDecisionList, TiersThenScoreThenSizeThenPath) {
    // The tier outweighs everything else: /a/kept has the highest score, 90, yet follows
    // /a/offered-low with 10. The two auto-selected entries at 50 are split by size, 20 before 10.
    // Entries without a score come after scored ones of their tier and fall back to the path.
    const auto resolved = ModelDecisionList::resolve({
        proposal("/a/kept", false, false, 90, 900),
        proposal("/a/offered-low", false, true, 10),
        proposal("/a/offered-high", false, true, 30),
        proposal("/a/auto-small", true, std::nullopt, 50, 10),
        proposal("/a/auto-large", true, std::nullopt, 50, 20),
        proposal("/a/auto-best", true, std::nullopt, 70, 1),
        proposal("/a/none-b", false),
        proposal("/a/none-a", false),
    });
    EXPECT_EQ(paths(resolved),
              (std::vector<std::string>{"/a/auto-best", "/a/auto-large", "/a/auto-small",
                                        "/a/offered-high", "/a/offered-low", "/a/kept", "/a/none-a",
                                        "/a/none-b"}));
}

} // namespace
} // namespace orvane

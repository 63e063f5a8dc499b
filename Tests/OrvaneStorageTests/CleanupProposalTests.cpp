/*
 * Pins how a cleanup proposal is written to JSON and read back, how proposals add up to totals,
 * and how a proposal's identifier is formed. sample() builds a proposal with its optional fields
 * unset and withEveryOptional() fills them on top of it, so the two cover both ends of the JSON
 * form. Whole values are compared with == after a trip through toJSON() and decode(). Checks of
 * bad input start from a valid object and spoil one key, so a failure points at that key.
 */
#include "OrvaneStorage/Planner/CleanupPlanner.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <span>

namespace orvane {
namespace {

// Leaves the optional fields unset, which the check for absent keys relies on. The half second in
// lastModified is there to be lost in the ISO 8601 form and kept in the other.
CleanupProposal sample() {
    CleanupProposal p;
    p.id = "0123456789ab-42";
    p.path = "/home/ann/.cache/editor";
    p.displayPath = "~/.cache/editor";
    p.title = "Application cache";
    p.kind = ItemKind::directory;
    p.identity = FileIdentity{.key = {2049, 42}, .isDirectory = true};
    p.size = SizeEstimate{.logical = 10,
                          .allocated = 4096,
                          .estimatedReclaimable = 4096,
                          .certainty = ReclaimCertainty::likelyLower,
                          .caveats = {"A caveat."}};
    p.fileCount = 3;
    p.classification.category = DataCategory::cache;
    p.classification.risk = RiskLevel::low;
    p.classification.ruleID = "mac.user-caches";
    p.classification.title = "Application cache";
    p.classification.evidence.push_back(Evidence{"rule", "matched", std::nullopt});
    p.inUseBy = {"Editor"};
    p.risks = {"In use: Editor is running. Quit it first."};
    p.lastModified = Date(1'700'000'000.5);
    return p;
}

// The values false and -3 matter: a writer that tested for truth instead of presence would drop
// ownerInstalled and modelOffers, and the round trip would fail.
CleanupProposal withEveryOptional() {
    CleanupProposal p = sample();
    p.ownerBundleID = "org.example.Editor";
    p.ownerName = "Editor";
    p.ownerInstalled = false;
    p.nativeCommand = NativeCommandID::npmCacheClean;
    p.members = std::vector<FileMember>{
        FileMember{.path = "/a", .size = 5, .modified = Date(12.25), .dev = 1, .inode = 7}};
    p.score = -3;
    p.scoreNote = "note";
    p.needsAdmin = true;
    p.modelVersion = "m1";
    p.modelReason = "reason";
    p.modelConsequence = "consequence";
    p.modelOffers = false;
    p.guardReason = "guard";
    p.containsOtherProposals = true;
    return p;
}

TEST(CleanupProposalJSON, RoundTripsInBothDateForms) {
    for (const CleanupProposal& p : {sample(), withEveryOptional()}) {
        for (const DateForm form : {DateForm::secondsSince1970, DateForm::iso8601}) {
            // Going through text and the parser, not just the value tree, covers escaping and
            // number formatting as well.
            const JSONValue json = JSONValue::parse(toJSON(p, form).serialized());
            CleanupProposal expected = p;
            if (form == DateForm::iso8601) {
                // ISO 8601 keeps whole seconds.
                expected.lastModified = Date(std::floor(p.lastModified.secondsSince1970));
                if (expected.members) {
                    // 12.25 loses its fraction just as 1'700'000'000.5 does above, so the dates of
                    // members must follow the chosen form too.
                    expected.members->front().modified = Date(12);
                }
            }
            EXPECT_EQ(json.decode<CleanupProposal>(), expected);
        }
    }
}

TEST(CleanupProposalJSON, AbsentOptionalsAreNoKeysAndReadBackAbsent) {
    const JSONValue json = toJSON(sample());
    for (const char* key : {"ownerBundleID", "ownerName", "ownerInstalled", "nativeCommand",
                            "members", "score", "scoreNote", "needsAdmin", "modelVersion",
                            "modelReason", "modelConsequence", "modelOffers", "guardReason"}) {
        EXPECT_EQ(json[key], nullptr) << key;
    }
    // Written although it is false here, because reading requires the key.
    ASSERT_NE(json["containsOtherProposals"], nullptr);
    EXPECT_EQ(json.decode<CleanupProposal>(), sample());

    CleanupProposal installed = sample();
    // An optional bool has three states. An absent key stands for unset, so a known false has to
    // be written out.
    for (const bool value : {true, false}) {
        installed.ownerInstalled = value;
        const JSONValue written = toJSON(installed);
        ASSERT_NE(written["ownerInstalled"], nullptr);
        EXPECT_EQ(*written["ownerInstalled"], JSONValue(value));
    }
}

// Returns a copy of the members, since json ends with this function and callers change the keys.
JSONValue::Object objectOf(const CleanupProposal& p) {
    const JSONValue json = toJSON(p);
    return *json.objectValue();
}

TEST(CleanupProposalJSON, RequiredKeysAndTypesAreChecked) {
    JSONValue::Object missing = objectOf(sample());
    missing.erase("containsOtherProposals");
    // A missing flag is an error even though the sample's value is false: the reader fills in no
    // default for it.
    EXPECT_THROW(JSONValue(missing).decode<CleanupProposal>(), JSONDecodingError);
    EXPECT_FALSE(sample().containsOtherProposals);

    // Null counts as absent for an optional field and an unknown key is passed over, so the result
    // equals the plain sample.
    JSONValue::Object nulls = objectOf(sample());
    nulls.emplace("ownerName", nullptr);
    nulls.emplace("guardReason", nullptr);
    nulls.emplace("somethingElse", 3);
    EXPECT_EQ(JSONValue(nulls).decode<CleanupProposal>(), sample());

    JSONValue::Object wrong = objectOf(sample());
    // emplace adds a key only where there is none, which holds for score in the sample. The
    // identity key below exists already, so it is overwritten by index.
    wrong.emplace("score", "high");
    EXPECT_THROW(JSONValue(wrong).decode<CleanupProposal>(), JSONDecodingError);
    JSONValue::Object badIdentity = objectOf(sample());
    badIdentity["identity"] = JSONValue("42");
    EXPECT_THROW(JSONValue(badIdentity).decode<CleanupProposal>(), JSONDecodingError);
}

TEST(CleanupProposal, DerivedValues) {
    CleanupProposal p = sample();
    EXPECT_TRUE(p.inUse());
    p.inUseBy.clear();
    EXPECT_FALSE(p.inUse());
    p.modelReason = "reason";
    p.modelOffers = true;
    // A reason and an offer are not enough; the verdict counts as the model's once modelVersion is
    // set.
    EXPECT_FALSE(p.decidedByModel());
    p.modelVersion = "m1";
    EXPECT_TRUE(p.decidedByModel());
    EXPECT_EQ(p.evidence(), p.classification.evidence);
}

// Halving the bytes for the reclaimable part keeps the two sums distinct, so a total that mixed up
// the fields would show.
CleanupProposal sized(std::int64_t bytes, ReclaimCertainty certainty, bool containsOthers) {
    CleanupProposal p = sample();
    p.size.allocated = bytes;
    p.size.estimatedReclaimable = bytes / 2;
    p.size.certainty = certainty;
    p.containsOtherProposals = containsOthers;
    return p;
}

TEST(CleanupTotals, SumsOnlyInnermostAndTakesWeakestCertainty) {
    EXPECT_EQ(CleanupPlanner::totals(std::vector<CleanupProposal>{}),
              (CleanupTotals{0, 0, 0, ReclaimCertainty::exact}));
    std::vector<CleanupProposal> list{sized(100, ReclaimCertainty::exact, true),
                                      sized(40, ReclaimCertainty::likelyLower, false),
                                      sized(10, ReclaimCertainty::exact, false)};
    // All 3 proposals are counted, but the one of 100 bytes contains others and stays out of the
    // sums: 40 + 10 = 50 allocated and 20 + 5 = 25 reclaimable. Adding it would count the same
    // bytes twice.
    EXPECT_EQ(CleanupPlanner::totals(list),
              (CleanupTotals{3, 50, 25, ReclaimCertainty::likelyLower}));
    // One unknown estimate is enough to make the certainty of the whole total unknown.
    list.push_back(sized(2, ReclaimCertainty::unknown, false));
    const CleanupTotals totals = CleanupPlanner::totals(list);
    EXPECT_EQ(totals.certainty, ReclaimCertainty::unknown);
    // Proposals held elsewhere, by pointer, add up the same.
    std::vector<const CleanupProposal*> held;
    for (const auto& each : list) {
        held.push_back(&each);
    }
    EXPECT_EQ(CleanupPlanner::totals(held), totals);
    EXPECT_EQ(CleanupPlanner::totals(std::span(held).first(0)), CleanupTotals{});
    EXPECT_EQ(JSONValue::parse(toJSON(totals).serialized()).decode<CleanupTotals>(), totals);
    const JSONValue written = toJSON(totals);
    JSONValue::Object partial = *written.objectValue();
    partial.erase("certainty");
    EXPECT_THROW(JSONValue(partial).decode<CleanupTotals>(), JSONDecodingError);
}

TEST(CleanupProposalID, TwelveDigitsOfThePathThenTheInode) {
    const std::string a = CleanupPlanner::proposalID("/home/ann/.cache/x", 17);
    const std::string b = CleanupPlanner::proposalID("/home/ann/.cache/x", 99);
    EXPECT_EQ(a.substr(0, 12), b.substr(0, 12));
    EXPECT_EQ(a.substr(12), "-17");
    EXPECT_EQ(b.substr(12), "-99");
    // The first character that is not a lowercase hex digit is the dash at index 12, so the prefix
    // has exactly twelve digits.
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), 12U);
    // SHA-256("abc") begins ba7816bf8f01.
    EXPECT_EQ(CleanupPlanner::proposalID("abc", 0), "ba7816bf8f01-0");
}

} // namespace
} // namespace orvane

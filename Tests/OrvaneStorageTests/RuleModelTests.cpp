/*
 * Checks the JSON forms of rules, packs and classifications, and the conditions under which a
 * classification allows automatic selection. Decoding is tested for the defaults it fills in and
 * for the input it refuses with JSONDecodingError, and written values are decoded again and
 * compared with the original. Risk has two forms: a word in a rule and a number in a
 * classification.
 */
#include "OrvaneStorage/Rules/Classification.hpp"
#include "OrvaneStorage/Rules/RulePack.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// Leaves out confidence, notes, the extra lists and the optional texts, so the first test sees
// what decoding puts in their place.
const char* minimalRule = R"({"id":"x.one","title":"One","patterns":["~/a"],
    "category":"cache","risk":"low","regeneration":"none"})";

TEST(RuleModel, MinimalRuleTakesTheDefaultsAndWritesThemBack) {
    const auto rule = JSONValue::parse(minimalRule).decode<StorageRule>();
    EXPECT_EQ(rule.confidence, Confidence::medium);
    EXPECT_TRUE(rule.owners.empty() && rule.requiresSibling.empty() && rule.requiresChild.empty() &&
                rule.busyProcesses.empty());
    EXPECT_FALSE(rule.ownerName || rule.nativeCommand || rule.source);
    EXPECT_EQ(rule.notes, "");
    EXPECT_EQ(rule.risk, RiskLevel::low);

    // Empty lists and the empty note are written out, while absent optionals get no key at all.
    // Looking up a missing key gives nullptr, so only keys known to be there may be dereferenced.
    const JSONValue written = toJSON(rule);
    EXPECT_EQ(*written["confidence"], JSONValue("medium"));
    EXPECT_EQ(*written["notes"], JSONValue(""));
    EXPECT_EQ(*written["risk"], JSONValue("low"));
    for (const char* key : {"owners", "requiresSibling", "requiresChild", "busyProcesses"}) {
        EXPECT_EQ(*written[key], JSONValue(JSONValue::Array{})) << key;
    }
    for (const char* key : {"ownerName", "nativeCommand", "source"}) {
        EXPECT_EQ(written[key], nullptr) << key;
    }
    EXPECT_EQ(written.decode<StorageRule>(), rule);
}

TEST(RuleModel, StrictRiskNativeCommandAndPackKeys) {
    // Takes raw JSON text, so the quotes belong to the argument: "\"low\"" gives a string and "4"
    // a number.
    const auto withRisk = [](const char* risk) {
        return std::string(R"({"id":"x","title":"T","patterns":[],"category":"cache","risk":)") +
               risk + R"(,"regeneration":"none"})";
    };
    EXPECT_EQ(JSONValue::parse(withRisk("\"protected\"")).decode<StorageRule>().risk,
              RiskLevel::protected_);
    // Caught by hand instead of with EXPECT_THROW, because the message has to name the refused
    // word.
    try {
        JSONValue::parse(withRisk("\"Protected\"")).decode<StorageRule>();
        FAIL() << "a capital P must not read";
    } catch (const JSONDecodingError& error) {
        EXPECT_STREQ(error.what(), "unknown risk Protected");
    }
    EXPECT_THROW(JSONValue::parse(withRisk("4")).decode<StorageRule>(), JSONDecodingError);

    // One unknown command name in a single rule makes the whole pack fail to decode.
    const std::string badCommand = R"({"id":"p","version":1,"formatVersion":1,"rules":[{"id":"x",
        "title":"T","patterns":[],"category":"cache","risk":"low","regeneration":"none",
        "nativeCommand":"BrewCleanup"}]})";
    EXPECT_THROW(JSONValue::parse(badCommand).decode<RulePack>(), JSONDecodingError);
    EXPECT_THROW(JSONValue::parse(R"({"id":"p","version":1,"rules":[]})").decode<RulePack>(),
                 JSONDecodingError);
    // A missing formatVersion is an error, but a higher one decodes and keeps its number, so
    // whoever loads the pack can still see it.
    const auto future = JSONValue::parse(R"({"id":"p","version":1,"formatVersion":2,"rules":[]})")
                            .decode<RulePack>();
    EXPECT_EQ(future.formatVersion, 2);
    EXPECT_EQ(nativeCommandID("dockerImagePruneDangling"),
              NativeCommandID::dockerImagePruneDangling);
    // The count has to be changed together with the list of commands.
    EXPECT_EQ(allNativeCommandIDs.size(), 9U);
}

// The base passes, and each refusal changes a single field of it, so a wrong result points at one
// condition.
TEST(RuleModel, AutomaticSelection) {
    Classification base;
    base.ruleID = "user.trash";
    base.risk = RiskLevel::low;
    base.category = DataCategory::trash;
    base.confidence = Confidence::high;
    base.regeneration = RegenerationCost::none;
    EXPECT_TRUE(base.ruleAllowsAutoSelection());

    struct Case {
        const char* label;
        void (*change)(Classification&);
    };
    const Case refusals[] = {
        {"backup", [](Classification& c) { c.category = DataCategory::backup; }},
        {"medium confidence", [](Classification& c) { c.confidence = Confidence::medium; }},
        {"medium risk", [](Classification& c) { c.risk = RiskLevel::medium; }},
        {"manual", [](Classification& c) { c.regeneration = RegenerationCost::manual; }},
        {"no rule", [](Classification& c) { c.ruleID.reset(); }},
    };
    // Starts from a fresh copy of the base each time; otherwise the first change would go on
    // refusing all later cases.
    for (const Case& c : refusals) {
        Classification changed = base;
        c.change(changed);
        EXPECT_FALSE(changed.ruleAllowsAutoSelection()) << c.label;
    }
}

TEST(RuleModel, ClassificationRoundTripsWithRiskAsANumber) {
    Classification c;
    c.category = DataCategory::cache;
    c.risk = RiskLevel::medium;
    c.evidence = {Evidence{"rule", "Caches: matches ~/x", std::string("r.id")}};
    c.ruleID = "r.id";
    c.title = "Caches";
    c.nativeCommand = NativeCommandID::npmCacheClean;
    c.unitPath = "/home/me/x";
    const JSONValue json = toJSON(c);
    // Medium risk is written as 2, where a rule would say "medium".
    EXPECT_EQ(*json["risk"], JSONValue(2));
    // Goes through the serialized text, so writing and parsing are covered as well as the
    // conversion.
    EXPECT_EQ(JSONValue::parse(json.serialized()).decode<Classification>(), c);
    // With the optionals unset, unitPath has no key, and its absence must read back as unset.
    Classification bare;
    bare.title = "Unclassified";
    const JSONValue bareJSON = toJSON(bare);
    EXPECT_EQ(bareJSON["unitPath"], nullptr);
    EXPECT_EQ(toJSON(bare).decode<Classification>(), bare);
}

} // namespace
} // namespace orvane

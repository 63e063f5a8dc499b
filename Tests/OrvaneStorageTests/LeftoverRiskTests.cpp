/*
 * Checks how a leftover's identifier, its relation to a removed app, the installed apps and the
 * days since its last change turn into a risk level, a short label and a reason. One test pins how
 * a maker's name is read out of an identifier; the others hand small graphs to the assessment, in
 * which apps of the same maker are present, absent or marked as system apps. The graphs are built
 * in memory from made-up apps, and the expected sentences are compared word for word.
 */
#include "OrvaneStorage/Inventory/LeftoverRisk.hpp"
#include "OrvaneStorage/Planner/VendorLabel.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

InstalledApp app(std::string bundleID, std::string name, bool isSystem = false) {
    InstalledApp result;
    result.bundleID = std::move(bundleID);
    result.name = std::move(name);
    // Built from result.name, since the parameter has already been moved from: "Acme Paint" gives
    // /Applications/Acme Paint.app.
    result.path = "/Applications/" + result.name + ".app";
    result.isSystem = isSystem;
    return result;
}

OwnershipGraph graphOf(std::vector<InstalledApp> apps) {
    // Only the app list is filled in; the rest of the graph stays as empty() leaves it, so the
    // installed apps are all that differs between the graphs of these tests.
    OwnershipGraph graph = OwnershipGraph::empty();
    graph.apps = std::move(apps);
    return graph;
}

// The maker is the part after a known first part such as com or org, in lower case. A leading
// ten-character prefix and "group" are skipped first, and empty parts are dropped, so
// "org..videolan..vlc" gives videolan. At least one more part must follow the maker:
// "ABCDE12345.com.acme" comes down to com.acme and gives nothing.
TEST(VendorLabelTest, ReadsTheMakerOfAnIdentifier) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"com.acme.paint", "acme"},
        {"COM.Acme.Paint", "acme"},
        {"com.acme.paint.plist", "acme"},
        {"ABCDE12345.com.acme.paint", "acme"},
        {"ABCDE12345.com.acme", std::nullopt},
        {"group.com.acme.shared", "acme"},
        {"ABCDE12345.group.com.acme.shared", "acme"},
        {"com.apple.Safari", std::nullopt},
        {"com.github.app", std::nullopt},
        {"com.ab.tool", std::nullopt},
        {"com.acme", std::nullopt},
        {"xyz.acme.paint", std::nullopt},
        {"org..videolan..vlc", "videolan"},
        {"", std::nullopt},
    };
    for (const auto& [identifier, label] : cases) {
        EXPECT_EQ(VendorLabel::fromIdentifier(identifier), label) << identifier;
    }
}

// A recent change outranks the relation: a cache changed today is medium, while the same relation
// at 7 days is back to "No risk". Day 6 is the last that counts as recent.
TEST(LeftoverRiskTest, RecentChangesAskForACheckFirst) {
    const auto none = graphOf({});
    const auto one = graphOf({app("com.acme.paint", "Acme Paint")});
    // Three apps of one maker, to show that a reason names two at most: Acme Cut appears in none
    // of the expected sentences.
    const auto three =
        graphOf({app("com.acme.paint", "Acme Paint"), app("com.acme.draw", "Acme Draw"),
                 app("com.acme.cut", "Acme Cut")});
    struct Case {
        OwnershipRelation relation;
        // Points at one of the graphs above, which must outlive the table.
        const OwnershipGraph* graph;
        // Days since the last change. An empty value means the time is not known and is not
        // treated as recent; a negative one, a change dated in the future, reads as today.
        std::optional<std::int64_t> days;
        RiskLevel level;
        const char* label;
        const char* why;
    };
    const Case cases[] = {
        {OwnershipRelation::caches, &none, 0, RiskLevel::medium, "Check first",
         "It was changed today although its app is not installed, so something still uses it."},
        {OwnershipRelation::launchAgent, &one, 1, RiskLevel::medium, "Check first",
         "It was changed 1 day ago although its app is not installed, so something still uses it "
         "(perhaps Acme Paint)."},
        {OwnershipRelation::other, &three, 6, RiskLevel::medium, "Check first",
         "It was changed 6 days ago although its app is not installed, so something still uses "
         "it (perhaps Acme Paint or Acme Draw)."},
        {OwnershipRelation::logs, &three, -2, RiskLevel::medium, "Check first",
         "It was changed today although its app is not installed, so something still uses it "
         "(perhaps Acme Paint or Acme Draw)."},
        {OwnershipRelation::caches, &three, 7, RiskLevel::safe, "No risk",
         "Nothing of yours is in it and no installed app needs it."},
        {OwnershipRelation::savedState, &one, std::nullopt, RiskLevel::safe, "No risk",
         "Nothing of yours is in it and no installed app needs it."},
        {OwnershipRelation::webKit, &one, 30, RiskLevel::safe, "No risk",
         "Website data of an app that is gone. Nothing else reads it."},
        {OwnershipRelation::launchDaemon, &one, 30, RiskLevel::safe, "No risk",
         "It tries to start a program that is no longer there."},
        {OwnershipRelation::groupContainer, &one, 30, RiskLevel::medium, "Check first",
         "Shared by apps of one maker, and Acme Paint is still installed."},
        {OwnershipRelation::groupContainer, &three, 30, RiskLevel::medium, "Check first",
         "Shared by apps of one maker, and Acme Paint and Acme Draw are still installed."},
        {OwnershipRelation::groupContainer, &none, 30, RiskLevel::low, "Low risk",
         "Shared data of a maker none of whose apps is installed any more."},
        {OwnershipRelation::applicationSupport, &three, 30, RiskLevel::medium, "Check first",
         "Acme Paint and Acme Draw from the same maker are still installed and may share this "
         "data."},
        {OwnershipRelation::preferences, &one, 30, RiskLevel::medium, "Check first",
         "Acme Paint from the same maker is still installed and may share this data."},
        {OwnershipRelation::container, &none, std::nullopt, RiskLevel::low, "Low risk",
         "Settings and data of the removed app. You lose them only for the case that you install "
         "the app again; if it kept documents inside itself, they go too."},
    };
    for (const auto& testCase : cases) {
        // The leftover's identifier has the maker acme, as do the apps in the graphs, so the
        // choice of graph alone decides whether a relative is still installed.
        const auto risk =
            LeftoverRisk::assess(testCase.relation, "com.acme.old", *testCase.graph, testCase.days);
        // Compares level, label and reason together, so a change of wording fails here too. In the
        // message -99 stands for an unknown day count, as no row uses that number.
        EXPECT_EQ(risk, (LeftoverRisk{testCase.level, testCase.label, testCase.why}))
            << rawValue(testCase.relation) << " " << testCase.days.value_or(-99);
    }
}

// Both cases would be medium if the installed app counted as a relative. At 10 days the change is
// too old for the rule on recent changes, so the low level shows that no relative was found.
TEST(LeftoverRiskTest, SystemAppsAndUnknownMakersNeverCount) {
    const auto graph = graphOf({app("com.acme.system", "Acme System", true)});
    EXPECT_EQ(LeftoverRisk::assess(OwnershipRelation::applicationSupport, "com.acme.old", graph, 10)
                  .level,
              RiskLevel::low);
    // An Apple identifier yields no maker, so Mail is not taken for a relative of the Notes
    // container although both begin with com.apple.
    const auto apple = graphOf({app("com.apple.mail", "Mail")});
    EXPECT_EQ(
        LeftoverRisk::assess(OwnershipRelation::groupContainer, "com.apple.notes", apple, 10).level,
        RiskLevel::low);
}

} // namespace
} // namespace orvane

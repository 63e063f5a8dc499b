/*
 * Exercises the lookups of an ownership graph and its JSON form against one small hand-built
 * graph. Items and orphans overlap on purpose, so a lookup meets several candidates and its path
 * matching, ranking and tie-breaking show in the result. The tests ask through app, owners and
 * orphan, then send the graph through serialized text and compare the decoded copy with the
 * original.
 */
#include "InventoryTestSupport.hpp"
#include "OrvaneStorage/Inventory/OwnershipGraph.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::app;

OwnedItem item(std::string path, Confidence confidence, std::vector<std::string> shared = {}) {
    return OwnedItem{std::move(path),
                     OwnershipRelation::caches,
                     confidence,
                     {Evidence{"bundle-id", "because", std::nullopt}},
                     std::move(shared)};
}

OwnershipGraph sampleGraph() {
    OwnershipGraph graph;
    // com.other.app is both an application of its own and a component of Example, which lets a
    // lookup show which of the two wins.
    graph.apps = {
        app("com.example.app", "Example", "/Applications/Example.app",
            {BundleComponent{"xpc", "com.example.app.fetcher", "Fetcher", "/x"},
             BundleComponent{"helper", "com.other.app", "Other", "/y"}}),
        app("com.other.app", "Other"),
        app("com.b.app", "B"),
        app("com.a.app", "A"),
    };
    graph.owned["com.example.app"] = {item("/home/u/.cache/Example", Confidence::medium),
                                      item("/home/u/.cache/Example/inner", Confidence::high)};
    // com.b.app and com.a.app name each other as sharers of the same folder, which com.example.app
    // also owns without naming anyone.
    graph.owned["com.b.app"] = {item("/home/u/.cache/Example", Confidence::medium, {"com.a.app"})};
    graph.owned["com.a.app"] = {item("/home/u/.cache/Example", Confidence::medium, {"com.b.app"})};
    // No application is listed under this identifier, so a match has no application name to show.
    // Its path is the root, so it covers any absolute path.
    graph.owned["com.gone.key"] = {item("/", Confidence::low)};
    // The outer folder must stay ahead of the inner one, because the orphan lookup is decided by
    // list order.
    graph.orphans = {
        OrphanCandidate{
            "/home/u/.cache/com.gone.outer", OwnershipRelation::caches, "com.gone.outer", {}},
        OrphanCandidate{"/home/u/.cache/com.gone.outer/com.gone.inner",
                        OwnershipRelation::caches,
                        "com.gone.inner",
                        {}},
    };
    graph.builtAt = Date(1'700'000'000);
    return graph;
}

TEST(OwnershipGraph, FindsApplicationsIgnoringCaseAndThroughNestedIdentifiers) {
    const auto graph = sampleGraph();
    ASSERT_NE(graph.app("COM.EXAMPLE.APP"), nullptr);
    EXPECT_EQ(graph.app("COM.EXAMPLE.APP")->name, "Example");
    EXPECT_EQ(graph.app("com.example.app.FETCHER")->name, "Example");
    // Its own identifier wins over another application's component.
    EXPECT_EQ(graph.app("com.other.app")->name, "Other");
    // A leading part of a known identifier is not enough; the whole identifier has to match.
    EXPECT_FALSE(graph.isInstalled("com.example"));
    const auto empty = OwnershipGraph::empty();
    EXPECT_FALSE(empty.isInstalled("com.example.app"));
    EXPECT_TRUE(empty.owners("/anything").empty());
    EXPECT_FALSE(empty.orphan("/anything"));
}

// Each covering item gives its own match, so one application can appear more than once for a path.
TEST(OwnershipGraph, OwnersCoverByPathBoundaryAndSortByConfidenceThenIdentifier) {
    const auto graph = sampleGraph();
    const auto summary = [&](std::string_view path) {
        std::vector<std::string> result;
        for (const auto& match : graph.owners(path)) {
            result.push_back(std::string(rawValue(match.confidence)) + " " + match.bundleID + " " +
                             match.appName + (match.shared ? " shared" : ""));
        }
        return result;
    };
    // All five items cover this path. com.example.app comes twice, high through the inner folder
    // and medium through the outer one; the three medium matches follow identifier order, and
    // com.gone.key stands in for its missing application name.
    EXPECT_EQ(
        summary("/home/u/.cache/Example/inner/deep"),
        (std::vector<std::string>{"high com.example.app Example", "medium com.a.app A shared",
                                  "medium com.b.app B shared", "medium com.example.app Example",
                                  "low com.gone.key com.gone.key"}));
    // The item for the inner folder lies below this path and does not cover it, which leaves three
    // medium matches and the low one for the root.
    EXPECT_EQ(summary("/home/u/.cache/Example").size(), 4u);
    // Only the "/" item covers a sibling sharing the prefix, or a path in another case.
    EXPECT_EQ(summary("/home/u/.cache/Example Tools"),
              std::vector<std::string>{"low com.gone.key com.gone.key"});
    EXPECT_EQ(summary("/home/u/.cache/example"),
              std::vector<std::string>{"low com.gone.key com.gone.key"});
}

TEST(OwnershipGraph, OrphanAnswersWithTheFirstCoveringOrphan) {
    const auto graph = sampleGraph();
    // Both orphans cover this path, and the earlier one answers although the later one is the
    // closer match.
    EXPECT_EQ(graph.orphan("/home/u/.cache/com.gone.outer/com.gone.inner/x")->presumedBundleID,
              "com.gone.outer");
    EXPECT_EQ(graph.orphan("/home/u/.cache/com.gone.outer")->presumedBundleID, "com.gone.outer");
    // The extra letter continues the last path component, so this is a sibling and not something
    // inside the orphan.
    EXPECT_FALSE(graph.orphan("/home/u/.cache/com.gone.outerX"));
}

TEST(OwnershipGraph, RoundTripsThroughJSONInBothDateForms) {
    auto graph = sampleGraph();
    // Setting these fields on the first application only leaves the second with absent optionals,
    // so both cases pass through the encoder.
    graph.apps[0].version = "1.2";
    graph.apps[0].signature.status = SignatureStatus::unsigned_;
    for (const auto form : {DateForm::secondsSince1970, DateForm::iso8601}) {
        const auto json = toJSON(graph, form);
        EXPECT_EQ(JSONValue::parse(json.serialized()).decode<OwnershipGraph>(), graph);
    }
    const auto json = toJSON(graph);
    // Unset optional fields are left out, while an empty list is still written. The enumerator's
    // trailing underscore does not reach the text.
    EXPECT_EQ((*json["apps"]->as<JSONValue::Array>())[0]["signature"]->serialized(),
              R"({"appGroups":[],"status":"unsigned"})");
    // The second application has no version, and its key is missing rather than present with a
    // null value.
    EXPECT_EQ(json["apps"]->as<JSONValue::Array>()->at(1)["version"], nullptr);
    // Unknown enum text is an error and does not fall back to a default; the capital letter in the
    // next case shows that case counts too.
    EXPECT_THROW(JSONValue::parse(R"("elsewhere")").decode<OwnershipRelation>(), JSONDecodingError);
    EXPECT_THROW(JSONValue::parse(R"("Unsigned")").decode<SignatureStatus>(), JSONDecodingError);
    const auto match = OwnerMatch{"com.a", "A", Confidence::high, {}, true};
    EXPECT_EQ(JSONValue::from(match).decode<OwnerMatch>(), match);
}

} // namespace
} // namespace orvane

/*
 * Checks which indexed paths the rules' patterns pick out, before any proposal is built from them.
 * Each test writes a small tree, scans it and compares the planner's candidates as a list of
 * paths, so order and duplicates matter as well as membership. The last test leaves the scan out
 * on purpose.
 */
#include "PlannerTestSupport.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::pathsOf;
using testing::plannerPack;
using testing::plannerRule;

TEST(PlannerCandidates, OrderPutsEverythingBeneathAFolderDirectlyAfterIt) {
    testing::PlannerFixture f;
    // A space and a hyphen both sort before the slash. Plain byte order would put "a b" and "a-b"
    // between a and a/b, tearing the folder from its contents.
    for (const char* name : {"a/b/c/f", "a b/c/f", "a-b/f", "ab/f"}) {
        f.file(std::string("p/") + name);
    }
    f.scanTree();
    const auto planner = f.planner(std::vector<RulePack>{plannerPack({
        plannerRule("t.any", {"~/p/*", "~/p/a/b", "~/p/a b/c", "~/p/a/b/c"}),
        plannerRule("t.twice", {"~/p/a"}),
    })});
    EXPECT_EQ(pathsOf(planner.candidates()),
              (std::vector<std::string>{f.at("p/a"), f.at("p/a/b"), f.at("p/a/b/c"), f.at("p/a b"),
                                        f.at("p/a b/c"), f.at("p/a-b"), f.at("p/ab")}));
}

TEST(PlannerCandidates, PatternFormsAsTheIndexAnswersThem) {
    testing::PlannerFixture f;
    f.file("Library/Containers/app.one/DATA/library/CACHES/x");
    f.file("Library/Containers/app.two/Data/Library/Caches/x");
    // Larger than the target folder under other, which is still listed first: candidates follow
    // path order, not size.
    f.file("proj/target/out.bin", 3 * 4096);
    f.file("other/target/out.bin");
    f.file("plain.txt");
    f.file("deep/one/two/x");
    f.scanTree();
    const auto candidatesOf = [&](std::vector<std::string> patterns,
                                  RiskLevel risk = RiskLevel::low) {
        return pathsOf(f.planner(std::vector<RulePack>{plannerPack({plannerRule(
                                     "t.rule", std::move(patterns), DataCategory::cache, risk)})})
                           .candidates());
    };
    // Matching ignores letter case, but the paths come back spelled as on disk.
    EXPECT_EQ(candidatesOf({"~/Library/Containers/*/Data/Library/Caches"}),
              (std::vector<std::string>{f.at("Library/Containers/app.one/DATA/library/CACHES"),
                                        f.at("Library/Containers/app.two/Data/Library/Caches")}));
    EXPECT_EQ(candidatesOf({"**/target"}),
              (std::vector<std::string>{f.at("other/target"), f.at("proj/target")}));
    // At any depth only one literal name finds anything: neither a wildcard nor a second component
    // gives candidates.
    EXPECT_TRUE(candidatesOf({"**/tar*"}).empty());
    EXPECT_TRUE(candidatesOf({"**/proj/target"}).empty());
    EXPECT_EQ(candidatesOf({"~"}), (std::vector<std::string>{f.home}));
    EXPECT_TRUE(candidatesOf({"~/missing/*"}).empty());
    // A file has nothing beneath it for the star, though the file itself can be a candidate.
    EXPECT_TRUE(candidatesOf({"~/plain.txt/*"}).empty());
    EXPECT_EQ(candidatesOf({"~/plain.txt"}), (std::vector<std::string>{f.at("plain.txt")}));
    // "**" in the middle stands for exactly one level.
    EXPECT_EQ(candidatesOf({"~/deep/**/two"}), (std::vector<std::string>{f.at("deep/one/two")}));
    // Both patterns would match, but a protected rule never yields candidates.
    EXPECT_TRUE(candidatesOf({"~/proj", "**/target"}, RiskLevel::protected_).empty());
}

TEST(PlannerCandidates, MacPlacesAreLookedUpAtTheirPlacesHere) {
    testing::PlannerFixture f;
    f.file(".cache/org.example.editor/blob");
    f.scanTree();
    // No packs are passed, so the planner uses its default rules.
    const auto candidates = pathsOf(f.planner().candidates());
    EXPECT_NE(std::find(candidates.begin(), candidates.end(), f.at(".cache/org.example.editor")),
              candidates.end());
}

TEST(PlannerCandidates, EmptyIndexGivesNoCandidates) {
    // Nothing is scanned here, so the index stays empty and the default rules find nothing.
    testing::PlannerFixture f;
    EXPECT_TRUE(f.planner().candidates().empty());
}

} // namespace
} // namespace orvane

/*
 * Checks how a RuleEngine turns a path into a Classification. The tests build small packs with
 * makeRule and packOf, and most hand the engine a pretend set of existing paths, so its answers
 * come from the arguments and not from the disk. They then compare the rule id, the unit path, the
 * title and the evidence. Rules are covered first, by ranking, conditions and Linux places; the
 * answers for paths without a matching rule follow: repository contents, protected folders, system
 * places and unknown ones.
 */
#include "OrvaneStorage/Rules/RuleEngine.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace orvane {
namespace {

// Fixes each field a test does not care about, so two rules made here differ by id, patterns and
// risk alone. Conditions, notes and source stay empty until a test sets them.
StorageRule makeRule(std::string id, std::vector<std::string> patterns,
                     RiskLevel risk = RiskLevel::low) {
    StorageRule rule;
    rule.id = std::move(id);
    // Built from rule.id because the parameter was moved from two lines above. The title matters
    // to the tests: it comes back at the start of the "rule" evidence, as in "Rule dev.venv:
    // matches …".
    rule.title = "Rule " + rule.id;
    rule.patterns = std::move(patterns);
    rule.category = DataCategory::cache;
    rule.risk = risk;
    rule.regeneration = RegenerationCost::redownload;
    rule.confidence = Confidence::high;
    return rule;
}

// Both version numbers are 1, so their order makes no difference here.
RulePack packOf(std::string id, std::vector<StorageRule> rules) {
    return RulePack{std::move(id), 1, 1, std::move(rules)};
}

// The returned function owns the set, so the engine can go on calling it after the test's
// temporary is gone. It answers for exact strings only: listing "/home/ann/r/.git" does not make
// "/home/ann/r" exist.
RuleEngine::Exists existing(std::set<std::string> paths) {
    return [paths = std::move(paths)](const std::string& path) { return paths.contains(path); };
}

// Four rules carry the same pattern, so depth, risk and literal characters are all equal and
// position alone decides.
TEST(RuleEngine, TiesGoToTheEarlierRuleAndBasePacksComeFirst) {
    const RuleEngine engine(
        "/home/ann",
        std::vector<RulePack>{packOf("base", {makeRule("a", {"~/x/*"}), makeRule("b", {"~/x/*"})})},
        {packOf("extra", {makeRule("a", {"~/x/*"}), makeRule("c", {"~/x/*"})})}, {},
        std::vector<std::string>{}, existing({}));
    const Classification c = engine.classify("/home/ann/x/y/z");
    EXPECT_EQ(c.ruleID, "a");
    EXPECT_EQ(c.unitPath, "/home/ann/x/y");
    // Two base rules and two extra ones make four: the second "a" is kept in the list and does not
    // replace the first.
    EXPECT_EQ(engine.rules().size(), 4U);
    EXPECT_EQ(engine.rule("a")->patterns, std::vector<std::string>{"~/x/*"});
    EXPECT_EQ(engine.packs().size(), 2U);
}

// For /home/ann/a/cache/x/y, "deep" and "literal" both match at /home/ann/a/cache/x, five
// components down, while "guard" matches at /home/ann/a, three down. By depth alone "guard" would
// lose, so its win shows that protection is compared before depth.
TEST(RuleEngine, RankingByProtectionDepthAndLiterals) {
    auto deep = makeRule("deep", {"**/cache/*"});
    auto literal = makeRule("literal", {"~/a/cache/*"});
    auto shallowProtected = makeRule("guard", {"/home/ann/a"}, RiskLevel::protected_);
    const RuleEngine engine("/home/ann",
                            std::vector<RulePack>{packOf("p", {deep, literal, shallowProtected})},
                            {}, {}, std::vector<std::string>{}, existing({}));
    // The protected rule at depth 3 decides over ordinary ones at depth 5.
    EXPECT_EQ(engine.classify("/home/ann/a/cache/x/y").ruleID, "guard");
    // The same two rules without the guard, in the same order, so that depth and literal
    // characters come to decide.
    const RuleEngine open("/home/ann", std::vector<RulePack>{packOf("p", {deep, literal})}, {}, {},
                          std::vector<std::string>{}, existing({}));
    // Same depth: the pattern with more literal characters wins though it comes later.
    EXPECT_EQ(open.classify("/home/ann/a/cache/x/y").ruleID, "literal");
    // Greater depth wins over literals.
    EXPECT_EQ(open.classify("/home/ann/b/cache/x/cache/y/z").ruleID, "deep");
}

// A rule with a condition counts only where its marker exists. The three projects differ in that:
// p has a package.json beside node_modules, q has a pyvenv.cfg inside venv, and r has nothing but
// .git.
TEST(RuleEngine, SiblingAndChildConditionsAndEvidence) {
    auto modules = makeRule("dev.node-modules", {"**/node_modules"});
    // One of the listed names is enough: yarn.lock exists nowhere in this test and the rule still
    // applies in p.
    modules.requiresSibling = {"package.json", "yarn.lock"};
    modules.notes = "Reinstalled by the package manager.";
    modules.source = "https://docs.npmjs.com";
    auto venv = makeRule("dev.venv", {"**/venv"});
    // Looked for inside the matched folder, where requiresSibling looks beside it.
    venv.requiresChild = {"pyvenv.cfg"};
    venv.source = "https://docs.python.org";
    const RuleEngine engine(
        "/home/ann", std::vector<RulePack>{packOf("p", {modules, venv})}, {}, {},
        std::vector<std::string>{},
        existing({"/home/ann/p/package.json", "/home/ann/q/venv/pyvenv.cfg", "/home/ann/r/.git"}));

    const Classification c = engine.classify("/home/ann/p/node_modules/left-pad/index.js");
    EXPECT_EQ(c.ruleID, "dev.node-modules");
    // Asserted before the entries are indexed, since a shorter list would be read past its end.
    // The order is part of the expectation: the match, then the marker, then the note.
    ASSERT_EQ(c.evidence.size(), 3U);
    EXPECT_EQ(c.evidence[0], (Evidence{"rule", "Rule dev.node-modules: matches ~/p/node_modules",
                                       std::string("dev.node-modules")}));
    // The text lists every accepted marker name, not just the one that was found.
    EXPECT_EQ(c.evidence[1], (Evidence{"path-convention",
                                       "Project marker present next to it (package.json / "
                                       "yarn.lock)",
                                       std::nullopt}));
    // With both notes and source set, one entry carries the note as its text and the source as its
    // reference.
    EXPECT_EQ(c.evidence[2], (Evidence{"note", "Reinstalled by the package manager.",
                                       std::string("https://docs.npmjs.com")}));

    const Classification v = engine.classify("/home/ann/q/venv/lib");
    EXPECT_EQ(v.ruleID, "dev.venv");
    // The child marker adds no entry of its own, so only the match and the source remain. Without
    // notes, the source appears as a "reference" with a fixed text.
    ASSERT_EQ(v.evidence.size(), 2U);
    EXPECT_EQ(v.evidence[1].kind, "reference");
    EXPECT_EQ(v.evidence[1].detail, "Documented location");

    // Without the marker the rule does not count.
    EXPECT_EQ(engine.classify("/home/ann/o/node_modules").title, "Unclassified");
    // No package.json lies beside this node_modules, so the rule drops out and the enclosing
    // repository answers. The unit is then the whole working copy, not the folder asked about.
    const Classification repo = engine.classify("/home/ann/r/node_modules/x");
    EXPECT_EQ(repo.title, "Repository contents");
    EXPECT_EQ(repo.unitPath, "/home/ann/r");
    EXPECT_EQ(repo.evidence.front().detail, "Inside a git working copy (~/r)");
    EXPECT_FALSE(repo.ruleAllowsAutoSelection());
}

// The search for .git climbs from the path through its parents and stops after 40 folders.
TEST(RuleEngine, RepositorySearchIsBoundedAndNeverTakesTheHomeFolder) {
    std::string deep = "/home/ann/repo";
    // With repo itself, 39 more levels make exactly 40 folders to test, so .git is found at the
    // last one allowed. One further "/d" puts repo in 41st place, out of reach.
    for (int level = 0; level < 39; ++level) {
        deep += "/d";
    }
    // The home folder has a .git too. Were it taken, /home/ann/other and the home itself would
    // both come back as repository contents.
    const RuleEngine engine("/home/ann", std::vector<RulePack>{}, {}, {},
                            std::vector<std::string>{},
                            existing({"/home/ann/repo/.git", "/home/ann/.git"}));
    EXPECT_EQ(engine.classify(deep).title, "Repository contents"); // 40 folders tested
    EXPECT_EQ(engine.classify(deep + "/d").title, "Unclassified");
    EXPECT_EQ(engine.classify("/home/ann/other").title, "Unclassified");
    EXPECT_EQ(engine.classify("/home/ann").title, "Unclassified");
}

TEST(RuleEngine, FallbacksOutsideTheHomeFolder) {
    // "bad" is not an absolute path and is dropped from the areas, as the next check shows.
    const RuleEngine engine("/home/ann", std::vector<RulePack>{}, {}, {},
                            std::vector<std::string>{"/Library/Caches", "/var/cache", "bad"},
                            existing({}));
    EXPECT_EQ(engine.systemDataAreas(),
              (std::vector<std::string>{"/Library/Caches", "/var/cache"}));
    struct Case {
        const char* path;
        const char* title;
    };
    // A system data area is tested before the general system places: /Library/Caches/x is data
    // because its area was given, while /Library/Fonts is merely a system location. A path with
    // ".." is refused, not resolved.
    const Case cases[] = {
        {"/", "Unknown location"},         {"relative", "Invalid path"},
        {"/a/../b", "Invalid path"},       {"/Library/Caches/x", "System data"},
        {"/var/cache/apt", "System data"}, {"/Library/Fonts", "System location"},
        {"/usr/lib", "System location"},   {"/etc/ssh", "System location"},
        {"/proc/1", "System location"},    {"/media/usb", "System location"},
        {"/srv/data", "Unknown location"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine.classify(c.path).title, c.title) << c.path;
    }
    // The fourth argument lists the folders that are always protected; here too the relative entry
    // "x" is dropped.
    const RuleEngine guarded("/home/ann", std::vector<RulePack>{}, {}, {"/srv/kestrin", "x"},
                             std::vector<std::string>{}, existing({}));
    EXPECT_EQ(guarded.alwaysProtected(), std::vector<std::string>{"/srv/kestrin"});
    // Protection reaches both ways: "/" and "/srv" are covered because they hold the protected
    // folder, "/srv/kestrin/db" because it lies inside. The unit is the protected folder in all
    // four cases.
    for (const char* path : {"/", "/srv", "/srv/kestrin", "/srv/kestrin/db"}) {
        const Classification c = guarded.classify(path);
        EXPECT_EQ(c.title, "Protected by policy") << path;
        EXPECT_EQ(c.unitPath, "/srv/kestrin") << path;
    }
    // Another user's home folder gets no system data areas unless given.
    const RuleEngine other("/nonexistent/bob", std::vector<RulePack>{});
    // With no areas, the path that counted as system data above falls through to the general
    // system location.
    EXPECT_TRUE(other.systemDataAreas().empty());
    EXPECT_EQ(other.classify("/Library/Caches/x").title, "System location");
}

TEST(RuleEngine, MacPatternsAlsoMatchTheirLinuxPlaces) {
    auto caches = makeRule("user.caches", {"~/Library/Caches/*"});
    auto support = makeRule("ai.code", {"~/Library/Application Support/Code/Cache*"});
    auto trash = makeRule("user.trash", {"~/.Trash"});
    const RuleEngine engine("/nonexistent/ann",
                            std::vector<RulePack>{packOf("p", {caches, support, trash})}, {}, {},
                            std::vector<std::string>{}, existing({}));
    const Classification pip = engine.classify("/nonexistent/ann/.cache/pip/http");
    EXPECT_EQ(pip.ruleID, "user.caches");
    EXPECT_EQ(pip.unitPath, "/nonexistent/ann/.cache/pip");
    // The evidence names the place that was found, not the macOS pattern that led to it.
    EXPECT_EQ(pip.evidence.front().detail, "Rule user.caches: matches ~/.cache/pip");
    EXPECT_EQ(engine.classify("/nonexistent/ann/.config/Code/CachedData").ruleID, "ai.code");
    EXPECT_EQ(engine.classify("/nonexistent/ann/.local/share/Trash/files/a").ruleID, "user.trash");
    // The macOS places still match, and the rule keeps its own text.
    EXPECT_EQ(engine.classify("/nonexistent/ann/Library/Caches/x").ruleID, "user.caches");
    EXPECT_EQ(engine.rule("user.caches")->patterns, std::vector<std::string>{"~/Library/Caches/*"});
}

} // namespace
} // namespace orvane

/*
 * Follows one indexed item through the planner and checks what the resulting proposal says about
 * owner, risk, running programs and pre-selection. Fixtures write files and scan them into an
 * index; a test then supplies rules, an ownership graph and a faked list of running programs. Most
 * tests ask for a proposal by path, while two call the build step directly with items that a scan
 * here would not give. Files have to be written before the scan, but running programs may change
 * after the planner is made.
 */
#include "PlannerTestSupport.hpp"
#include "ProjectTestSupport.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::ownedItem;
using testing::plannerApp;
using testing::plannerPack;
using testing::plannerRule;

constexpr const char* leftBehind =
    "Left behind: the app it belongs to is not installed any more. It goes to the quarantine, "
    "so it can be put back if something still needed it.";

// Looks for a whole sentence equal to the text, not for a part of one.
bool contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// One cache folder of 8192 bytes, already scanned when the test body starts. The path relies on
// the base fixture having set up its home folder first.
struct CacheFixture : testing::PlannerFixture {
    std::string cache = at(".cache/org.example.editor");
    CacheFixture() {
        file(".cache/org.example.editor/blob", 8192);
        scanTree();
    }
    // Both apps are always installed in this graph; only what they own varies. Passing an empty
    // list for the editor therefore means an installed app that claims nothing, which the tests on
    // rules and orphans use.
    OwnershipGraph graph(std::vector<OwnedItem> editorItems,
                         std::vector<OwnedItem> viewerItems = {}) const {
        OwnershipGraph g;
        g.apps = {plannerApp("org.example.editor", "Editor"),
                  plannerApp("org.example.viewer", "Viewer")};
        g.owned["org.example.editor"] = std::move(editorItems);
        if (!viewerItems.empty()) {
            g.owned["org.example.viewer"] = std::move(viewerItems);
        }
        return g;
    }
};

TEST(PlannerBuild, OwnedCacheIsPreselectedOnlyWithASureOwnerAndNothingRunning) {
    CacheFixture f;
    // High confidence in the owner is what lifts this cache to pre-selected; the same item without
    // a graph stays at medium below.
    const OwnershipGraph sure = f.graph({ownedItem(f.cache, Confidence::high)});
    const auto planner = f.planner();

    const auto owned = planner.proposal(f.cache, &sure, false);
    ASSERT_TRUE(owned);
    EXPECT_EQ(owned->classification.ruleID, "mac.user-caches");
    EXPECT_EQ(owned->classification.confidence, Confidence::high);
    EXPECT_TRUE(owned->autoSelectable);
    EXPECT_FALSE(owned->requiresIndividualConfirmation);
    EXPECT_EQ(owned->ownerInstalled, true);
    EXPECT_EQ(owned->ownerName, "Editor");
    EXPECT_EQ(owned->displayPath, "~/.cache/org.example.editor");
    // The identifier is built from the path and the inode together, so another folder later
    // created at the same path would normally get a different one.
    EXPECT_EQ(owned->id, CleanupPlanner::proposalID(f.cache, owned->identity.key.inode));
    EXPECT_TRUE(owned->identity.isDirectory);

    // Without a graph nothing is known about the owner, so the installed state has no value at
    // all. That is different from false, which claims the app is gone.
    const auto unknown = planner.proposal(f.cache, nullptr, false);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->classification.confidence, Confidence::medium);
    EXPECT_FALSE(unknown->autoSelectable);
    EXPECT_FALSE(unknown->ownerInstalled.has_value());

    // Changed after the planner was made: running programs are looked up for each proposal, so a
    // planner kept for a while doesn't answer from an old list.
    f.activity->bundleIDs = {"org.example.editor"};
    const auto running = planner.proposal(f.cache, &sure, false);
    EXPECT_FALSE(running->autoSelectable);
    EXPECT_EQ(running->inUseBy, std::vector<std::string>{"Editor"});
    EXPECT_TRUE(contains(running->risks, "In use: Editor is running. Quit it first."));
}

TEST(PlannerBuild, RunningOwnersAndBusyProcessesAreNamedInOrder) {
    CacheFixture f;
    StorageRule rule = plannerRule("t.editor", {"~/.cache/org.example.editor"});
    rule.owners = {"org.example.editor"};
    rule.busyProcesses = {"Zeta-Daemon"};
    const auto planner = f.planner(std::vector<RulePack>{plannerPack({rule})});
    f.activity->bundleIDs = {"org.example.editor"};
    // Process names are compared without regard to letter case, and the proposal shows the rule's
    // spelling, Zeta-Daemon.
    f.activity->names = {"zeta-daemon"};
    const OwnershipGraph g = f.graph({});
    const auto p = planner.proposal(f.cache, &g, false);
    ASSERT_TRUE(p);
    // The names are sorted as text and not grouped by kind. Editor comes before Zeta-Daemon, but
    // once the owner is shown as org.example.editor it moves behind, because capitals sort before
    // small letters.
    EXPECT_EQ(p->inUseBy, (std::vector<std::string>{"Editor", "Zeta-Daemon"}));
    EXPECT_EQ(p->risks.front(), "In use: Editor, Zeta-Daemon is running. Quit it first.");
    EXPECT_FALSE(p->autoSelectable);
    // Without a graph the running owner is named by its identifier.
    EXPECT_EQ(planner.proposal(f.cache, nullptr, false)->inUseBy,
              (std::vector<std::string>{"Zeta-Daemon", "org.example.editor"}));
}

TEST(PlannerBuild, SharedItemsAreHighRiskAndNeverPreselected) {
    CacheFixture f;
    const auto planner = f.planner();
    // The viewer owns the parent folder .cache, not the item itself. Owning a folder extends to
    // what lies in it, so the editor's cache counts as shared.
    const OwnershipGraph twoApps = f.graph({ownedItem(f.cache, Confidence::high)},
                                           {ownedItem(f.at(".cache"), Confidence::high)});
    const auto shared = planner.proposal(f.cache, &twoApps, false);
    EXPECT_EQ(shared->classification.risk, RiskLevel::high);
    EXPECT_EQ(shared->risks.front(), "Shared with other software (Viewer).");
    EXPECT_FALSE(shared->autoSelectable);
    EXPECT_TRUE(shared->requiresIndividualConfirmation);

    // Two different apps with one display name still count as sharing. The name equal to the main
    // owner's is left out of the list, which leaves the brackets empty.
    OwnershipGraph sameName =
        f.graph({ownedItem(f.cache, Confidence::high)}, {ownedItem(f.cache, Confidence::high)});
    sameName.apps[1].name = "Editor";
    EXPECT_EQ(planner.proposal(f.cache, &sameName, false)->risks.front(),
              "Shared with other software ().");
}

TEST(PlannerBuild, LeftBehindItemsByCategory) {
    CacheFixture f;
    OwnershipGraph g = f.graph({});
    // No app in the graph owns the path; it is only listed as a candidate whose presumed app is
    // gone.
    g.orphans.push_back(OrphanCandidate{.path = f.cache,
                                        .relation = OwnershipRelation::other,
                                        .presumedBundleID = "org.gone.app",
                                        .evidence = {Evidence{"orphan", "gone", std::nullopt}}});
    StorageRule cache = plannerRule("t.cache", {"~/.cache/org.example.editor"}, DataCategory::cache,
                                    RiskLevel::safe);
    const auto cacheProposal =
        f.planner(std::vector<RulePack>{plannerPack({cache})}).proposal(f.cache, &g, false);
    // The rule says safe, but being left behind raises the risk to medium. It may still be
    // pre-selected, because a cache goes to the quarantine and can be put back.
    EXPECT_EQ(cacheProposal->classification.risk, RiskLevel::medium);
    EXPECT_EQ(cacheProposal->risks, std::vector<std::string>{leftBehind});
    EXPECT_EQ(cacheProposal->ownerBundleID, "org.gone.app");
    EXPECT_EQ(cacheProposal->ownerInstalled, false);
    EXPECT_TRUE(cacheProposal->isOrphanCandidate);
    EXPECT_TRUE(cacheProposal->autoSelectable);
    EXPECT_FALSE(cacheProposal->requiresIndividualConfirmation);
    EXPECT_EQ(cacheProposal->classification.evidence.back().kind, "orphan");

    StorageRule document = cache;
    // Only the category changes, which shows that a personal document is never pre-selected merely
    // because its app is gone.
    document.category = DataCategory::userDocument;
    const auto documentProposal =
        f.planner(std::vector<RulePack>{plannerPack({document})}).proposal(f.cache, &g, false);
    EXPECT_FALSE(documentProposal->autoSelectable);
    EXPECT_TRUE(documentProposal->requiresIndividualConfirmation);
}

TEST(PlannerBuild, OwnerNotInstalledWarnsForPersonalData) {
    CacheFixture f;
    StorageRule rule = plannerRule("t.state", {"~/.cache/org.example.editor"},
                                   DataCategory::appState, RiskLevel::medium);
    // This owner is named by the rule and is absent from the graph's apps. There is no orphan
    // entry either, so the warning comes from the rule's owner alone.
    rule.owners = {"org.missing.app"};
    const OwnershipGraph g = f.graph({});
    const auto p =
        f.planner(std::vector<RulePack>{plannerPack({rule})}).proposal(f.cache, &g, false);
    EXPECT_EQ(p->ownerInstalled, false);
    EXPECT_EQ(p->risks.front(), "The owning app does not appear to be installed; this may be "
                                "the only copy of its data.");
}

TEST(PlannerBuild, UnreadableAndPlaceholderItemsAreHeldBack) {
    CacheFixture f;
    const OwnershipGraph g = f.graph({ownedItem(f.cache, Confidence::high)});
    const auto planner = f.planner();
    // The lookup result is used without a check, so the fixture's scan must have indexed this
    // path.
    const IndexedItem row = *f.scan.index->item(f.cache);
    // The second value tells whether the unreadable warning is expected. Denied and incomplete
    // items get it, while a dataless one is held back from pre-selection without it.
    for (const auto& [flag, sentence] :
         {std::pair{ItemFlags::denied, true}, std::pair{ItemFlags::incomplete, true},
          std::pair{ItemFlags::dataless, false}}) {
        // Each round alters a fresh copy of the scanned row, so the flags don't add up from one
        // round to the next.
        IndexedItem item = row;
        item.flags = flag;
        // Rules see only the path, so the flags can't affect the classification; holding the item
        // back is the work of the build step.
        Classification c = planner.rules().classify(item.path);
        const auto p = planner.build(item, c, &g, {}, {}, false);
        EXPECT_FALSE(p->autoSelectable);
        EXPECT_EQ(contains(p->risks, "Could not be read completely; its real size and contents "
                                     "are unknown."),
                  sentence);
    }
}

// A small web project whose files all look untouched for the given number of days. The dates are
// set after the last write, which would reset them, and before the scan.
struct NodeProject : testing::PlannerFixture {
    explicit NodeProject(double idleDays) {
        file("web/package.json");
        file("web/node_modules/left-pad/index.js");
        testing::dateTree(at("web"), now, idleDays);
        scanTree();
    }
};

TEST(PlannerBuild, ProjectFoldersWaitForAYearOfIdleness) {
    NodeProject recent(100);
    const auto young = recent.planner().proposal(recent.at("web/node_modules"), nullptr, false);
    ASSERT_TRUE(young);
    EXPECT_EQ(young->classification.ruleID, "dev.node-modules");
    EXPECT_FALSE(young->autoSelectable);
    ASSERT_EQ(young->dependencies.size(), 2U);
    // The project is the folder above node_modules. The date is the first ten characters of the
    // ISO text, that is the day 100 times 86400 seconds before the fixture's fixed now.
    EXPECT_EQ(young->dependencies[0],
              "Belongs to project ~/web, last modified " +
                  recent.now.addingSeconds(-100 * 86'400.0).iso8601().substr(0, 10));

    // 400 days is past the year that 100 days fell short of, and nothing else differs between the
    // two projects.
    NodeProject old(400);
    const auto planner = old.planner();
    EXPECT_TRUE(planner.proposal(old.at("web/node_modules"), nullptr, false)->autoSelectable);
    // A running node process holds the folder back even though it has been idle long enough.
    old.activity->names = {"node"};
    const auto busy = planner.proposal(old.at("web/node_modules"), nullptr, false);
    EXPECT_FALSE(busy->autoSelectable);
    EXPECT_EQ(busy->inUseBy, std::vector<std::string>{"node"});
}

TEST(PlannerBuild, ProjectAtTheRootIsNamedSlash) {
    testing::PlannerFixture f;
    const auto planner = f.planner();
    // The item is made by hand, since a test can't place a folder in the real root. Cutting the
    // last component off /node_modules leaves nothing, and the project must then be shown as a
    // slash.
    IndexedItem item;
    item.path = "/node_modules";
    item.kind = ItemKind::directory;
    Classification c;
    c.ruleID = "dev.node-modules";
    c.category = DataCategory::buildArtifact;
    c.risk = RiskLevel::low;
    const auto p = planner.build(item, c, nullptr, {}, {}, false);
    ASSERT_FALSE(p->dependencies.empty());
    EXPECT_EQ(p->dependencies.front(), "Belongs to project /");
}

} // namespace
} // namespace orvane

/*
 * Tests the list of cleanup proposals as a whole: which items are kept, which are folded into a
 * larger one, and how the list is sorted and cut. The planner works on an index, so each test
 * first writes its files, changes owners or fakes a failing system call where needed, and only
 * then scans. The two tests on other people's projects need root to give files away and are
 * skipped otherwise. The last test asks for single paths instead of a list.
 */
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "PlannerTestSupport.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace orvane {
namespace {

using testing::pathsOf;
using testing::plannerPack;
using testing::plannerRule;

// A rule whose items are pre-selected: sure, harmless and attributed.
StorageRule selectable(std::string id, std::vector<std::string> patterns) {
    StorageRule rule = plannerRule(std::move(id), std::move(patterns));
    // The owner's name is what makes the rule attributed. A rule without it is still offered but
    // not pre-selected, and the review test below depends on that difference.
    rule.ownerName = "Tool";
    return rule;
}

// The sizes are spread so that a floor of 1 MiB separates them: big holds 2 MiB, small 512 KiB, c
// 68 KiB and d 24 KiB.
struct ListFixture : testing::PlannerFixture {
    ListFixture() {
        file("c/inner/blob", 64 * 1024);
        file("c/other", 4096);
        file("d/notes.txt", 8192);
        file("d/cache/blob", 16 * 1024);
        file("small/blob", 512 * 1024);
        file("big/blob", 2 * 1024 * 1024);
        scanTree();
    }
    std::vector<StorageRule> rules() const {
        // Two nestings are set up on purpose: c/inner lies inside another disposable folder, while
        // d/cache lies inside a document folder.
        return {selectable("t.cache", {"~/c", "~/small", "~/big"}),
                selectable("t.inner", {"~/c/inner", "~/d/cache"}),
                plannerRule("t.docs", {"~/d"}, DataCategory::userDocument)};
    }
    CleanupPlanner listPlanner() const {
        return planner(std::vector<RulePack>{plannerPack(rules())});
    }
};

TEST(PlannerProposals, UnitsFoldWhatLiesInsideDisposableOnes) {
    ListFixture f;
    // The arguments used in these tests are the ownership graph, the smallest size in bytes,
    // whether items needing manual review are included, then after one more switch the longest
    // list allowed and the folders to leave out.
    const auto list = f.listPlanner().proposals(nullptr, 0, true, false, 2000, {});
    const auto paths = pathsOf(list);
    // Removing c removes c/inner too, so the inner one is folded away. The document folder d isn't
    // disposable, so its cache keeps an entry of its own.
    EXPECT_EQ(std::count(paths.begin(), paths.end(), f.at("c/inner")), 0);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), f.at("c")), 1);
    ASSERT_EQ(std::count(paths.begin(), paths.end(), f.at("d/cache")), 1);

    const auto outer = std::find_if(list.begin(), list.end(),
                                    [&](const CleanupProposal& p) { return p.path == f.at("d"); });
    ASSERT_NE(outer, list.end());
    EXPECT_TRUE(outer->containsOtherProposals);
    const auto inner = std::find_if(list.begin(), list.end(), [&](const CleanupProposal& p) {
        return p.path == f.at("d/cache");
    });
    // The folder d contains the 16 KiB cache, and adding both would count those bytes twice. Both
    // proposals are counted, but only the inner one's size goes into the sum.
    const CleanupTotals both = CleanupPlanner::totals({*outer, *inner});
    EXPECT_EQ(both.count, 2);
    EXPECT_EQ(both.allocated, inner->size.allocated);
}

TEST(PlannerProposals, SizeFloorExclusionsAndManualReview) {
    ListFixture f;
    const auto planner = f.listPlanner();
    const auto large = pathsOf(planner.proposals(nullptr, 1024 * 1024, true, false, 2000, {}));
    EXPECT_EQ(large, std::vector<std::string>{f.at("big")});

    // Leaving out the root leaves out everything beneath it, which is every item.
    EXPECT_TRUE(planner.proposals(nullptr, 0, true, false, 2000, {"/"}).empty());
    const auto withoutD = pathsOf(planner.proposals(nullptr, 0, true, false, 2000, {f.at("d")}));
    // Finding the text at position 0 means the path begins with it, so d/cache has to be gone
    // along with d.
    EXPECT_EQ(std::count_if(withoutD.begin(), withoutD.end(),
                            [&](const std::string& p) { return p.rfind(f.at("d"), 0) == 0; }),
              0);

    // The left-out document folder does not hide the cache inside it.
    const auto selectedOnly = planner.proposals(nullptr, 0, false, false, 2000, {});
    for (const CleanupProposal& p : selectedOnly) {
        EXPECT_TRUE(p.autoSelectable) << p.path;
    }
    const auto selectedPaths = pathsOf(selectedOnly);
    EXPECT_NE(std::find(selectedPaths.begin(), selectedPaths.end(), f.at("d/cache")),
              selectedPaths.end());
}

TEST(PlannerProposals, UnreadableFoldersPassTheSizeFloor) {
    testing::PlannerFixture f;
    f.file("locked/secret", 8192);
    f.file("small/blob", 512 * 1024);
    platform::SystemCalls calls = platform::SystemCalls::real();
    // Only this call is replaced; the others stay real. Faking the refusal works for root too,
    // whom permission bits would not keep out.
    calls.openat = [](int dirFD, const char* name, int flags) {
        if (std::string_view(name) == "locked") {
            errno = EACCES;
            return -1;
        }
        return ::openat(dirFD, name, flags);
    };
    f.scanTree(std::move(calls));
    const auto planner = f.planner(
        std::vector<RulePack>{plannerPack({selectable("t.cache", {"~/locked", "~/small"})})});
    const auto list = planner.proposals(nullptr, 1024 * 1024, true, false, 2000, {});
    // The small folder's 512 KiB is below the floor and drops out. The locked one has no known
    // size, so the floor must not hide it.
    ASSERT_EQ(pathsOf(list), std::vector<std::string>{f.at("locked")});
    EXPECT_FALSE(list.front().autoSelectable);
    EXPECT_EQ(list.front().risks.back(),
              "Could not be read completely; its real size and contents are unknown.");
}

TEST(PlannerProposals, AProposalLeftOutForReviewDoesNotHideWhatIsInsideIt) {
    ListFixture f;
    // The outer rule has no owner name and needs review; the inner one is pre-selected.
    const auto planner = f.planner(std::vector<RulePack>{
        plannerPack({plannerRule("t.plain", {"~/c"}), selectable("t.inner", {"~/c/inner"})})});
    EXPECT_EQ(pathsOf(planner.proposals(nullptr, 0, true, false, 2000, {})),
              std::vector<std::string>{f.at("c")});
    // Review items are dropped before folding. In the other order c would swallow c/inner and then
    // vanish itself, leaving an empty list.
    EXPECT_EQ(pathsOf(planner.proposals(nullptr, 0, false, false, 2000, {})),
              std::vector<std::string>{f.at("c/inner")});
}

TEST(PlannerProposals, EqualSizesKeepCandidateOrder) {
    testing::PlannerFixture f;
    // Written in reverse, so the expected order can't come from the order of creation.
    for (const char* name : {"z", "m", "a"}) {
        f.file(std::string("same/") + name + "/blob", 8192);
    }
    f.scanTree();
    const auto planner =
        f.planner(std::vector<RulePack>{plannerPack({selectable("t.cache", {"~/same/*"})})});
    EXPECT_EQ(pathsOf(planner.proposals(nullptr, 0, true, false, 2000, {})),
              (std::vector<std::string>{f.at("same/a"), f.at("same/m"), f.at("same/z")}));
}

TEST(PlannerProposals, SortedSelectedFirstThenLargestAndCutAtTheLimit) {
    ListFixture f;
    const auto planner = f.listPlanner();
    const auto list = planner.proposals(nullptr, 0, true, false, 2000, {});
    ASSERT_GE(list.size(), 3U);
    // The document folder is the largest but not pre-selected, so it comes last.
    EXPECT_EQ(list.back().path, f.at("d"));
    // The bound leaves out the last entry, the document folder, because size order holds only
    // among the pre-selected ones. Adding 2 to the index also avoids the wrap that subtracting
    // from a small unsigned size would cause.
    for (std::size_t i = 0; i + 2 < list.size(); ++i) {
        EXPECT_GE(list[i].size.estimatedReclaimable, list[i + 1].size.estimatedReclaimable);
    }
    // The cut comes after sorting, so a limit of 2 keeps the first two of the full list. A
    // negative limit gives an empty list, not an unlimited one.
    const auto two = planner.proposals(nullptr, 0, true, false, 2, {});
    EXPECT_EQ(pathsOf(two), (std::vector<std::string>{list[0].path, list[1].path}));
    EXPECT_TRUE(planner.proposals(nullptr, 0, true, false, -1, {}).empty());
}

TEST(PlannerProposals, PartsOfALargerUnitAreNeverProposedAlone) {
    ListFixture f;
    const auto planner = f.planner(std::vector<RulePack>{
        plannerPack({selectable("t.outer", {"~/c/*"}), selectable("t.any", {"~/c/inner/blob"})})});
    for (const CleanupProposal& p : planner.proposals(nullptr, 0, true, false, 2000, {})) {
        EXPECT_EQ(p.classification.unitPath, p.path);
    }
}

// The fixture's tree lies in the temporary folder, as everyone's projects there do: a scan of
// the whole computer indexes them all, and another user's are no part of this user's list.
TEST(PlannerProposals, AnotherUsersProjectsInTheTemporaryFolderAreNotOffered) {
    testing::PlannerFixture f;
    // These paths start at the temporary root and not at the home folder, so home/work/app here is
    // the same place as work/app in the home lookup below.
    const auto project = [&](const std::string& folder) {
        const std::filesystem::path at = f.scan.at(folder);
        std::filesystem::create_directories(at / "node_modules/left-pad");
        std::ofstream(at / "package.json") << "{}";
        std::ofstream(at / "node_modules/left-pad/index.js") << std::string(64 * 1024, 'x');
    };
    project("others/app");
    project("mine/app");
    project("home/work/app");
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a folder to another user needs root";
    }
    const struct passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // The iterator visits what is inside the folder but not the folder itself, which is why it is
    // given away separately afterwards. Using lchown changes a link and not its target.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(f.scan.at("others"))) {
        ASSERT_EQ(::lchown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    ASSERT_EQ(::lchown(f.scan.at("others").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    // Scanned only now, so that the index is made after the owners have changed.
    f.scanTree();

    const auto list = f.planner().proposals(nullptr, 0, true, false, 2000, {});
    const auto paths = pathsOf(list);
    // This project is outside the home folder but belongs to the user running the test, so it is
    // ownership that decides and not the place.
    EXPECT_NE(std::find(paths.begin(), paths.end(), f.scan.at("mine/app/node_modules")),
              paths.end());
    EXPECT_NE(std::find(paths.begin(), paths.end(), f.at("work/app/node_modules")), paths.end());
    for (const std::string& path : paths) {
        EXPECT_FALSE(PathUtil::isSameOrInside(path, f.scan.at("others"))) << path;
    }
}

// A scan run by root over everyone's folders: another person's project, even one inside the
// home being looked at or made by root inside their folder, is theirs alone to remove; the
// system's caches, owned by root or a service account, stay offered.
TEST(PlannerProposals, AnotherPersonsProjectsAreNotOfferedWherever) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a folder to another user needs root";
    }
    testing::PlannerFixture f;
    const auto project = [&](const std::string& folder) {
        std::filesystem::create_directories(f.at(folder) + "/node_modules/left-pad");
        std::ofstream(f.at(folder) + "/package.json") << "{}";
        std::ofstream(f.at(folder) + "/node_modules/left-pad/index.js")
            << std::string(64 * 1024, 'x');
    };
    project("shared/bob/app");
    project("shared/bob/by-root");
    project("shared/service/app");
    project("mine/app");
    // The number serves as both user and group id. A failed assertion leaves only this lambda, not
    // the whole test.
    const auto give = [&](const std::string& folder, std::uint32_t uid) {
        ASSERT_EQ(::lchown(f.at(folder).c_str(), uid, uid), 0);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(f.at(folder))) {
            ASSERT_EQ(::lchown(entry.path().c_str(), uid, uid), 0);
        }
    };
    // A person's user id that no account needs to have.
    give("shared/bob", 4321);
    // Has to follow the line above, which gives the whole of bob's folder away and would overwrite
    // this owner.
    give("shared/bob/by-root", 0);
    give("shared/service", 6);
    f.scanTree();

    const auto paths = pathsOf(f.planner().proposals(nullptr, 0, true, false, 2000, {}));
    const auto offered = [&](const std::string& folder) {
        return std::find(paths.begin(), paths.end(), f.at(folder + "/node_modules")) !=
               paths.end();
    };
    EXPECT_TRUE(offered("mine/app"));
    // Owned by a service account and not by a person, so it stays in the list.
    EXPECT_TRUE(offered("shared/service/app"));
    EXPECT_FALSE(offered("shared/bob/app"));
    // Root owns this project, but the folder around it is bob's, so the owner of the item alone is
    // not enough to decide.
    EXPECT_FALSE(offered("shared/bob/by-root"));
    for (const std::string& path : paths) {
        EXPECT_FALSE(PathUtil::isSameOrInside(path, f.at("shared/bob"))) << path;
    }
}

TEST(PlannerProposal, SinglePathLookups) {
    ListFixture f;
    StorageRule guarded =
        plannerRule("t.guard", {"~/big"}, DataCategory::system, RiskLevel::protected_);
    const auto planner =
        f.planner(std::vector<RulePack>{plannerPack({guarded, selectable("t.cache", {"~/c"})})});
    // A path that isn't in the index gives no proposal, and neither does one under a protected
    // rule, even when asked for by name.
    EXPECT_FALSE(planner.proposal(f.at("nothing-here"), nullptr, false));
    EXPECT_FALSE(planner.proposal(f.at("big"), nullptr, false));
    // No rule covers this file, yet asking for it directly still gives a proposal. It carries no
    // rule identifier, is never pre-selected and must be confirmed on its own.
    const auto unruled = planner.proposal(f.at("small/blob"), nullptr, false);
    ASSERT_TRUE(unruled);
    EXPECT_FALSE(unruled->classification.ruleID);
    EXPECT_TRUE(unruled->requiresIndividualConfirmation);
    EXPECT_FALSE(unruled->autoSelectable);
}

} // namespace
} // namespace orvane

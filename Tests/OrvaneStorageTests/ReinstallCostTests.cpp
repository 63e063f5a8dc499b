/*
 * Checks two things about folders that a build or an install can bring back: the rule and note for
 * deleting one, and how many days ago its project was last worked on. The rule tests use a made-up
 * existence check first and real folders second. The activity tests give a whole tree one age and
 * then make chosen entries newer, so the number returned shows which entries were looked at.
 * Answers are cached, so once a project has been measured, a test that changes its dates asks a
 * new ProjectActivity or moves the clock on.
 */
#include "OrvaneStorage/Projects/ProjectActivity.hpp"
#include "OrvaneStorage/Projects/ReinstallCost.hpp"
#include "ProjectTestSupport.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

namespace orvane {
namespace {

// The notes are compared word for word, so a change of wording has to be made here too.
const std::string npmNote = "Reinstall needed: npm install (or yarn, pnpm) brings it back from "
                            "the project's lock file; needs the network and a few minutes.";
const std::string rebuiltNote =
    "Rebuilt by the next build: nothing is lost, it only takes build time.";
const std::string recreateNote = "Recreating it from the project's requirements; package "
                                 "versions can differ unless they are pinned.";
const std::string lostNote = "The exact packages may be lost: the project has no requirements "
                             "file to rebuild this environment from.";

TEST(ReinstallCost, RulesByNameAndSurroundings) {
    // Stands in for the disk: a path exists only if it is in this set. Nothing lies under /p/none,
    // which makes it the case without any evidence.
    const std::set<std::string> existing{
        "/p/make/Makefile",        "/p/git/.git",
        "/p/py/poetry.lock",       "/p/py/env/pyvenv.cfg",
        "/p/bare/dist/pyvenv.cfg", "/p/req/requirements.txt",
        "/p/last/environment.yml",
    };
    const auto exists = [&](const std::string& path) { return existing.contains(path); };
    using Rule = ReinstallCost::Rule;
    // Some names are enough by themselves, such as node_modules or target; build and dist need a
    // sign beside them. /p/make/build gets a rule because of /p/make/Makefile, /p/none/build gets
    // none. A pyvenv.cfg inside makes even dist an environment: /p/bare has no requirements file,
    // so /p/bare/dist gets the lost note and no number of days, while poetry.lock beside /p/py/env
    // makes that one recreatable. Names are case-sensitive, so Build and Node_modules match
    // nothing.
    const std::pair<const char*, std::optional<Rule>> cases[] = {
        {"/anywhere/node_modules", Rule{365, npmNote}},
        {"/node_modules", Rule{365, npmNote}},
        {"/p/x/.build", Rule{365, rebuiltNote}},
        {"/p/x/target", Rule{365, rebuiltNote}},
        {"/p/x/Pods", Rule{365, rebuiltNote}},
        {"/p/x/.next", Rule{365, rebuiltNote}},
        {"/p/x/.nuxt", Rule{365, rebuiltNote}},
        {"/p/x/.gradle", Rule{365, rebuiltNote}},
        {"/p/x/DerivedData", Rule{365, rebuiltNote}},
        {"/p/make/build", Rule{365, rebuiltNote}},
        {"/p/git/dist", Rule{365, rebuiltNote}},
        {"/p/none/build", std::nullopt},
        {"/p/bare/dist", Rule{std::nullopt, lostNote}},
        {"/p/py/env", Rule{365, recreateNote}},
        {"/p/req/.venv", Rule{365, recreateNote}},
        {"/p/last/venv", Rule{365, recreateNote}},
        {"/p/none/.venv", Rule{std::nullopt, lostNote}},
        {"/p/none/Node_modules", std::nullopt},
        {"/p/none/Build", std::nullopt},
        {"/p/none/src", std::nullopt},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(ReinstallCost::rule(path, exists), expected) << path;
    }
}

TEST(ReinstallCost, FixtureProjectsOnDisk) {
    testing::TemporaryFolder folder;
    folder.makeFolder("web/node_modules");
    folder.writeFile("web/package.json", 2);
    folder.makeFolder("tool/.venv");
    folder.makeFolder("tool/build");
    // Serves both folders of the project: it lets .venv be recreated and marks build as
    // rebuildable.
    folder.writeFile("tool/pyproject.toml", 1);
    folder.makeFolder("loose/build");

    // Without a second argument, rule checks the real disk.
    EXPECT_EQ(ReinstallCost::rule(folder / "web/node_modules")->note, npmNote);
    EXPECT_EQ(ReinstallCost::rule(folder / "tool/.venv")->note, recreateNote);
    EXPECT_EQ(ReinstallCost::rule(folder / "tool/build")->note, rebuiltNote);
    EXPECT_EQ(ReinstallCost::rule(folder / "loose/build"), std::nullopt);
    EXPECT_TRUE(ProjectActivity::isProject(folder / "web"));
    EXPECT_FALSE(ProjectActivity::isProject(folder / "loose"));
}

// A fixture project whose every entry is given a date, relative to one fixed "now".
class ProjectActivityTest : public ::testing::Test {
protected:
    // Must stay the first member: home is built from folder and activity from home, and members
    // are initialized in the order they are declared.
    testing::TemporaryFolder folder;
    // Whole seconds, so that file dates written and read back stay exact.
    Date now{std::floor(Date::now().secondsSince1970)};
    std::string home = folder / "home";
    ProjectActivity activity{home};

    // activity already exists at this point and was given a path with nothing there yet; the
    // folder only has to exist by the time a test asks.
    void SetUp() override { folder.makeFolder("home"); }

    // daysAgo can be a fraction, and a negative number puts the date in the future.
    void date(const std::string& relative, double daysAgo) {
        testing::dateEntry(folder.path() / relative, now, daysAgo);
    }
    // Call this after the tree is complete and before any date(): it overwrites single dates, and
    // adding an entry later would give its parent folder today's date.
    void dateAll(const std::string& relative, double daysAgo) {
        testing::dateTree(folder.path() / relative, now, daysAgo);
    }

    // The new files carry the present time, so dateAll has to follow, or the repository would look
    // as if it had been used today.
    void makeGit(const std::string& relative) {
        folder.makeFolder(relative + "/.git/logs");
        for (const char* file : {"index", "HEAD", "FETCH_HEAD", "ORIG_HEAD", "logs/HEAD"}) {
            folder.writeFile(relative + "/.git/" + file, 1);
        }
    }
};

TEST_F(ProjectActivityTest, RebuildableFoldersDoNotCountAsWork) {
    folder.makeFolder("home/web/node_modules/pkg");
    folder.makeFolder("home/web/__pycache__");
    folder.makeFolder("home/web/.git");
    folder.writeFile("home/web/index.js", 1);
    folder.writeFile("home/web/.DS_Store", 1);
    dateAll("home/web", 10);
    date("home/web/node_modules", 0);
    date("home/web/__pycache__", 0);
    date("home/web/.git", 0);
    date("home/web/.DS_Store", 0);
    // Four entries are dated today and none counts, not even the .git folder's own date; index.js
    // and the project folder leave 10. The path asked about is the rebuildable folder, and the
    // project is its parent.
    EXPECT_EQ(activity.daysSinceActive(home + "/web/node_modules", now), 10);
}

TEST_F(ProjectActivityTest, SourceFoldersAreLookedIntoOthersAreNot) {
    folder.makeFolder("home/app/src/deep");
    folder.makeFolder("home/app/docs");
    folder.writeFile("home/app/src/main.c", 1);
    folder.writeFile("home/app/docs/guide.md", 1);
    folder.writeFile("home/app/src/deep/inner.c", 1);
    dateAll("home/app", 40);
    date("home/app/docs/guide.md", 1);
    date("home/app/src/deep/inner.c", 1);
    // Both files dated one day ago stay unseen: docs is not a source folder, and inner.c lies one
    // level below what is read of src. app/build need not exist, since only its path is used.
    EXPECT_EQ(activity.daysSinceActive(home + "/app/build", now), 40);

    date("home/app/src/main.c", 5);
    // The first object still holds 40 for this project, so a new one has to measure.
    ProjectActivity fresh(home);
    EXPECT_EQ(fresh.daysSinceActive(home + "/app/build", now), 5);
}

TEST_F(ProjectActivityTest, OnlyTheFirstTwoHundredEntriesOfASourceFolderAreSeen) {
    folder.makeFolder("home/big/src");
    for (int index = 0; index < 250; ++index) {
        folder.writeFile("home/big/src/f" + std::to_string(index), 0);
    }
    dateAll("home/big", 90);
    std::vector<std::string> listed;
    // The limit follows the order in which the disk lists the folder, not the names, so the test
    // reads that order itself. listed[199] is the 200th entry and the last one seen; listed[200]
    // is the first one left out.
    for (const auto& entry : std::filesystem::directory_iterator(folder / "home/big/src")) {
        listed.push_back(entry.path().filename().string());
    }
    ASSERT_EQ(listed.size(), 250U);
    date("home/big/src/" + listed[200], 1);
    EXPECT_EQ(activity.daysSinceActive(home + "/big/dist", now), 90);
    date("home/big/src/" + listed[199], 2);
    EXPECT_EQ(ProjectActivity(home).daysSinceActive(home + "/big/dist", now), 2);
}

TEST_F(ProjectActivityTest, ThreadsShareOneCache) {
    folder.makeFolder("home/p");
    folder.writeFile("home/p/a", 1);
    dateAll("home/p", 12);
    // Sized before the threads start, so no element moves while they write, and each thread has an
    // element of its own.
    std::vector<std::optional<int>> answers(8);
    {
        // A jthread joins when it is destroyed, so the end of this block waits for all eight
        // before the answers are read.
        std::vector<std::jthread> threads;
        for (auto& answer : answers) {
            threads.emplace_back(
                [&] { answer = activity.daysSinceActive(home + "/p/node_modules", now); });
        }
    }
    for (const auto& answer : answers) {
        EXPECT_EQ(answer, 12);
    }
}

TEST_F(ProjectActivityTest, VersionControlIsFoundUpToFiveFoldersAbove) {
    makeGit("home/near");
    folder.makeFolder("home/near/a/b/project");
    folder.writeFile("home/near/a/b/project/Makefile", 1);
    dateAll("home/near", 300);
    date("home/near/.git/logs/HEAD", 3);
    // The climb passes b and a and finds the repository in near, the third folder up. Only
    // logs/HEAD is recent there, so that file alone gives the 3.
    EXPECT_EQ(activity.daysSinceActive(home + "/near/a/b/project/build", now), 3);

    // Six folders above the project is one too far; five is found.
    makeGit("home/far");
    folder.makeFolder("home/far/1/2/3/4/5/project");
    folder.makeFolder("home/far/1/2/3/4/project");
    folder.writeFile("home/far/1/2/3/4/5/project/Makefile", 1);
    folder.writeFile("home/far/1/2/3/4/project/Makefile", 1);
    dateAll("home/far", 300);
    date("home/far/.git/FETCH_HEAD", 3);
    // From this project the climb passes 5, 4, 3, 2 and 1, and far would be the sixth, so the age
    // of the project's own entries stands. One folder less makes far the fifth.
    EXPECT_EQ(activity.daysSinceActive(home + "/far/1/2/3/4/5/project/build", now), 300);
    EXPECT_EQ(activity.daysSinceActive(home + "/far/1/2/3/4/project/build", now), 3);
}

TEST_F(ProjectActivityTest, TheClimbStopsAtTheHomeFolder) {
    makeGit("home");
    folder.makeFolder("home/proj");
    folder.writeFile("home/proj/go.mod", 1);
    dateAll("home/proj", 200);
    dateAll("home/.git", 200);
    date("home/.git/index", 2);
    // The home folder itself is still searched: its repository counts for a project directly below
    // it.
    EXPECT_EQ(activity.daysSinceActive(home + "/proj/target", now), 2);

    // Puts a repository in the temporary root, one level above home2. It is just as recent but
    // lies beyond the home folder given to `other`, so the answer stays 200.
    makeGit(".");
    folder.makeFolder("home2/proj");
    folder.writeFile("home2/proj/go.mod", 1);
    dateAll("home2/proj", 200);
    dateAll(".git", 200);
    date(".git/index", 2);
    ProjectActivity other(folder / "home2");
    EXPECT_EQ(other.daysSinceActive(folder / "home2/proj/target", now), 200);
}

TEST_F(ProjectActivityTest, FutureDatesWithinADayCountAndNeverGiveNegativeDays) {
    folder.makeFolder("home/p");
    folder.writeFile("home/p/a", 1);
    folder.writeFile("home/p/b", 1);
    dateAll("home/p", 30);
    // Two days ahead is too far and is ignored, leaving the 30 of the other entries. Half a day
    // ahead is accepted below and gives 0, not a negative number.
    date("home/p/a", -2);
    EXPECT_EQ(activity.daysSinceActive(home + "/p/dist", now), 30);
    date("home/p/b", -0.5);
    EXPECT_EQ(ProjectActivity(home).daysSinceActive(home + "/p/dist", now), 0);
}

TEST_F(ProjectActivityTest, AMeasurementIsCachedForFiveMinutes) {
    folder.makeFolder("home/p");
    folder.writeFile("home/p/a", 1);
    dateAll("home/p", 20);
    EXPECT_EQ(activity.daysSinceActive(home + "/p/.venv", now), 20);
    date("home/p/a", 1);
    // Another rebuildable folder of the same project shares the entry.
    EXPECT_EQ(activity.daysSinceActive(home + "/p/node_modules", now.addingSeconds(299)), 20);
    EXPECT_EQ(activity.daysSinceActive(home + "/p/.venv", now.addingSeconds(300)), 1);
}

TEST_F(ProjectActivityTest, NoDatesGiveNothingAndAreNotCached) {
    EXPECT_EQ(activity.daysSinceActive(home + "/missing/node_modules", now), std::nullopt);
    folder.makeFolder("home/missing");
    folder.writeFile("home/missing/x", 1);
    dateAll("home/missing", 7);
    // The same object asked at the same `now` answers 7, which it could not do if the earlier
    // empty answer had been kept.
    EXPECT_EQ(activity.daysSinceActive(home + "/missing/node_modules", now), 7);
}

} // namespace
} // namespace orvane

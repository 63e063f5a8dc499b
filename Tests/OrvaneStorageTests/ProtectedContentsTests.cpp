/*
 * Checks how the rule engine finds protected places and git working copies inside a folder that is
 * itself not protected. `protectedInside` answers with a text naming the first find, or with
 * nothing, and depends on what exists on disk at the time of the call, so the tests create folders
 * between the checks. The later tests call the two static searches, `firstExisting` and
 * `repositoryBelow`, directly, to pin down how they treat links and limits.
 */
#include "OrvaneStorage/Rules/RuleEngine.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::TemporaryFolder;

StorageRule protectedRule(std::string title, std::vector<std::string> patterns) {
    StorageRule rule;
    // Built before the next line moves `title` away.
    rule.id = "protected." + title;
    rule.title = std::move(title);
    rule.patterns = std::move(patterns);
    rule.category = DataCategory::credentials;
    rule.risk = RiskLevel::protected_;
    rule.regeneration = RegenerationCost::impossible;
    return rule;
}

struct Home {
    TemporaryFolder folder;
    // Canonical, so that no link on the way to the temporary folder is left in the home path. It
    // is declared between `folder` and `engine` because it needs the first and is needed by the
    // second.
    std::string path = std::filesystem::canonical(folder.path()).string();
    RuleEngine engine{
        path,
        std::vector<RulePack>{
            RulePack{"p",
                     1,
                     1,
                     {protectedRule("SSH keys", {"~/.ssh"}),
                      protectedRule("1Password", {"~/Library/Group Containers/*.com.1password"}),
                      protectedRule("Anywhere", {"**/secrets"})}}},
        {},
        {},
        std::vector<std::string>{}};
};

TEST(ProtectedContents, ProtectedLocationsNamedBelowTheFolder) {
    Home home;
    // No protected folder exists yet, and a pattern alone is not enough for an answer.
    EXPECT_EQ(home.engine.protectedInside(home.path, false, 4, 20000), std::nullopt);
    home.folder.makeFolder(".ssh");
    EXPECT_EQ(home.engine.protectedInside(home.path, false, 4, 20000), "SSH keys (~/.ssh)");
    // The path itself, or a folder below the location, is not below it.
    EXPECT_EQ(home.engine.protectedInside(home.path + "/.ssh", false, 4, 20000), std::nullopt);
    // Any-depth patterns never count here.
    home.folder.makeFolder("work/secrets");
    EXPECT_EQ(home.engine.protectedInside(home.path + "/work", false, 4, 20000), std::nullopt);

    // Two entries fit the pattern. The expected answer is the "A" folder although "b" was made
    // first, and its capital "P" shows that matching ignores case.
    home.folder.makeFolder("Library/Group Containers/b.com.1password");
    home.folder.makeFolder("Library/Group Containers/A.com.1Password");
    home.folder.makeFolder("Library/Group Containers/other");
    EXPECT_EQ(home.engine.protectedInside(home.path + "/Library/Group Containers", false, 4, 20000),
              "1Password (~/Library/Group Containers/A.com.1Password)");
    EXPECT_EQ(home.engine.protectedInside(home.path + "/Library", false, 4, 20000),
              "1Password (~/Library/Group Containers/A.com.1Password)");
    // A path that is not absolute gives no answer, even with the search for working copies
    // switched on.
    EXPECT_EQ(home.engine.protectedInside("not/normal", true, 4, 20000), std::nullopt);
}

TEST(ProtectedContents, FirstExistingDescendsOnlyIntoRealFolders) {
    TemporaryFolder folder;
    const std::string root = std::filesystem::canonical(folder.path()).string();
    folder.makeFolder("real/inner");
    // The link leads to a folder that does hold "inner", so following it would give a find and
    // fail the first check below.
    std::filesystem::create_directory_symlink(root + "/real", root + "/link");
    const auto rest = [](std::initializer_list<const char*> texts) {
        std::vector<CompiledPattern::Component> components;
        for (const char* text : texts) {
            components.push_back(CompiledPattern::component(text));
        }
        return components;
    };
    EXPECT_EQ(RuleEngine::firstExisting(root, rest({"l*", "inner"})), std::nullopt);
    // A link may be the answer when it matches the last component; it is just not entered to look
    // for further ones.
    EXPECT_EQ(RuleEngine::firstExisting(root, rest({"l*"})), root + "/link");
    EXPECT_EQ(RuleEngine::firstExisting(root, rest({"*", "inner"})), root + "/real/inner");
    // With no components left, the starting folder is the answer.
    EXPECT_EQ(RuleEngine::firstExisting(root, rest({})), root);
}

TEST(ProtectedContents, WorkingCopiesBelowTheFolder) {
    Home home;
    home.folder.makeFolder("projects/a/app/.git");
    // The folder asked about is a working copy too, but the expected answer is the one below it.
    home.folder.makeFolder("projects/.git");
    EXPECT_EQ(home.engine.protectedInside(home.path + "/projects", true, 4, 20000),
              "a git working copy (~/projects/a/app)");
    EXPECT_EQ(home.engine.protectedInside(home.path + "/projects", false, 4, 20000), std::nullopt);
    // "a/app" lies two levels below "projects", so a depth of 1 does not reach it.
    EXPECT_EQ(home.engine.protectedInside(home.path + "/projects", true, 1, 20000), std::nullopt);
    // Here the depth would do, but a limit of 1 in place of 20000 ends the search before the
    // working copy is found.
    EXPECT_EQ(RuleEngine::repositoryBelow(home.path + "/projects", 4, 1), std::nullopt);
    // A link to a working copy is not followed.
    home.folder.makeFolder("links");
    std::filesystem::create_directory_symlink(home.path + "/projects/a/app",
                                              home.path + "/links/app");
    EXPECT_EQ(RuleEngine::repositoryBelow(home.path + "/links", 4, 20000), std::nullopt);
}

} // namespace
} // namespace orvane

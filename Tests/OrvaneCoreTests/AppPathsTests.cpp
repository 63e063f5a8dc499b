#include "OrvaneCore/Application/AppPaths.hpp"
#include "OrvaneCore/Application/DataFolderError.hpp"
#include "OrvaneCore/Application/QuarantineFolders.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <pwd.h>
#include <unistd.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;

using testing::TemporaryFolder;

fs::perms permissionsOf(const fs::path& path) {
    return fs::status(path).permissions() & fs::perms::mask;
}

AppPaths::UserDirectoryLookup lookupWith(std::map<std::string, std::string> variables,
                                         std::optional<std::string> accountHome) {
    return {
        [variables](const std::string& name) -> std::optional<std::string> {
            auto found = variables.find(name);
            if (found == variables.end()) {
                return std::nullopt;
            }
            return found->second;
        },
        [accountHome] { return accountHome; },
        {},
    };
}

TEST(AppPaths, DefaultRootFollowsTheUserDataFolder) {
    struct Case {
        std::map<std::string, std::string> variables;
        std::optional<std::string> accountHome;
        fs::path root;
    };
    const Case cases[] = {
        {{{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/ana"}}, "/home/pw", "/data/Kestrin"},
        // No data folder set: the home-based one.
        {{{"HOME", "/home/ana"}}, "/home/pw", "/home/ana/.local/share/Kestrin"},
        // Empty and relative data folders are ignored rather than resolved against the
        // current directory.
        {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/ana"}}, {}, "/home/ana/.local/share/Kestrin"},
        {{{"XDG_DATA_HOME", "rel"}, {"HOME", "/home/ana"}}, {}, "/home/ana/.local/share/Kestrin"},
        // No usable HOME: the account database's home folder.
        {{}, "/home/pw", "/home/pw/.local/share/Kestrin"},
        {{{"HOME", "relative"}}, "/home/pw", "/home/pw/.local/share/Kestrin"},
        // Nothing at all still gives an absolute path.
        {{}, {}, "/.local/share/Kestrin"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(AppPaths::defaultPaths(lookupWith(test.variables, test.accountHome)).root,
                  test.root);
    }
}

// Root with another account's folders in its environment ("sudo -E") keeps its own data
// folder; folders of its own, and every folder of an ordinary user, are taken as they are.
TEST(AppPaths, RootKeepsItsOwnDataFolderBesideAnotherAccountsHome) {
    struct Case {
        std::map<std::string, std::string> variables;
        fs::path othersFolder;
        fs::path root;
    };
    const Case cases[] = {
        {{{"HOME", "/home/ana"}}, "/home/ana", "/root/.local/share/Kestrin"},
        {{{"XDG_DATA_HOME", "/home/ana/.local/share"}, {"HOME", "/root"}},
         "/home/ana",
         "/root/.local/share/Kestrin"},
        {{{"HOME", "/srv/kestrin"}}, "/home/ana", "/srv/kestrin/.local/share/Kestrin"},
    };
    for (const auto& test : cases) {
        auto lookup = lookupWith(test.variables, "/root");
        lookup.isAnotherAccountsAsRoot = [folder = test.othersFolder](const fs::path& path) {
            return path.string().starts_with(folder.string() + "/");
        };
        EXPECT_EQ(AppPaths::defaultPaths(lookup).root, test.root);
    }
}

// The system's answer reads the owner of the nearest folder that exists, and only as root.
TEST(AppPaths, SystemLookupKnowsAnotherAccountsFolderAsRoot) {
    const auto isOthers = AppPaths::UserDirectoryLookup::system().isAnotherAccountsAsRoot;
    TemporaryFolder folder;
    const fs::path others = folder.path() / "ana";
    fs::create_directories(others);
    ASSERT_EQ(::chown(others.c_str(), 65534, 65534), ::geteuid() == 0 ? 0 : -1);
    EXPECT_EQ(isOthers(others / ".local/share/Kestrin"), ::geteuid() == 0);
    EXPECT_FALSE(isOthers(folder.path() / "own/.local/share/Kestrin"));
}

TEST(AppPaths, SystemLookupFindsTheAccountHome) {
    auto lookup = AppPaths::UserDirectoryLookup::system();
    passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(lookup.accountHome(), std::optional<std::string>(entry->pw_dir));

    AppPaths paths = AppPaths::defaultPaths();
    EXPECT_TRUE(paths.root.is_absolute());
    EXPECT_EQ(paths.root.filename(), "Kestrin");
}

TEST(AppPaths, MembersAreNamedFilesUnderRoot) {
    AppPaths paths(fs::path("/data/Kestrin"));
    const std::pair<fs::path, const char*> members[] = {
        {paths.database(), "orvane.sqlite"},  {paths.storageIndex(), "storage-index.sqlite"},
        {paths.quarantine(), "Quarantine"},   {paths.models(), "Models"},
        {paths.rulePacks(), "RulePacks"},     {paths.policyState(), "active-policies.json"},
        {paths.diagnostics(), "Diagnostics"},
    };
    for (const auto& [member, name] : members) {
        EXPECT_EQ(member, fs::path("/data/Kestrin") / name);
    }
    EXPECT_EQ(paths, AppPaths(fs::path("/data/Kestrin")));
    EXPECT_NE(paths, AppPaths(fs::path("/data/Other")));
}

TEST(AppPaths, EnsureCreatesTheTreeOwnerOnly) {
    TemporaryFolder temporary;
    AppPaths paths(temporary.path() / "nested" / "Kestrin");

    paths.ensure();

    for (const auto& folder :
         {paths.root, paths.quarantine(), paths.models(), paths.rulePacks(), paths.diagnostics()}) {
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    }
    EXPECT_EQ(permissionsOf(paths.root), fs::perms::owner_all);
    // Files are created by their owners, not by ensure.
    EXPECT_FALSE(fs::exists(paths.database()));
}

TEST(AppPaths, EnsureOnAnExistingTreeKeepsItAndResetsPermissions) {
    TemporaryFolder temporary;
    AppPaths paths(temporary.path() / "Kestrin");
    paths.ensure();
    std::ofstream(paths.quarantine() / "kept") << "data";
    fs::permissions(paths.root, fs::perms::all, fs::perm_options::replace);

    paths.ensure();

    EXPECT_EQ(permissionsOf(paths.root), fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(paths.quarantine() / "kept"));
}

TEST(AppPaths, EnsureStopsAtTheFirstFolderThatCannotBeCreated) {
    TemporaryFolder temporary;

    // The root itself is a file: the error names it and nothing is created.
    AppPaths fileRoot(temporary.path() / "Kestrin");
    std::ofstream(fileRoot.root) << "not a folder";
    try {
        fileRoot.ensure();
        FAIL() << "ensure succeeded over a file";
    } catch (const DataFolderError& error) {
        EXPECT_EQ(error.folder(), fileRoot.root);
    }
    EXPECT_TRUE(fs::is_regular_file(fileRoot.root));

    // A later folder is a file: the folders after it are not attempted, and the root's
    // permissions stay as they were.
    AppPaths paths(temporary.path() / "Other");
    fs::create_directory(paths.root);
    fs::permissions(paths.root, fs::perms::all, fs::perm_options::replace);
    std::ofstream(paths.models()) << "not a folder";
    EXPECT_THROW(paths.ensure(), DataFolderError);
    EXPECT_TRUE(fs::is_directory(paths.quarantine()));
    EXPECT_FALSE(fs::exists(paths.rulePacks()));
    EXPECT_FALSE(fs::exists(paths.diagnostics()));
    EXPECT_EQ(permissionsOf(paths.root), fs::perms::all);
}

// A folder of the data folder replaced by another kind of entry: the sentence names the entry,
// what it is and what to do, never the file system's own words.
TEST(AppPaths, AFolderReplacedByAnotherEntryIsNamedWithItsRemedy) {
    struct Case {
        const char* folder;
        std::function<void(const fs::path&)> replace;
        const char* kind;
    };
    const std::vector<Case> cases = {
        {"Diagnostics", [](const fs::path& at) { std::ofstream(at) << "x"; }, "is a file"},
        {"Models", [](const fs::path& at) { std::ofstream(at) << "x"; }, "is a file"},
        {"RulePacks", [](const fs::path& at) { fs::create_symlink("/etc/hostname", at); },
         "is a symbolic link"},
    };
    for (const Case& replaced : cases) {
        SCOPED_TRACE(replaced.folder);
        TemporaryFolder temporary;
        AppPaths paths(temporary.path() / "Kestrin");
        fs::create_directories(paths.root);
        replaced.replace(paths.root / replaced.folder);
        try {
            paths.ensure();
            FAIL() << "ensure succeeded over an entry that is no folder";
        } catch (const DataFolderError& error) {
            const std::string sentence = error.what();
            EXPECT_EQ(error.folder(), paths.root / replaced.folder);
            EXPECT_NE(sentence.find("Kestrin keeps a folder named " + std::string(replaced.folder) +
                                    " in " + paths.root.string()),
                      std::string::npos)
                << sentence;
            EXPECT_NE(sentence.find((paths.root / replaced.folder).string() + " " + replaced.kind),
                      std::string::npos)
                << sentence;
            EXPECT_NE(sentence.find("Move it out of the way"), std::string::npos) << sentence;
            EXPECT_EQ(sentence.find("filesystem error"), std::string::npos) << sentence;
        }
        // The quarantine needs none of them.
        EXPECT_NO_THROW(ensureQuarantineFolders(paths));
        EXPECT_TRUE(fs::is_directory(paths.quarantine()));
    }
}

} // namespace
} // namespace orvane

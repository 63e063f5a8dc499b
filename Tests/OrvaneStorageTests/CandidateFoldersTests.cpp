/*
 * Checks the sources that tell which folders are worth looking at and when apps and models were
 * last used. The tests of container folders, junk areas and model stores pass a made-up home and
 * compare paths and labels, so those lists must not depend on the folders existing. The tests of
 * commands, last use and load records build a temporary home with real files first and then read
 * it. The one on commands also reads the system's own folders and so expects sh on the machine.
 */
#include "OrvaneStorage/Evidence/ApplicationLastUsed.hpp"
#include "OrvaneStorage/Evidence/CandidateFolders.hpp"
#include "OrvaneStorage/Evidence/InstalledCommands.hpp"
#include "OrvaneStorage/Evidence/LMStudioLoadRecord.hpp"
#include "OrvaneStorage/Evidence/ModelStore.hpp"
#include "OrvaneStorage/Evidence/SystemJunkArea.hpp"
#include "Support/FixtureFile.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orvane {
namespace {

using testing::writeFixtureFile;

// Returns void because a fatal assertion needs that. A failure leaves this helper, not the test
// that called it.
void setAccessTime(const std::string& path, std::int64_t seconds) {
    // UTIME_OMIT keeps the modification time as it is, so just the access time changes.
    const timespec times[2] = {{seconds, 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The areas are the one thing that varies; the other arguments stay empty so that they cannot add
// to a result.
RuleEngine engineWithAreas(const std::string& home, std::vector<std::string> areas) {
    return RuleEngine(home, std::nullopt, {}, {}, std::move(areas));
}

TEST(CandidateFolders, ConventionFoldersAreTheirPlacesHereLabelledWithThosePlaces) {
    const std::string home = "/home/nobody-here";
    const auto containers = CandidateFolders::conventionContainers(home);
    // Gives nullopt for a path that is not in the list, so a missing container shows up as a
    // failed comparison.
    const auto labelOf = [&](const std::string& path) -> std::optional<std::string> {
        for (const auto& container : containers) {
            if (container.path == path) {
                return container.label;
            }
        }
        return std::nullopt;
    };
    EXPECT_EQ(labelOf(home + "/.cache"), "under ~/.cache");
    EXPECT_EQ(labelOf(home + "/.local/share"), "under ~/.local/share");
    EXPECT_EQ(labelOf(home + "/.config"), "under ~/.config");
    EXPECT_EQ(labelOf(home + "/Library/Saved Application State"),
              "under ~/Library/Saved Application State");
    // The home folder itself closes the list, after the more specific folders inside it.
    EXPECT_EQ(containers.back(),
              (CandidateFolders::Labelled{home, "hidden folder in the home directory"}));

    const auto userData = CandidateFolders::userDataContainers(home);
    ASSERT_FALSE(userData.empty());
    EXPECT_EQ(userData.front(),
              (CandidateFolders::UserData{home + "/Downloads", "in ~/Downloads", 20971520}));
}

TEST(CandidateFolders, SystemDataFoldersOnlyInsideTheRuleEnginesAreas) {
    const std::string home = "/home/nobody-here";
    const auto pathsOf = [](const std::vector<CandidateFolders::Labelled>& list) {
        std::vector<std::string> paths;
        for (const auto& entry : list) {
            paths.push_back(entry.path);
        }
        return paths;
    };
    // Two areas give three folders: the archives folder lies inside /var/cache, so that area
    // admits it too, and it comes after both.
    const auto mapped =
        CandidateFolders::systemDataContainers(engineWithAreas(home, {"/var/cache", "/var/log"}));
    EXPECT_EQ(pathsOf(mapped),
              (std::vector<std::string>{"/var/cache", "/var/log", "/var/cache/apt/archives"}));
    // Each label names the folder here, not the macOS place it stands for.
    EXPECT_EQ(mapped[0].label, "under /var/cache (all users)");
    EXPECT_EQ(mapped[2].label, "under /var/cache/apt/archives (downloaded system updates)");

    // The first of these areas becomes its two subfolders C and T, while the second adds nothing.
    const auto withTemporaryRoot = CandidateFolders::systemDataContainers(
        engineWithAreas(home, {"/private/var/folders/xy/abc", "/private/var/folders/zz/other"}));
    ASSERT_EQ(withTemporaryRoot.size(), 2u);
    EXPECT_EQ(withTemporaryRoot[0].path, "/private/var/folders/xy/abc/C");
    EXPECT_EQ(withTemporaryRoot[0].label, "per-user system cache folder (counted as System Data)");
    EXPECT_EQ(withTemporaryRoot[1].path, "/private/var/folders/xy/abc/T");
    EXPECT_TRUE(CandidateFolders::systemDataContainers(engineWithAreas(home, {})).empty());

    // The engine is given one area here, yet paths in /var/cache, /var/log and /Library/Caches
    // must count as junk. Those hold regardless of the list, whereas the per-user folder counts
    // because it is listed.
    const RuleEngine junk = engineWithAreas(home, {"/private/var/folders/xy/abc"});
    for (const char* path :
         {"/var/cache/x", "/var/log", "/Library/Caches/y", "/private/var/folders/xy/abc/T/z"}) {
        EXPECT_TRUE(isSystemJunkArea(path, junk)) << path;
    }
    // /var/logs begins with the text /var/log without lying inside it, so paths have to be
    // compared by whole components. The last path is a sibling of the listed area.
    for (const char* path : {"/var/lib/x", "/var/logs", "/private/var/folders/xy/other"}) {
        EXPECT_FALSE(isSystemJunkArea(path, junk)) << path;
    }
}

TEST(CandidateFolders, ModelStoresAreNamedOnceEach) {
    const std::string home = "/home/nobody-here";
    const auto stores = ModelStore::all(home);
    // A lower bound leaves room for more stores, but the positions 0 and 2 checked below are
    // fixed.
    ASSERT_GE(stores.size(), 6u);
    EXPECT_EQ(stores[0], (ModelStore{home + "/.lmstudio/models", 2, "LM Studio"}));
    EXPECT_EQ(stores[2], (ModelStore{home + "/.cache/huggingface/hub", 1, "Hugging Face"}));
    std::set<std::string> seen;
    for (const ModelStore& store : stores) {
        // insert reports false for a path already in the set, which would mean that two stores
        // name the same folder.
        EXPECT_TRUE(seen.insert(store.path).second) << store.path;
    }
    EXPECT_TRUE(seen.contains(home + "/.cache/llama.cpp"));
}

TEST(CandidateFolders, InstalledCommandsAreLowerCasedNamesOfTheCommandFolders) {
    testing::TemporaryFolder home;
    // This is a folder, not a program, and its name is still expected among the commands: entries
    // are taken by name without regard to their kind.
    home.makeFolder(".local/bin/FolderTool");
    home.writeFile(".local/bin/MyTool", 1);
    home.makeFolder(".cargo/bin");
    home.writeFile(".cargo/bin/ripgrep-like", 1);
    const auto commands = installedCommands(home.string());
    EXPECT_TRUE(commands.contains("mytool"));
    EXPECT_TRUE(commands.contains("foldertool"));
    EXPECT_TRUE(commands.contains("ripgrep-like"));
    // The original spelling is not kept beside the lower-case one, so a caller has to lower-case a
    // name before looking it up.
    EXPECT_FALSE(commands.contains("MyTool"));
    EXPECT_TRUE(commands.contains("sh")); // from the system's folders
}

TEST(CandidateFolders, ApplicationLastUseIsTheLatestAccessOfItsExecutables) {
    testing::TemporaryFolder apps;
    apps.makeFolder("Two.app/Contents/MacOS");
    apps.writeFile("Two.app/Contents/MacOS/main", 1);
    apps.writeFile("Two.app/Contents/MacOS/helper", 1);
    // The two executables differ by 500 seconds, and the later time, that of helper, must win over
    // main.
    setAccessTime(apps / "Two.app/Contents/MacOS/main", 1'700'000'000);
    setAccessTime(apps / "Two.app/Contents/MacOS/helper", 1'700'000'500);
    // One bundle has an executables folder with nothing in it and the next lacks the folder
    // altogether. Both must be absent from the result, not present with a zero date.
    apps.makeFolder("Empty.app/Contents/MacOS");
    apps.makeFolder("Bare.app");
    apps.writeFile("tool", 1);
    // The desktop entry is written just after this and keeps its present access time. The expected
    // 1'650'000'000 therefore has to come from the executable named in its component, though the
    // result is filed under the entry's own path.
    setAccessTime(apps / "tool", 1'650'000'000);
    writeFixtureFile(apps / "tool.desktop", "[Desktop Entry]\n");

    InstalledApp two;
    two.path = apps / "Two.app";
    InstalledApp empty;
    empty.path = apps / "Empty.app";
    InstalledApp bare;
    bare.path = apps / "Bare.app";
    InstalledApp entry;
    entry.path = apps / "tool.desktop";
    entry.components.push_back(BundleComponent{"helper", std::nullopt, "tool", apps / "tool"});

    const auto used = applicationLastUsed({two, empty, bare, entry});
    EXPECT_EQ(used, (std::map<std::string, Date>{{two.path, Date(1'700'000'500)},
                                                 {entry.path, Date(1'650'000'000)}}));
}

TEST(CandidateFolders, LMStudioLoadRecord) {
    testing::TemporaryFolder home;
    const std::string internal = home / ".lmstudio/.internal/";
    // The index ties model names to folders. A name can stand in the indexed identifier, the
    // default identifier or the base chain, and the last entry has a name but no folder, so it
    // yields nothing.
    writeFixtureFile(internal + "model-index-cache.json", R"({"models": [
        {"concreteModelDirAbsolutePath": "/m/tiny", "indexedModelIdentifier": "acme/tiny-llm@q4"},
        {"concreteModelDirAbsolutePath": "/m/two", "defaultIdentifier": "x/one",
         "virtual": {"baseChain": ["X/Two"]}},
        {"concreteModelDirAbsolutePath": "/m/never", "indexedModelIdentifier": "nobody/loaded"},
        {"indexedModelIdentifier": "no/folder"}
    ]})");
    // Without the second file there are no load times, but the indexed folders are known already.
    // That keeps a model never loaded apart from one the index does not list.
    EXPECT_EQ(LMStudioLoadRecord::read(home.string()),
              (LMStudioLoadRecord{{}, {"/m/tiny", "/m/two", "/m/never"}}));

    // Names match without regard to case and without the part from the @ on, so ACME/tiny-llm
    // finds /m/tiny. The folder /m/two is reached by x/one and x/two, and the later time wins.
    // Times are in milliseconds: 1700000000000 becomes 1'700'000'000 seconds. The two malformed
    // entries are skipped without losing the others.
    writeFixtureFile(internal + "model-data.json", R"({"json": [
        ["ACME/tiny-llm", {"lastLoadedTimestamp": 1700000000000}],
        ["x/one", {"lastLoadedTimestamp": 1600000000000}],
        ["x/two", {"lastLoadedTimestamp": 1650000000000}],
        ["broken", 3],
        ["too", {"lastLoadedTimestamp": 1}, "many"]
    ]})");
    EXPECT_EQ(
        LMStudioLoadRecord::read(home.string()),
        (LMStudioLoadRecord{{{"/m/tiny", Date(1'700'000'000)}, {"/m/two", Date(1'650'000'000)}},
                            {"/m/tiny", "/m/two", "/m/never"}}));

    // The load times are still on disk, but without a usable index no name leads to a folder, so
    // the whole record comes back empty.
    writeFixtureFile(internal + "model-index-cache.json", R"({"models": {"not": "an array"}})");
    EXPECT_EQ(LMStudioLoadRecord::read(home.string()), LMStudioLoadRecord{});
}

} // namespace
} // namespace orvane

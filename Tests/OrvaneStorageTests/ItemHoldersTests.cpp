#include "OrvaneStorage/Inventory/AppInventory.hpp"
#include "OrvaneStorage/Safety/ItemHolders.hpp"
#include "Support/FileHoldingChild.hpp"
#include "Support/LinuxDesktopHome.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace orvane {
namespace {

struct FakeProcess {
    std::vector<std::string> open;
    std::optional<std::string> executable;
    std::optional<std::string> name;
    std::optional<std::string> folder;
};

ItemHolders holdersOf(const std::map<pid_t, FakeProcess>& table, pid_t own = 9999) {
    const auto shared = std::make_shared<std::map<pid_t, FakeProcess>>(table);
    const auto get = [shared](pid_t pid) -> const FakeProcess* {
        const auto found = shared->find(pid);
        return found == shared->end() ? nullptr : &found->second;
    };
    OpenFiles::ProcessFacts facts;
    facts.processIDs = [shared] {
        std::vector<pid_t> pids;
        for (const auto& entry : *shared) {
            pids.push_back(entry.first);
        }
        return pids;
    };
    facts.openPaths = [get](pid_t pid) {
        return get(pid) ? get(pid)->open : std::vector<std::string>{};
    };
    facts.executablePath = [get](pid_t pid) {
        return get(pid) ? get(pid)->executable : std::nullopt;
    };
    facts.shortName = [get](pid_t pid) { return get(pid) ? get(pid)->name : std::nullopt; };
    facts.parentID = [](pid_t) -> std::optional<pid_t> { return 1; };
    facts.arguments = [](pid_t) { return std::vector<std::string>{}; };
    facts.ownID = own;
    return ItemHolders::read(
        facts, [get](pid_t pid) { return get(pid) ? get(pid)->folder : std::nullopt; });
}

std::vector<std::string> namesHolding(const ItemHolders& holders, const std::string& path,
                                      bool workingFolders = true) {
    std::vector<std::string> names;
    for (const auto& process : holders.holding(path, workingFolders)) {
        names.push_back(process.name);
    }
    return names;
}

// A process holds an item by a file open at or below it, by working in it or below it, or by
// running a program that lies there; a name that only begins like the item's holds nothing,
// and neither does Kestrin's own process.
TEST(ItemHolders, AProcessHoldsWhatItHasOpenWorksInOrRuns) {
    const ItemHolders holders = holdersOf({
        {10, {{"/home/me/.local/share/app/state.db"}, "/usr/bin/app", "app", "/"}},
        {11, {{"/home/me/.local/share/app2/x"}, "/usr/bin/other", "other", "/home/me"}},
        {12, {{}, "/home/me/.local/bin/mytool", "mytool", "/home/me/src/project"}},
        {13, {{}, "/usr/bin/bash", std::nullopt, "/home/me/.local/share/Caf\xC3\xA9/sub"}},
        {9999, {{"/home/me/.local/share/app/kestrin.db"}, "/usr/bin/kestrin", "kestrin", "/"}},
    });
    struct Case {
        const char* path;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"/home/me/.local/share/app", {"app"}},
        {"/home/me/.local/share/app/state.db", {"app"}},
        {"/home/me/.local/share/app/", {"app"}},
        {"/home/me/.local/share/ap", {}},
        {"/home/me/.local/share", {"app", "other", "bash"}},
        {"/home/me/.local/bin/mytool", {"mytool"}},
        {"/home/me/.local/bin", {"mytool"}},
        {"/home/me/src", {"mytool"}},
        {"/home/me/src/project/build", {}},
        // Canonically equal spellings meet.
        {"/home/me/.local/share/Cafe\xCC\x81", {"bash"}},
        {"/home/me/.local/share/app/kestrin.db", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(namesHolding(holders, c.path), c.names) << c.path;
    }
    // Asked without working folders, only open files and programs count.
    EXPECT_EQ(namesHolding(holders, "/home/me/src", false), std::vector<std::string>{});
    EXPECT_EQ(namesHolding(holders, "/home/me/.local/bin", false),
              std::vector<std::string>{"mytool"});
}

// A real program started from a copy of sleep, holding a file of its data open: the process
// list names it by its desktop entry's application where one starts the program, else by
// the process's own name.
TEST(ItemHolders, ARunningProgramIsNamedByItsApplicationOrItsOwnName) {
    const testing::TemporaryFolder folder;
    const auto root = std::filesystem::canonical(folder.path());
    testing::LinuxDesktopHome desktop(root / "home", root / "system");
    desktop.runnablePrograms();
    const testing::FileHoldingChild anki(desktop.anki(),
                                         desktop.at(".local/share/Anki2/User 1/collection.anki2"));
    const testing::FileHoldingChild frobnicator(desktop.frobnicator(),
                                                desktop.at(".config/frobnicator/Cache/data_1"),
                                                desktop.at(".local/share/frobnicator"));
    const testing::FileHoldingChild mytool(desktop.mytool(), "");

    AppInventory::Options options;
    options.applicationDirectories = std::vector<AppInventory::ApplicationDirectory>{};
    options.systemLibrary = std::nullopt;
    options.desktopEntryDirectories = std::vector<std::string>{desktop.systemEntries()};
    options.packageRoot = desktop.systemRoot().string();
    const auto apps = AppInventory(desktop.home().string(), options).installedApps();

    const ItemHolders holders = ItemHolders::system();
    struct Case {
        const char* path;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {".local/share/Anki2", {"Anki"}},
        {".local/share/Anki2/User 1/collection.anki2", {"Anki"}},
        {".local/share/Anki2/prefs21.db", {}},
        {".config/frobnicator", {"frobnicator"}},
        {".local/share/frobnicator", {"frobnicator"}},
        {".local/bin/mytool", {"mytool"}},
        {".local/share", {"Anki", "frobnicator"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ItemHolders::namesOf(holders.holding(desktop.at(c.path)), apps), c.names)
            << c.path;
    }
    // The working folder alone does not hold it when only open files are asked about.
    EXPECT_TRUE(holders.holding(desktop.at(".local/share/frobnicator"), false).empty());
}

} // namespace
} // namespace orvane

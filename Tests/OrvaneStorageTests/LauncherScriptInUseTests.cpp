// Applications whose desktop entry starts a launcher script that in turn starts the real
// program beside it, as Google Chrome, Brave and Zoom are installed in /opt.

#include "InventoryTestSupport.hpp"
#include "OrvaneStorage/Inventory/AppInventory.hpp"
#include "OrvaneStorage/Inventory/SystemProcessActivity.hpp"
#include "Platform/ChildProcess.hpp"
#include "QuarantineTestSupport.hpp"
#include "Support/TemporaryFolder.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace orvane {
namespace {

namespace fs = std::filesystem;

// A Chrome installed as its package lays it out, below a fixture root: the program
// `opt/google/chrome/chrome` (a copy of sleep), the launcher script beside it that starts it,
// the link `bin/google-chrome-stable` to the script and the desktop entry that starts the link.
struct FixtureChrome {
    fs::path root;
    fs::path program = root / "opt/google/chrome/chrome";
    fs::path launcher = root / "bin/google-chrome-stable";
    fs::path entries = root / "share/applications";

    explicit FixtureChrome(fs::path at) : root(std::move(at)) {
        fs::create_directories(program.parent_path());
        fs::copy_file(fs::canonical("/bin/sleep"), program);
        testing::writeText(program.parent_path() / "google-chrome",
                           "#!/bin/sh\nhere=$(dirname \"$(readlink -f \"$0\")\")\n"
                           "exec \"$here/chrome\" \"$@\"\n");
        fs::permissions(program.parent_path() / "google-chrome", fs::perms::owner_all);
        fs::create_directories(launcher.parent_path());
        fs::create_symlink(program.parent_path() / "google-chrome", launcher);
        testing::writeText(entries / "google-chrome.desktop",
                           "[Desktop Entry]\nType=Application\nName=Google Chrome\nExec=" +
                               launcher.string() + " %U\n");
    }

    // The launcher started as the desktop would, once the script has become `chrome`.
    platform::ChildProcess start() const {
        platform::ChildProcess child(
            launcher, {"600"},
            platform::LaunchOptions{std::nullopt, platform::Redirection::nullDevice(),
                                    platform::Redirection::nullDevice(),
                                    platform::Redirection::nullDevice(), false});
        const fs::path exe = "/proc/" + std::to_string(child.pid()) + "/exe";
        for (int attempt = 0; attempt < 1000; ++attempt) {
            std::error_code error;
            if (fs::read_symlink(exe, error) == program) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return child;
    }
};

TEST(LauncherScriptInUse, AChromeStartedThroughItsLauncherHoldsItsCache) {
    testing::QuarantineFixture fixture;
    const FixtureChrome chrome(fs::canonical(fixture.folder.path()) / "system");
    const std::string cache = fixture.makeFolder(".cache/google-chrome");
    fixture.makeFile(".cache/google-chrome/Default/Cache/data_0");

    AppInventory::Options options;
    options.applicationDirectories = std::vector<AppInventory::ApplicationDirectory>{};
    options.desktopEntryDirectories = std::vector<std::string>{chrome.entries.string()};
    options.systemLibrary = std::nullopt;
    const auto graph =
        std::make_shared<const OwnershipGraph>(AppInventory(fixture.home, options).buildGraph());
    ASSERT_EQ(graph->apps.size(), 1u);
    const auto activity = std::make_shared<const SystemProcessActivity>(
        SystemProcessActivity::programIDs(graph->apps));
    const SafetyValidator validator(
        std::make_shared<const RuleEngine>(fixture.home, std::nullopt, std::vector<RulePack>{},
                                           std::vector<std::string>{}, std::vector<std::string>{}),
        fixture.policy(), activity, {.ownership = [graph] { return graph; }});
    const auto target = testing::QuarantineFixture::target(cache);

    EXPECT_TRUE(std::holds_alternative<ValidatedTarget>(validator.validate(target)))
        << "nothing of Chrome runs yet";
    const platform::ChildProcess running = chrome.start();
    EXPECT_TRUE(activity->runningBundleIDs().contains("google-chrome"));
    EXPECT_EQ(std::get<Refusal>(validator.validate(target)),
              (Refusal{RefusalCode::inUse, "In use by Google Chrome. Quit it and try again."}));

    // Without the desktop entry the browser cache rule still knows the program by its name.
    const SafetyValidator byRule(
        std::make_shared<const RuleEngine>(fixture.home, std::nullopt, std::vector<RulePack>{},
                                           std::vector<std::string>{}, std::vector<std::string>{}),
        fixture.policy(), std::make_shared<const SystemProcessActivity>(), {});
    EXPECT_EQ(std::get<Refusal>(byRule.validate(target)).code, RefusalCode::inUse);
}

// The folders a running program is mapped through: the folder its entry's program resolves
// into, and the package's own folder of /usr/lib, but never a folder many programs share.
TEST(LauncherScriptInUse, OnlyAnApplicationsOwnFolderMapsItsPrograms) {
    const testing::TemporaryFolder temporary;
    const FixtureChrome chrome(fs::canonical(temporary.path()));
    const fs::path shared = fs::canonical(temporary.path()) / "usr/bin";
    fs::create_directories(shared);
    fs::copy_file(fs::canonical("/bin/sleep"), shared / "editor");

    const auto appFor = [](const std::string& id, const fs::path& program) {
        InstalledApp app;
        app.bundleID = id;
        app.path = "/usr/share/applications/" + id + ".desktop";
        app.components = {
            BundleComponent{"helper", std::nullopt, program.filename().string(), program.string()}};
        return app;
    };
    // Two applications kept side by side in one folder of the user's own.
    const fs::path side = fs::canonical(temporary.path()) / "Applications";
    fs::create_directories(side);
    fs::copy_file(fs::canonical("/bin/sleep"), side / "One.AppImage");
    fs::copy_file(fs::canonical("/bin/sleep"), side / "Two.AppImage");
    const auto programs = SystemProcessActivity::programIDs(
        {appFor("google-chrome", chrome.launcher), appFor("editor", shared / "editor"),
         appFor("one", side / "One.AppImage"), appFor("two", side / "Two.AppImage")});
    EXPECT_FALSE(programs.contains(side.string() + "/"));
    const std::string chromeFolder = chrome.program.parent_path().string() + "/";
    ASSERT_TRUE(programs.contains(chromeFolder));
    EXPECT_EQ(programs.at(chromeFolder), std::set<std::string>{"google-chrome"});
    EXPECT_FALSE(programs.contains(shared.string() + "/"));
    EXPECT_TRUE(programs.contains((shared / "editor").string()));

    // On a process table of files: a helper below Chrome's folder is Chrome; a program beside
    // the editor is not the editor.
    const testing::TemporaryFolder proc;
    const fs::path table = proc.path();
    const struct {
        const char* pid;
        fs::path exe;
    } processes[] = {
        {"100", chrome.program.parent_path() / "chrome_crashpad_handler"},
        {"200", shared / "other"},
    };
    for (const auto& process : processes) {
        fs::create_directories(table / process.pid);
        fs::create_symlink(process.exe, table / process.pid / "exe");
    }
    const SystemProcessActivity activity(programs, platform::ProcessTable(table.string()));
    EXPECT_EQ(activity.runningBundleIDs(), std::set<std::string>{"google-chrome"});
}

} // namespace
} // namespace orvane

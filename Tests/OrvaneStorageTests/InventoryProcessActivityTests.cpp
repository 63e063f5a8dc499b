#include "InventoryTestSupport.hpp"
#include "OrvaneStorage/Inventory/FixedProcessActivity.hpp"
#include "OrvaneStorage/Inventory/SystemProcessActivity.hpp"
#include "Support/SleepingChild.hpp"
#include "Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;

TEST(ProcessActivity, WorkedInAndRunFromCompareWholeComponents) {
    const FixedProcessActivity activity({"Finder", "SAFARI"}, {"Com.Apple.Finder"},
                                        {"/Users/a/Project/src", "/tmp/x"},
                                        {"/Applications/Foo.app/Contents/MacOS/Foo"});
    EXPECT_EQ(activity.runningProcessNames(), (std::set<std::string>{"finder", "safari"}));
    EXPECT_EQ(activity.runningBundleIDs(), std::set<std::string>{"com.apple.finder"});
    const struct {
        const char* path;
        bool workedIn;
    } folders[] = {
        {"/Users/a/Project", true},
        {"/Users/a/Project/src", true},
        {"/Users/a/Project2", false},
        {"/Users/a/Project/", false},
        {"/", true},
        {"/users/a/project", false},
    };
    for (const auto& c : folders) {
        EXPECT_EQ(activity.isWorkedIn(c.path), c.workedIn) << c.path;
    }
    EXPECT_FALSE(activity.isWorkedIn("/", std::vector<std::string>{}));
    EXPECT_TRUE(activity.isWorkedIn("/other", std::vector<std::string>{"/other/deep"}));

    EXPECT_TRUE(activity.isRunFrom("/Applications/Foo.app"));
    EXPECT_FALSE(activity.isRunFrom("/Applications/Foo.app/Contents/MacOS/Foo"));
    EXPECT_FALSE(activity.isRunFrom("/"));
    EXPECT_FALSE(activity.isRunFrom("/Applications/Foo.app",
                                    std::vector<std::string>{"/Applications/Foo.app"}));

    EXPECT_EQ(appBundleOf("/Applications/A.app/Contents/Frameworks/B.app/Contents/MacOS/B"),
              "/Applications/A.app");
    EXPECT_FALSE(appBundleOf("/usr/bin/sleep"));

    FixedProcessActivity changed = activity;
    changed.names = {"Kept As Given"};
    EXPECT_EQ(changed.runningProcessNames(), std::set<std::string>{"Kept As Given"});
}

std::optional<RunningProcess> find(const std::vector<RunningProcess>& processes, int pid) {
    for (const auto& process : processes) {
        if (process.pid == pid) {
            return process;
        }
    }
    return std::nullopt;
}

TEST(ProcessActivity, FindsAStartedChildByWorkingFolderNameAndExecutable) {
    testing::TemporaryFolder temporary;
    const fs::path root = fs::canonical(temporary.path());
    fs::create_directories(root / "Project/src");
    // An executable inside a bundle-shaped folder, with its information property list.
    const fs::path bundle = root / "Apps/Sleeper.app";
    testing::writeBundle(bundle, "com.Example.Sleeper");
    fs::create_directories(bundle / "Contents/MacOS");
    fs::copy_file(fs::canonical("/bin/sleep"), bundle / "Contents/MacOS/Sleeper");
    const testing::SleepingChild child((bundle / "Contents/MacOS/Sleeper").string(),
                      (root / "Project/src").string());

    const SystemProcessActivity activity;
    const auto byFolder = find(activity.processes({(root / "Project").string()}, {}), child.pid());
    ASSERT_TRUE(byFolder);
    EXPECT_EQ(*byFolder,
              (RunningProcess{child.pid(), "Sleeper", (bundle / "Contents/MacOS/Sleeper").string(),
                              (root / "Project/src").string(), bundle.string()}));

    const auto byName = find(activity.processes({}, {"SLEEPER"}), child.pid());
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->workingDirectory, std::nullopt);
    EXPECT_FALSE(find(activity.processes({"/"}, {}), static_cast<int>(::getpid())));
    EXPECT_TRUE(activity.processes({}, {}).empty());

    EXPECT_TRUE(activity.runningProcessNames().contains("sleeper"));
    EXPECT_TRUE(activity.runningBundleIDs().contains("com.example.sleeper"));
    EXPECT_TRUE(activity.isWorkedIn((root / "Project").string()));
    EXPECT_TRUE(activity.isRunFrom(bundle.string()));
    EXPECT_FALSE(activity.isWorkedIn((root / "Proj").string()));
}

TEST(ProcessActivity, NamesSortIgnoringCaseAndKeepTableOrderForEqualNames) {
    testing::TemporaryFolder temporary;
    const fs::path root = fs::canonical(temporary.path());
    for (const char* name : {"zoom", "safari", "Safari"}) {
        fs::create_directories(root / name);
        fs::copy_file(fs::canonical("/bin/sleep"), root / name / name);
    }
    // Started in this order, so the table lists them so (pids grow).
    const testing::SleepingChild first((root / "safari/safari").string(), root.string());
    const testing::SleepingChild second((root / "Safari/Safari").string(), root.string());
    const testing::SleepingChild third((root / "zoom/zoom").string(), root.string());
    std::vector<std::string> names;
    for (const auto& process : SystemProcessActivity().processes({root.string()}, {})) {
        names.push_back(process.name);
    }
    if (first.pid() < second.pid()) {
        EXPECT_EQ(names, (std::vector<std::string>{"safari", "Safari", "zoom"}));
    } else {
        EXPECT_EQ(names, (std::vector<std::string>{"Safari", "safari", "zoom"}));
    }
}

// A running desktop application is known by the program its entry starts, by its flatpak
// record and by the application scope systemd started it in, on a process table of files.
TEST(ProcessActivity, RunningDesktopApplicationsByProgramSandboxAndScope) {
    const testing::TemporaryFolder proc;
    const fs::path table = proc.path();
    fs::create_directories(table / "100");
    fs::create_symlink("/opt/fixture/bin/tool", table / "100/exe");
    fs::create_directories(table / "200/root");
    fs::create_symlink("/app/bin/browser", table / "200/exe");
    testing::writeText(table / "200/root/.flatpak-info",
                       "[Application]\nname=org.example.Browser\n");
    fs::create_directories(table / "300");
    fs::create_symlink("/usr/bin/editor", table / "300/exe");
    testing::writeText(table / "300/cgroup",
                       "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
                       "app-org.example.Editor-3000.scope\n");
    fs::create_directories(table / "400");
    fs::create_symlink("/usr/bin/other", table / "400/exe");

    InstalledApp tool;
    tool.bundleID = "org.example.Tool";
    tool.path = "/usr/share/applications/org.example.Tool.desktop";
    tool.components = {BundleComponent{"helper", std::nullopt, "tool", "/opt/fixture/bin/tool"}};
    InstalledApp flat;
    flat.bundleID = "org.example.Flat";
    flat.path = "/var/lib/flatpak/exports/share/applications/org.example.Flat.desktop";
    flat.components = {
        BundleComponent{"helper", std::nullopt, "flatpak", "/usr/bin/other"},
        BundleComponent{"helper", "org.example.Flat", "org.example.Flat", flat.path}};
    const auto programs = SystemProcessActivity::programIDs({tool, flat});
    EXPECT_EQ(programs.size(), 1u) << "a sandboxed entry's launcher names no application";

    const SystemProcessActivity activity(programs, platform::ProcessTable(table.string()));
    EXPECT_EQ(
        activity.runningBundleIDs(),
        (std::set<std::string>{"org.example.browser", "org.example.editor", "org.example.tool"}));
}

} // namespace
} // namespace orvane

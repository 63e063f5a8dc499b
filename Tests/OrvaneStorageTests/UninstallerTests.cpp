/*
 * Checks the removal of the application in its three stages: Targets names the places, plan()
 * turns what exists there into sentences, paths and perhaps a root command, and perform() carries
 * the plan out through replaceable effects. Root work comes first and, when it is declined, ends
 * the removal; then follow the user's quarantine, the keychain items, the files and last the
 * bundle. Tests of order record the calls, while tests of the outcome work on real files below a
 * temporary folder. The root script itself is run by a real shell, with the service manager
 * replaced.
 */
#include "OrvaneStorage/Uninstall/Uninstaller.hpp"
#include "Platform/ChildProcess.hpp"
#include "Platform/CommandSearch.hpp"
#include "Support/BuiltProgram.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

// POSIX leaves the declaration of this variable to the program. runRootCommand reads it to pass on
// the process's own environment.
extern char** environ;

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;
using Uninstaller::QuarantineChoice;

// Names a fictional home but real system places such as /etc and /var/lib, because no other root
// is given. Use it with effects that only record: real ones would act on the machine that runs the
// tests.
Uninstaller::Targets standardTargets(std::optional<std::string> appBundle = std::nullopt) {
    return Uninstaller::Targets("/home/ann/.local/share/Kestrin", "/home/ann", "ltd.vorn.kestrin",
                                std::move(appBundle),
                                "/opt/Kestrin.app/Contents/MacOS/kestrin-syshelper");
}

// Answers for exactly the listed paths. A folder does not count as existing because a file inside
// it is listed, so a test has to name each path it wants found.
Uninstaller::FileExists existing(std::set<std::string> paths) {
    return [paths = std::move(paths)](const std::string& path) { return paths.contains(path); };
}

// Effects that record every call and do nothing else.
struct RecordedEffects {
    std::vector<std::string> calls;
    bool rootFails = false;
    Uninstaller::UserQuarantineOutcome outcome;
    std::set<std::string> failingRemovals;

    Uninstaller::Effects make(Uninstaller::FileExists fileExists) {
        return Uninstaller::Effects(
            [this](const Uninstaller::RootCommand&) {
                // Recorded before the throw, so a declined password still shows up as an attempted
                // call.
                calls.push_back("runAsRoot");
                if (rootFails) {
                    throw std::runtime_error("declined");
                }
            },
            [this](QuarantineChoice choice) {
                calls.push_back("handleUserQuarantine " + std::string(rawValue(choice)));
                return outcome;
            },
            [this] {
                calls.push_back("deleteKeychainItems");
                // An arbitrary count that a test finds again in report.keychainItemsRemoved.
                return std::int64_t{2};
            },
            [this](const std::string& path) {
                // Nothing is deleted. A path in failingRemovals throws after it was recorded,
                // which lets a test see that the later steps still run.
                calls.push_back("removeItem " + path);
                if (failingRemovals.contains(path)) {
                    throw std::runtime_error("busy");
                }
            },
            [this](const std::string& path) { calls.push_back("trash " + path); },
            std::move(fileExists),
            [this](const std::string& folder) {
                calls.push_back("refreshDesktopDatabases " + folder);
            });
    }
};

TEST(UninstallerTargets, SystemPlacesAreTheLinuxOnes) {
    const auto targets = standardTargets();
    EXPECT_EQ(targets.chargePlist, "/etc/systemd/system/ltd.vorn.kestrin.charged.service");
    EXPECT_EQ(targets.chargeDaemon, "/usr/local/libexec/kestrin/ltd.vorn.kestrin.charged");
    EXPECT_EQ(targets.helperBinary, "/usr/local/libexec/kestrin/kestrin-syshelper");
    // The shared settings and the system quarantine both lie inside the support folder, so
    // removing that folder whole would take the quarantined items with it.
    EXPECT_EQ(targets.systemSupportDir, "/var/lib/kestrin");
    EXPECT_EQ(targets.sharedConfigDir, "/var/lib/kestrin/shared");
    EXPECT_EQ(targets.systemQuarantineRoot, "/var/lib/kestrin/SystemQuarantine");
    // What the installation put into the home folder, where scripts/install-desktop-entry
    // puts it.
    EXPECT_EQ(targets.userSystemFiles,
              (std::vector<std::string>{
                  "/home/ann/.local/share/applications/kestrin-app.desktop",
                  "/home/ann/.local/share/applications/kestrin-app-archive.desktop",
                  "/home/ann/.local/share/mime/packages/kestrin-archive.xml",
                  "/home/ann/.local/share/icons/hicolor/scalable/apps/kestrin-app.svg"}));
    EXPECT_EQ(targets.desktopDataDir, "/home/ann/.local/share");
    // Where Qt keeps the desktop application's own settings.
    EXPECT_EQ(targets.applicationSettingsDir, "/home/ann/.config/Kestrin");
}

// One installed state and the plan expected for it. `present` lists the paths that exist, `steps`
// the exact sentences in their order, and `administrator` whether a root command belongs to the
// plan.
struct PlanCase {
    std::string name;
    std::set<std::string> present;
    QuarantineChoice choice;
    std::int64_t userItems;
    std::int64_t systemItems;
    std::optional<std::string> appBundle;
    std::vector<std::string> steps;
    bool administrator;
};

// GoogleTest finds this function through the type's namespace and uses it to print a case by name
// instead of as raw bytes.
void PrintTo(const PlanCase& plan, std::ostream* stream) {
    *stream << plan.name;
}

// Whenever the cases below expect a root command, this sentence is the first step, so the user
// learns of the password before anything else.
const std::string passwordStep =
    "Ask once for an administrator password (for the parts outside your home folder).";
// Part of the plan in each case below, even when nothing else is installed.
const std::string dataStep =
    "Delete Kestrin's data: history, scan index, settings, AI models and the cloud API key.";

class UninstallerPlanSteps : public ::testing::TestWithParam<PlanCase> {};

TEST_P(UninstallerPlanSteps, FollowWhatIsInstalled) {
    const auto& c = GetParam();
    // The item counts are handed in by the caller. plan() itself asks only which paths exist, so
    // no case needs real files.
    const auto plan = Uninstaller::plan(standardTargets(c.appBundle), c.choice, c.userItems,
                                        c.systemItems, existing(c.present));
    EXPECT_EQ(plan.steps, c.steps);
    // The root command and the password step have to appear together: one without the other would
    // ask for a password without need, or run as root unannounced.
    EXPECT_EQ(plan.rootCommand.has_value(), c.administrator);
    EXPECT_EQ(plan.quarantine, c.choice);
    EXPECT_EQ(plan.systemQuarantineItems, c.systemItems);
    EXPECT_EQ(plan.appBundle, c.appBundle);
}

// The cases walk through what asks for root work. A left-over log file is enough, and so is a
// single item in the system quarantine with nothing installed; user items and a bundle are not.
// The order is password, charge service, helper, system items, user items, data, bundle. One item
// is worded in the singular, more in the plural, and none gives no sentence.
INSTANTIATE_TEST_SUITE_P(
    Cases, UninstallerPlanSteps,
    ::testing::Values(
        PlanCase{"nothingInstalled",
                 {},
                 QuarantineChoice::restore,
                 0,
                 0,
                 std::nullopt,
                 {dataStep},
                 false},
        PlanCase{"userItemsAndBundle",
                 {},
                 QuarantineChoice::delete_,
                 1,
                 0,
                 "/opt/Kestrin.app",
                 {"Delete the 1 item in the quarantine for good.", dataStep,
                  "Move Kestrin.app to the Trash."},
                 false},
        PlanCase{"onlyTheLogLeft",
                 {"/var/log/kestrin-charged.log"},
                 QuarantineChoice::restore,
                 0,
                 0,
                 std::nullopt,
                 {passwordStep, dataStep},
                 true},
        PlanCase{"everythingInstalled",
                 {"/etc/systemd/system/ltd.vorn.kestrin.charged.service",
                  "/usr/local/libexec/kestrin/kestrin-syshelper"},
                 QuarantineChoice::restore,
                 3,
                 2,
                 std::nullopt,
                 {passwordStep,
                  "Stop the charge-limit service and remove it. Charging goes back to normal.",
                  "Remove the system helper.",
                  "Put the 2 system items in the system quarantine back where they were.",
                  "Put the 3 items in the quarantine back where they were.", dataStep},
                 true},
        PlanCase{"oneSystemItemToRestore",
                 {},
                 QuarantineChoice::restore,
                 0,
                 1,
                 std::nullopt,
                 {passwordStep,
                  "Put the 1 system item in the system quarantine back where it was.", dataStep},
                 true},
        PlanCase{"systemItemsToDelete",
                 {"/var/lib/kestrin"},
                 QuarantineChoice::delete_,
                 0,
                 4,
                 std::nullopt,
                 {passwordStep, "Delete the 4 system items in the system quarantine for good.",
                  dataStep},
                 true}),
    [](const auto& info) { return info.param.name; });

TEST(UninstallerPlan, UserPathsAreTheDataFolderThenWhatExists) {
    const auto targets = standardTargets();
    const auto plan =
        Uninstaller::plan(targets, QuarantineChoice::restore, 0, 0,
                          existing({targets.userSystemFiles[3], targets.sharedConfigDir,
                                    targets.userSystemFiles[1], targets.applicationSettingsDir}));
    // The data folder is listed although existing() does not name it, so perform() must cope with
    // its absence.
    EXPECT_EQ(plan.userPaths,
              (std::vector<std::string>{targets.userDataDir, targets.sharedConfigDir,
                                        targets.applicationSettingsDir, targets.userSystemFiles[1],
                                        targets.userSystemFiles[3]}));
    EXPECT_EQ(plan.desktopDataDir, targets.desktopDataDir);
    // Without any installed desktop file there is no database to refresh, so the plan leaves the
    // folder empty.
    EXPECT_EQ(Uninstaller::plan(targets, QuarantineChoice::restore, 0, 0,
                                existing({targets.sharedConfigDir}))
                  .desktopDataDir,
              std::nullopt);
}

TEST(UninstallerPlan, NamesTheInstalledDesktopFilesAndTheProgramsThatStay) {
    auto targets = standardTargets();
    // Set when the programs run from a plain folder. The uninstaller only tells the user about it
    // and removes nothing there.
    targets.programFolder = "/home/ann/src/kestrin/build/bin";
    const auto plan = Uninstaller::plan(targets, QuarantineChoice::restore, 0, 0,
                                        existing({targets.userSystemFiles[0]}));
    EXPECT_EQ(plan.steps,
              (std::vector<std::string>{
                  dataStep,
                  "Remove Kestrin from the application menu and the file manager's “Open with” "
                  "choices: its desktop entries, the archive file type and its icon.",
                  "Leave Kestrin's programs in /home/ann/src/kestrin/build/bin; remove them "
                  "yourself once Kestrin has quit."}));
    // A bundle goes to the trash instead.
    targets.appBundle = "/opt/Kestrin.app";
    // programFolder is still set, yet the sentence about leaving the programs is gone: the bundle
    // takes precedence. The menu step is missing too, because no desktop file exists in this call.
    EXPECT_EQ(Uninstaller::plan(targets, QuarantineChoice::restore, 0, 0, existing({})).steps,
              (std::vector<std::string>{dataStep, "Move Kestrin.app to the Trash."}));
}

// The home of a user who started the application with scripts/kestrin-app, which installed
// its desktop entries, archive file type and icon there.
TEST(UninstallerPerform, TakesKestrinOutOfTheMenusAndTheFileTypesOfTheHome) {
    TemporaryFolder folder;
    const std::string home = folder / "home";
    const std::string data = home + "/.local/share";
    fs::create_directories(data);
    // Runs the real installation script, so the list in Targets is compared with what the script
    // writes and the two cannot drift apart unnoticed. HOME and XDG_DATA_HOME both point into the
    // temporary folder, which keeps the files out of the tester's own home. /bin/true stands in
    // for the application.
    const auto install = platform::run(
        "/bin/bash", {std::string(KESTRIN_SCRIPTS_DIR) + "/install-desktop-entry", "/bin/true"},
        std::chrono::seconds(60),
        std::vector<std::string>{"HOME=" + home, "XDG_DATA_HOME=" + data,
                                 "PATH=" + platform::commandSearchPath()});
    ASSERT_EQ(install.termination, platform::Termination::exited(0)) << install.standardError;

    // Uses the same home as the script, and a system root that does not exist, so nothing in it
    // calls for root work.
    const Uninstaller::Targets targets(folder / "data", home, "ltd.vorn.kestrin", std::nullopt,
                                       std::nullopt, folder / "system");
    for (const auto& file : targets.userSystemFiles) {
        ASSERT_TRUE(fs::exists(file)) << file << " is not what the installation script installs";
    }
    const auto plan = Uninstaller::plan(targets, QuarantineChoice::restore, 0, 0);
    // Only the first three effects are given. The others keep their defaults, which work on real
    // files, as the checks below need.
    const auto report = Uninstaller::perform(
        plan,
        Uninstaller::Effects([](const Uninstaller::RootCommand&) {},
                             [](QuarantineChoice) { return Uninstaller::UserQuarantineOutcome{}; },
                             [] { return std::int64_t{0}; }));
    EXPECT_TRUE(report.failed.empty());
    // The data folder was never created. It counts neither as removed nor as failed, so the
    // installed files alone make up the report.
    EXPECT_EQ(report.removed, targets.userSystemFiles);
    for (const auto& file : targets.userSystemFiles) {
        EXPECT_FALSE(fs::exists(file)) << file;
    }
    // The file-type database, where its tool is installed, no longer gives ".zrk" to Kestrin.
    if (platform::programOfCommand("update-mime-database", platform::commandSearchPath())) {
        // Reads the list of file patterns that the tool generates. Deleting the installed XML
        // alone would not change it: it has to be generated anew after the removal, which is what
        // the refresh step is for.
        std::ifstream globs(data + "/mime/globs2");
        const std::string text{std::istreambuf_iterator<char>(globs), {}};
        EXPECT_EQ(text.find("kestrin"), std::string::npos) << text;
    }
}

// Runs the root command for real, with the service manager left out: tests never touch the
// machine's services. `environment` entries are added to this process's own.
void runRootCommand(const Uninstaller::RootCommand& command,
                    const std::vector<std::string>& environment = {}) {
    // Works on a copy, so the caller's command stays as planned. Each full path of systemctl
    // becomes /bin/true; the new text does not contain the searched one, so the loop ends. This
    // holds only as long as the script calls the service manager by this exact path.
    auto local = command;
    for (std::size_t at; (at = local.script.find("/bin/systemctl")) != std::string::npos;) {
        local.script.replace(at, std::string("/bin/systemctl").size(), "/bin/true");
    }
    std::vector<std::string> variables;
    // The environment is an array that ends with a null pointer and has no stored length.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        variables.emplace_back(*entry);
    }
    variables.insert(variables.end(), environment.begin(), environment.end());
    const auto result =
        platform::run("/bin/sh", local.shellArguments(), std::chrono::seconds(60), variables);
    // The exception plays the part of a failed root step, and its text carries the script's error
    // output so that a test can look for a sentence in it.
    if (result.termination != platform::Termination::exited(0)) {
        throw std::runtime_error("the root script failed: " + result.standardError);
    }
}

TEST(UninstallerRootCommand, PathsAreArgumentsOfAFixedScript) {
    const auto command =
        Uninstaller::rootCommand(standardTargets(), QuarantineChoice::restore, 0, existing({}));
    // The order is a contract with the script, which knows these values only by position. The two
    // empty strings at indexes 5 and 6 hold the place of the helper and its verb, so that the
    // arguments after them do not shift when there are no system items.
    EXPECT_EQ(
        command.arguments,
        (std::vector<std::string>{
            "ltd.vorn.kestrin.charged", "/etc/systemd/system/ltd.vorn.kestrin.charged.service",
            "/usr/local/libexec/kestrin/ltd.vorn.kestrin.charged", "/var/log/kestrin-charged.log",
            "/var/lib/kestrin", "", "", "ltd.vorn.kestrin.syshelper",
            "/etc/systemd/system/ltd.vorn.kestrin.syshelper.service",
            "/usr/local/libexec/kestrin/kestrin-syshelper",
            "/run/kestrin/ltd.vorn.kestrin.syshelper.sock", "/var/lib/kestrin/shared"}));
    // The script is the same whatever the places and the choice.
    const Uninstaller::Targets elsewhere("/d", "/h", "b", std::nullopt, "/opt/k/kestrin-syshelper",
                                         "/elsewhere");
    // Different places, another choice and three system items give the same script text, so
    // everything that varies has to travel in the arguments.
    EXPECT_EQ(Uninstaller::rootCommand(elsewhere, QuarantineChoice::delete_, 3).script,
              command.script);
    EXPECT_EQ(command.script.find("/var/lib"), std::string::npos);
    EXPECT_EQ(command.shellArguments()[0], "-c");
    // After sh -c and the script, the next operand becomes $0. This name fills that position, so
    // the first real argument arrives as $1.
    EXPECT_EQ(command.shellArguments()[2], "kestrin-uninstall");
}

TEST(UninstallerRootCommand, SystemItemsGoThroughTheInstalledHelperElseTheAcceptedBundledOne) {
    const std::string installed = "/usr/local/libexec/kestrin/kestrin-syshelper";
    const std::string bundled = "/opt/Kestrin.app/Contents/MacOS/kestrin-syshelper";
    // Each row gives the choice, the number of system items, what exists, the bundled helper and
    // the two arguments expected. The installed helper wins even when a bundled one is offered.
    // With neither, the helper is empty but the verb is still passed. With no items both are
    // empty, although a helper is installed.
    const struct {
        QuarantineChoice choice;
        std::int64_t systemItems;
        std::set<std::string> existing;
        std::optional<std::string> bundled;
        std::string helper;
        std::string verb;
    } cases[] = {
        {QuarantineChoice::restore, 1, {installed}, bundled, installed, "restore-all"},
        {QuarantineChoice::delete_, 2, {installed}, bundled, installed, "empty-quarantine"},
        {QuarantineChoice::restore, 1, {}, bundled, bundled, "restore-all"},
        {QuarantineChoice::restore, 1, {}, std::nullopt, "", "restore-all"},
        {QuarantineChoice::restore, 0, {installed}, bundled, "", ""},
    };
    for (const auto& c : cases) {
        auto targets = standardTargets();
        // The bundled helper is taken without asking whether it exists: in the third row no path
        // exists and it is still used. It therefore has to be accepted before it is put into the
        // targets.
        targets.bundledSysHelper = c.bundled;
        const auto command =
            Uninstaller::rootCommand(targets, c.choice, c.systemItems, existing(c.existing));
        EXPECT_EQ(command.arguments[5], c.helper) << c.systemItems;
        EXPECT_EQ(command.arguments[6], c.verb) << c.systemItems;
    }
}

TEST(UninstallerRootCommand, NoPathCanChangeWhatTheScriptDoes) {
    TemporaryFolder folder;
    // Combines an apostrophe, a double quote, both forms of command substitution, spaces and a
    // semicolon. If the script ever used a path unquoted or evaluated it, a file named "injected"
    // would appear or the removal would miss its folders.
    const std::string root = folder / "it's $(touch injected) `touch injected` \"n;";
    const Uninstaller::Targets targets("/d", "/h", "b", std::nullopt, std::nullopt, root);
    fs::create_directories(targets.sharedConfigDir);
    fs::create_directories(targets.systemSupportDir + "/keep");
    // No charge daemon is installed here, so the script also has to end with 0 when there is
    // nothing to release; otherwise this call would throw.
    runRootCommand(Uninstaller::rootCommand(targets, QuarantineChoice::restore, 0));
    EXPECT_FALSE(fs::exists(targets.sharedConfigDir));
    EXPECT_FALSE(fs::exists(targets.systemSupportDir));
    // The removal stops at the support folder. The root above it stays, as it would have to on a
    // real machine.
    EXPECT_TRUE(fs::exists(root));
    EXPECT_FALSE(fs::exists(folder / "injected"));
    // Looks in this process's working folder as well, where a command run by the shell could have
    // left the file.
    EXPECT_FALSE(fs::exists(fs::current_path() / "injected"));
}

// A machine whose battery the installed charge service holds at 80 % through the kernel's
// end threshold, as the service leaves it when it is stopped: the real daemon program at its
// installed place, its record of the limit in the support folder.
struct CappedBatteryMachine {
    TemporaryFolder folder;
    Uninstaller::Targets targets{"/d", "/h", "b", std::nullopt, std::nullopt, folder.string()};
    fs::path battery = folder.path() / "sys/class/power_supply/BAT0";

    // Builds the files the daemon reads: a battery that reports 80 percent and is not charging, an
    // end threshold of 80, and the daemon's own note of that limit. The unit file is only a
    // placeholder, since systemctl is never called.
    CappedBatteryMachine() {
        fs::create_directories(battery);
        std::ofstream(battery / "type") << "Battery\n";
        std::ofstream(battery / "capacity") << "80\n";
        std::ofstream(battery / "status") << "Not charging\n";
        std::ofstream(battery / "charge_control_end_threshold") << "80\n";
        fs::create_directories(targets.systemSupportDir);
        std::ofstream(targets.systemSupportDir + "/native-limit") << "80\n";
        fs::create_directories(fs::path(targets.chargeDaemon).parent_path());
        fs::copy_file(testing::builtProgram("kestrin-charged"), targets.chargeDaemon);
        fs::create_directories(fs::path(targets.chargePlist).parent_path());
        std::ofstream(targets.chargePlist) << "[Service]\n";
    }
    // Returns the first line without its line break, or an empty string when the file cannot be
    // read as text.
    std::string threshold() const {
        std::ifstream file(battery / "charge_control_end_threshold");
        std::string value;
        std::getline(file, value);
        return value;
    }
    // The added variable leads the daemon to the battery files below the scratch folder instead of
    // the machine's own. It passes through the shell that runs the script.
    void uninstall() const {
        runRootCommand(Uninstaller::rootCommand(targets, QuarantineChoice::restore, 0),
                       {"KESTRIN_CHARGE_ROOT=" + folder.string()});
    }
};

TEST(UninstallerRootCommand, TheChargeServiceGivesChargingBackBeforeItIsRemoved) {
    // Without root the daemon would not release the limit, so the result would say nothing about
    // the order of the script.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the charge daemon releases its limit only as root";
    }
    const CappedBatteryMachine machine;
    machine.uninstall();
    // The threshold went from 80 to 100. The daemon that writes it is among the files gone
    // afterwards, so releasing has to come before removing.
    EXPECT_EQ(machine.threshold(), "100");
    EXPECT_FALSE(fs::exists(machine.targets.chargeDaemon));
    EXPECT_FALSE(fs::exists(machine.targets.chargePlist));
    EXPECT_FALSE(fs::exists(machine.targets.systemSupportDir));
}

TEST(UninstallerRootCommand, AChargeLimitThatCannotBeReleasedKeepsEverythingForAnotherTry) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the charge daemon releases its limit only as root";
    }
    const CappedBatteryMachine machine;
    // A threshold the kernel will not take back.
    fs::remove(machine.battery / "charge_control_end_threshold");
    // A folder in place of the file makes the write fail even for root, whom a read-only
    // permission would not stop.
    fs::create_directories(machine.battery / "charge_control_end_threshold");
    try {
        machine.uninstall();
        // Reached only if no exception came, that is, if the script ended with 0 although the
        // limit is still in force.
        ADD_FAILURE() << "the root step succeeded";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string_view(error.what()).find("releasing the charge limit failed"),
                  std::string_view::npos)
            << error.what();
    }
    // A later attempt needs the daemon, its service file and the recorded limit to release the
    // battery. The failure therefore has to stop the script before the first of them is removed.
    for (const auto& kept : {machine.targets.chargeDaemon, machine.targets.chargePlist,
                             machine.targets.systemSupportDir + "/native-limit"}) {
        EXPECT_TRUE(fs::exists(kept)) << kept;
    }
}

TEST(UninstallerHelper, OnlyAnOwnedRegularFileNobodyElseMayWriteIsAccepted) {
    TemporaryFolder folder;
    // Sets the permissions explicitly after creating the file, so the result does not depend on
    // the umask of the test run.
    const auto make = [&](const std::string& name, fs::perms perms) {
        const std::string path = folder / name;
        std::ofstream(path) << "#!/bin/sh\n";
        fs::permissions(path, perms);
        return path;
    };
    const auto rwxr_xr_x = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
    const std::string good = make("good", rwxr_xr_x);
    const std::string groupWritable = make("group", rwxr_xr_x | fs::perms::group_write);
    const std::string othersWritable = make("others", rwxr_xr_x | fs::perms::others_write);
    const std::string link = folder / "link";
    // The link leads to the accepted file, so a refusal can come only from the link itself being
    // examined and not its target.
    fs::create_symlink(good, link);
    // The first two rows use the same file with different users: permissions alone are not enough,
    // the owner counts as well. The remaining rows are refused even for the user who owns them.
    const struct {
        std::string path;
        unsigned installingUser;
        bool accepted;
    } cases[] = {
        {good, ::getuid(), true},
        {good, 4242, ::getuid() == 0}, // root's own file is always accepted
        {groupWritable, ::getuid(), false},
        {othersWritable, ::getuid(), false},
        {link, ::getuid(), false},
        {folder.string(), ::getuid(), false},
        {folder / "missing", ::getuid(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Uninstaller::acceptedHelper(c.path, c.installingUser).has_value(), c.accepted)
            << c.path << " for " << c.installingUser;
    }
    // Another user's file is accepted only for that user.
    if (::geteuid() == 0) {
        // Only root may give a file away. Afterwards the file belongs to 4242 and is accepted when
        // that user installs, but not for 4343.
        ASSERT_EQ(::chown(good.c_str(), 4242, 4242), 0);
        EXPECT_EQ(Uninstaller::acceptedHelper(good, 4242), good);
        EXPECT_EQ(Uninstaller::acceptedHelper(good, 4343), std::nullopt);
    }
}

TEST(UninstallerPerform, DeclinedRootStepCancelsEverything) {
    RecordedEffects recorded;
    recorded.rootFails = true;
    // The log file is what puts a root command into this plan. Without it the root step would be
    // skipped and could not be declined.
    const auto plan =
        Uninstaller::plan(standardTargets("/opt/Kestrin.app"), QuarantineChoice::restore, 2, 0,
                          existing({"/var/log/kestrin-charged.log"}));
    const auto report = Uninstaller::perform(plan, recorded.make(existing({"/opt/Kestrin.app"})));
    // A default report with only this flag set is compared as a whole, so a count, a path or a
    // failure slipping in would be noticed.
    Uninstaller::Report cancelled;
    cancelled.cancelled = true;
    EXPECT_EQ(report, cancelled);
    // The quarantine, the keychain and the files come after the root step, so declining the
    // password leaves them all untouched.
    EXPECT_EQ(recorded.calls, std::vector<std::string>{"runAsRoot"});
}

TEST(UninstallerPerform, WithoutRootWorkEveryStepRunsInOrder) {
    RecordedEffects recorded;
    // Three items handled. Because the choice is to delete, the report counts them as deleted and
    // leaves restored at zero.
    recorded.outcome = {.done = 3, .failed = {}};
    const auto targets = standardTargets("/opt/Kestrin.app");
    const auto plan = Uninstaller::plan(targets, QuarantineChoice::delete_, 3, 0,
                                        existing({targets.userSystemFiles[0]}));
    // Makes the first removal fail. The calls below show that the desktop file, the database
    // refresh and the bundle still have their turn.
    recorded.failingRemovals = {targets.userDataDir};
    const auto report = Uninstaller::perform(
        plan, recorded.make(
                  existing({targets.userDataDir, targets.userSystemFiles[0], "/opt/Kestrin.app"})));
    EXPECT_EQ(recorded.calls,
              (std::vector<std::string>{
                  "handleUserQuarantine delete", "deleteKeychainItems",
                  "removeItem " + targets.userDataDir, "removeItem " + targets.userSystemFiles[0],
                  "refreshDesktopDatabases " + targets.desktopDataDir, "trash /opt/Kestrin.app"}));
    EXPECT_FALSE(report.rootDone);
    EXPECT_EQ(report.deleted, 3);
    EXPECT_EQ(report.restored, 0);
    EXPECT_EQ(report.keychainItemsRemoved, 2);
    EXPECT_EQ(report.removed, std::vector<std::string>{targets.userSystemFiles[0]});
    // The text of the exception is kept beside the path, and the failed path is missing from the
    // removed ones.
    EXPECT_EQ(report.failed, (std::map<std::string, std::string>{{targets.userDataDir, "busy"}}));
    EXPECT_EQ(report.trashedApp, "/opt/Kestrin.app");
}

TEST(UninstallerPerform, ABundleOutsideAnAppFolderIsNeverTrashed) {
    RecordedEffects recorded;
    // The path exists but does not end in ".app": it is a plain build folder. Moving it to the
    // trash would take the user's own programs, so perform() has to check the name and not only
    // the existence.
    const auto plan = Uninstaller::plan(standardTargets("/home/ann/build/bin"),
                                        QuarantineChoice::restore, 0, 0, existing({}));
    const auto report =
        Uninstaller::perform(plan, recorded.make(existing({"/home/ann/build/bin"})));
    EXPECT_EQ(report.trashedApp, std::nullopt);
    for (const auto& call : recorded.calls) {
        EXPECT_FALSE(call.starts_with("trash")) << call;
    }
}

// Effects whose user quarantine step answers `outcome` and that do nothing else but remove.
Uninstaller::Effects effectsHandling(Uninstaller::UserQuarantineOutcome outcome) {
    return Uninstaller::Effects([](const Uninstaller::RootCommand&) {},
                                [outcome](QuarantineChoice) { return outcome; },
                                [] { return std::int64_t{0}; });
}

// Items that could not be put back must not go with the data folder: they are kept in a
// visible folder of the home folder, under a new name when that is taken.
TEST(UninstallerPerform, ItemsNotHandledAreKeptInAVisibleFolder) {
    TemporaryFolder folder;
    const std::string data = folder / "home/.local/share/Kestrin";
    // Each entry is created as a folder, even the one named like a database, since only its
    // presence and its removal are checked.
    for (const auto* entry : {"Quarantine/B/7-item", "index.sqlite", "Models/m"}) {
        fs::create_directories(fs::path(data) / entry);
    }
    // Occupies the usual name, so the kept items have to go to "Kestrin Quarantine 2" and must not
    // be mixed with the older ones.
    fs::create_directories(folder / "home/Kestrin Quarantine/older");
    const Uninstaller::Targets targets(data, folder / "home", "ltd.vorn.kestrin", std::nullopt,
                                       std::nullopt, folder / "system");
    const auto plan = Uninstaller::plan(targets, QuarantineChoice::restore, 2, 0);
    // The outcome says that nothing was handled and that two paths failed. Those two are what
    // makes perform() move the quarantine out before it removes the data folder.
    const auto report =
        Uninstaller::perform(plan, effectsHandling({.done = 0, .failed = {"/a", "/b"}}));
    const std::string kept = folder / "home/Kestrin Quarantine 2";
    EXPECT_EQ(report.notRestored, (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(report.keptQuarantine, kept);
    EXPECT_TRUE(fs::exists(kept + "/B/7-item"));
    EXPECT_TRUE(fs::exists(folder / "home/Kestrin Quarantine/older"));
    // With the quarantine moved away, the data folder can go as a whole and is reported as one
    // path.
    EXPECT_EQ(report.removed, std::vector<std::string>{data});
    EXPECT_FALSE(fs::exists(data));
    EXPECT_TRUE(report.failed.empty());

    // Everything put back: nothing is kept.
    fs::create_directories(fs::path(data) / "Quarantine");
    // The same plan is carried out a second time on a data folder made anew. What is kept depends
    // on the outcome of this run, not on the plan.
    EXPECT_EQ(Uninstaller::perform(plan, effectsHandling({.done = 2, .failed = {}})).keptQuarantine,
              std::nullopt);
    EXPECT_FALSE(fs::exists(data));
}

// A quarantine whose journal cannot be read is neither put back nor deleted: the plan says it
// is kept, and the whole folder goes to the visible one; an empty one is not kept.
TEST(UninstallerPerform, AnUnreadQuarantineIsKeptWhole) {
    TemporaryFolder folder;
    const std::string data = folder / "home/.local/share/Kestrin";
    for (const auto* entry : {"Quarantine/B/7-item", "Models/m"}) {
        fs::create_directories(fs::path(data) / entry);
    }
    const Uninstaller::Targets targets(data, folder / "home", "ltd.vorn.kestrin", std::nullopt,
                                       std::nullopt, folder / "system");
    const std::string kept = folder / "home/Kestrin Quarantine";
    // No number in place of the item count means that the journal could not be read, which is
    // different from zero items. The choice is to delete, yet nothing may be deleted unseen.
    const auto plan = Uninstaller::plan(targets, QuarantineChoice::delete_, std::nullopt, 0);
    EXPECT_EQ(plan.steps.front(), "Keep the quarantine, whose journal could not be read, in " +
                                      kept + "; nothing in it is put back or deleted.");
    const auto report = Uninstaller::perform(plan, effectsHandling({.unread = true}));
    EXPECT_TRUE(report.quarantineUnread);
    EXPECT_EQ(report.keptQuarantine, kept);
    EXPECT_TRUE(fs::exists(kept + "/B/7-item"));
    EXPECT_FALSE(fs::exists(data));

    fs::create_directories(fs::path(data) / "Quarantine");
    // Only the sentence about the data is left: an empty quarantine folder holds nothing worth
    // keeping, even when its journal is unreadable.
    EXPECT_EQ(Uninstaller::plan(targets, QuarantineChoice::delete_, std::nullopt, 0).steps.size(),
              1u)
        << "an empty quarantine is not mentioned";
    // Reuses the first plan, which still announces a kept quarantine. perform() looks at the
    // folder itself, finds it empty and removes it with the data.
    const auto emptyReport = Uninstaller::perform(plan, effectsHandling({.unread = true}));
    EXPECT_EQ(emptyReport.keptQuarantine, std::nullopt);
    EXPECT_FALSE(fs::exists(data));
}

TEST(UninstallerPerform, AQuarantineThatCannotBeMovedStaysInTheDataFolder) {
    TemporaryFolder folder;
    const std::string data = folder / "Kestrin";
    for (const auto* entry : {"Quarantine/item", "index.sqlite", "Models/m"}) {
        fs::create_directories(fs::path(data) / entry);
    }
    // No home folder to move the items into.
    const Uninstaller::Targets targets(data, folder / "no-home", "ltd.vorn.kestrin", std::nullopt,
                                       std::nullopt, folder / "system");
    const auto plan = Uninstaller::plan(targets, QuarantineChoice::restore, 2, 0);
    // The folder named as home was never created, so the move out of the data folder fails.
    const auto report =
        Uninstaller::perform(plan, effectsHandling({.done = 0, .failed = {"/a", "/b"}}));
    // The report then names the original place as the one where the items are kept, and lists the
    // same path as a failure.
    EXPECT_EQ(report.keptQuarantine, data + "/Quarantine");
    EXPECT_EQ(report.failed.size(), 1u);
    EXPECT_TRUE(report.failed.contains(data + "/Quarantine"));
    // Because the quarantine has to stay, the data folder cannot go as a whole and its other
    // entries are removed one by one. They are compared as sets, since a folder is listed in no
    // fixed order.
    EXPECT_EQ(std::set<std::string>(report.removed.begin(), report.removed.end()),
              (std::set<std::string>{data + "/index.sqlite", data + "/Models"}));
    EXPECT_TRUE(fs::exists(fs::path(data) / "Quarantine/item"));
    EXPECT_FALSE(fs::exists(fs::path(data) / "Models"));
}

// A system root in a temporary folder with both services installed, a support folder and
// a stand-in system helper that notes each verb it is given and then puts the quarantine
// item back.
struct InstalledSystem {
    TemporaryFolder folder;
    Uninstaller::Targets targets{folder / "home/.local/share/Kestrin",
                                 folder / "home",
                                 "ltd.vorn.kestrin",
                                 std::nullopt,
                                 std::nullopt,
                                 folder / "system"};
    std::string helperLog = folder / "helper.log";
    // An absolute path that already contains the scratch folder. Appended to the stamp folder it
    // repeats that path there, just as the quarantine keeps an original path whole.
    std::string item = folder / "system/var/cache/thing";

    InstalledSystem() {
        // Each file needs its parent folder first. The content does not matter; the daemon is
        // replaced below by a script that can be run.
        for (const auto& file :
             {targets.chargePlist, targets.chargeDaemon, targets.chargeLog, targets.helperPlist,
              targets.systemSupportDir + "/charge-status.json",
              targets.systemQuarantineRoot + "/20261214-120000" + item}) {
            fs::create_directories(fs::path(file).parent_path());
            std::ofstream(file) << "x";
        }
        fs::create_directories(targets.sharedConfigDir);
        fs::create_directories(fs::path(item).parent_path());
        // The charge daemon gives charging back when asked to release it.
        std::ofstream(targets.chargeDaemon, std::ios::trunc) << "#!/bin/sh\nexit 0\n";
        fs::permissions(targets.chargeDaemon, fs::perms::owner_all);
        // Notes its verb and then moves the item back whatever the verb was, so a test has to read
        // the log to learn what was asked. The paths are in single quotes because they are written
        // into the script's text.
        std::ofstream(targets.helperBinary)
            << "#!/bin/sh\necho \"$1\" >> '" << helperLog << "'\n/bin/mv '"
            << targets.systemQuarantineRoot << "/20261214-120000" << item << "' '" << item << "'\n";
        fs::permissions(targets.helperBinary, fs::perms::owner_all);
    }

    // Only the root step does real work through the shell. The user's quarantine and the keychain
    // answer that there was nothing to do.
    Uninstaller::Effects effects() const {
        return Uninstaller::Effects(
            [](const Uninstaller::RootCommand& command) { runRootCommand(command); },
            [](QuarantineChoice) { return Uninstaller::UserQuarantineOutcome{}; },
            [] { return std::int64_t{0}; });
    }
};

TEST(UninstallerPerform, SystemItemsArePutBackBeforeTheHelperGoes) {
    InstalledSystem system;
    // One system item makes the plan pass the installed helper and its verb to the root script.
    const auto plan = Uninstaller::plan(system.targets, QuarantineChoice::restore, 0, 1);
    const auto report = Uninstaller::perform(plan, system.effects());
    EXPECT_TRUE(report.rootDone);
    std::ifstream log(system.helperLog);
    std::string verb;
    std::getline(log, verb);
    EXPECT_EQ(verb, "restore-all");
    // The helper is what moves the item, so the item can be back only if the helper ran before it
    // and the support folder were removed.
    EXPECT_TRUE(fs::exists(system.item));
    for (const auto& gone :
         {system.targets.helperBinary, system.targets.helperPlist, system.targets.chargePlist,
          system.targets.chargeDaemon, system.targets.chargeLog, system.targets.systemSupportDir}) {
        EXPECT_FALSE(fs::exists(gone)) << gone;
    }
}

TEST(UninstallerPerform, AFailingHelperKeepsTheSystemQuarantine) {
    InstalledSystem system;
    // Rewriting the file keeps its permissions, so the script can still be run and its exit code
    // is what fails.
    std::ofstream(system.targets.helperBinary) << "#!/bin/sh\nexit 1\n";
    const auto plan = Uninstaller::plan(system.targets, QuarantineChoice::delete_, 0, 1);
    const auto report = Uninstaller::perform(plan, system.effects());
    // A helper that fails does not fail the root step: the services and the rest of the support
    // folder still go, and only the quarantine is spared, so that its items are not lost.
    EXPECT_TRUE(report.rootDone);
    EXPECT_TRUE(fs::exists(system.targets.systemQuarantineRoot + "/20261214-120000" + system.item));
    EXPECT_FALSE(fs::exists(system.targets.systemSupportDir + "/charge-status.json"));
    EXPECT_FALSE(fs::exists(system.targets.helperBinary));
}

TEST(UninstallerPerform, ADamagedManifestRefusesBeforeAnythingIsDone) {
    InstalledSystem system;
    // With a manifest that cannot be read nobody can tell what the quarantine holds, so the number
    // 0 given to the plan below proves nothing.
    std::ofstream(system.targets.systemQuarantineRoot + "/manifest.json") << "{not json";
    RecordedEffects recorded;
    const auto plan = Uninstaller::plan(system.targets, QuarantineChoice::restore, 0, 0);
    // Thrown to the caller instead of being noted in a report. The real file check is used, so the
    // planted manifest can be found, while the other effects are only recorded.
    EXPECT_THROW(Uninstaller::perform(plan, recorded.make(Uninstaller::Effects::defaultFileExists)),
                 Uninstaller::DamagedQuarantineManifest);
    EXPECT_TRUE(recorded.calls.empty());
    EXPECT_TRUE(fs::exists(system.targets.systemQuarantineRoot + "/20261214-120000" + system.item));
}

// Removing the data folder would delete what the quarantine holds unseen: while the caller
// reports such entries, nothing at all is done, and the sentence says where to look.
TEST(UninstallerPerform, UnaccountedUserQuarantineEntriesRefuseBeforeAnythingIsDone) {
    RecordedEffects recorded;
    auto plan = Uninstaller::plan(standardTargets(), QuarantineChoice::delete_, 1, 0,
                                  [](const std::string&) { return true; });
    // Filled in by the caller after planning; perform() checks it before the first effect.
    plan.unaccountedUserItems = {"/home/ann/.local/share/Kestrin/Quarantine/B/7-notes",
                                 "/home/ann/.local/share/Kestrin/Quarantine/B/8-old"};
    try {
        Uninstaller::perform(plan, recorded.make([](const std::string&) { return true; }));
        ADD_FAILURE() << "not refused";
    } catch (const Uninstaller::UnaccountedQuarantineItems& error) {
        // The sentence names the first entry and counts the others: two entries give one path and
        // "1 more".
        EXPECT_STREQ(error.what(),
                     "the quarantine holds items its journal does not show, such as "
                     "/home/ann/.local/share/Kestrin/Quarantine/B/7-notes (and 1 more); move them "
                     "out of the quarantine folder, then uninstall again. Nothing was changed");
    }
    // Empty even though every path is said to exist, so neither the root step nor a removal was
    // started.
    EXPECT_TRUE(recorded.calls.empty());
}

} // namespace
} // namespace orvane

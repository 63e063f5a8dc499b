#include "OrvaneStorage/Uninstall/Uninstaller.hpp"
#include "Platform/ChildProcess.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;
using Uninstaller::QuarantineChoice;

Uninstaller::Targets standardTargets(std::optional<std::string> appBundle = std::nullopt) {
    return Uninstaller::Targets("/home/ann/.local/share/Kestrin", "/home/ann", "ltd.vorn.kestrin",
                                std::move(appBundle),
                                "/opt/Kestrin.app/Contents/MacOS/kestrin-syshelper");
}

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
            [this](const std::string&) {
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
                return std::int64_t{2};
            },
            [this](const std::string& path) {
                calls.push_back("removeItem " + path);
                if (failingRemovals.contains(path)) {
                    throw std::runtime_error("busy");
                }
            },
            [this](const std::string& path) { calls.push_back("trash " + path); },
            std::move(fileExists));
    }
};

TEST(UninstallerTargets, SystemPlacesAreTheLinuxOnes) {
    const auto targets = standardTargets();
    EXPECT_EQ(targets.chargePlist, "/etc/systemd/system/ltd.vorn.kestrin.charged.service");
    EXPECT_EQ(targets.chargeDaemon, "/usr/local/libexec/kestrin/ltd.vorn.kestrin.charged");
    EXPECT_EQ(targets.helperBinary, "/usr/local/libexec/kestrin/kestrin-syshelper");
    EXPECT_EQ(targets.systemSupportDir, "/var/lib/kestrin");
    EXPECT_EQ(targets.sharedConfigDir, "/var/lib/kestrin/shared");
    EXPECT_EQ(targets.systemQuarantineRoot, "/var/lib/kestrin/SystemQuarantine");
    ASSERT_EQ(targets.userSystemFiles.size(), 6U);
    EXPECT_EQ(targets.userSystemFiles[1], "/home/ann/.cache/ltd.vorn.kestrin");
}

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

void PrintTo(const PlanCase& plan, std::ostream* stream) {
    *stream << plan.name;
}

const std::string passwordStep =
    "Ask once for an administrator password (for the parts outside your home folder).";
const std::string dataStep =
    "Delete Kestrin's data: history, scan index, settings, AI models and the cloud API key.";

class UninstallerPlanSteps : public ::testing::TestWithParam<PlanCase> {};

TEST_P(UninstallerPlanSteps, FollowWhatIsInstalled) {
    const auto& c = GetParam();
    const auto plan = Uninstaller::plan(standardTargets(c.appBundle), c.choice, c.userItems,
                                        c.systemItems, existing(c.present));
    EXPECT_EQ(plan.steps, c.steps);
    EXPECT_EQ(plan.rootCommand.has_value(), c.administrator);
    EXPECT_EQ(plan.quarantine, c.choice);
    EXPECT_EQ(plan.systemQuarantineItems, c.systemItems);
    EXPECT_EQ(plan.appBundle, c.appBundle);
}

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
                  "Put the 1 system item in the system quarantine back where they were.", dataStep},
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
                          existing({targets.userSystemFiles[4], targets.sharedConfigDir,
                                    targets.userSystemFiles[1]}));
    EXPECT_EQ(plan.userPaths,
              (std::vector<std::string>{targets.userDataDir, targets.sharedConfigDir,
                                        targets.userSystemFiles[1], targets.userSystemFiles[4]}));
}

TEST(UninstallerRootCommand, StandardScriptWithoutSystemItems) {
    EXPECT_EQ(
        Uninstaller::rootCommand(standardTargets(), QuarantineChoice::restore, 0),
        "/bin/systemctl disable --now ltd.vorn.kestrin.charged.service 2>/dev/null || true; "
        "/bin/rm -f '/etc/systemd/system/ltd.vorn.kestrin.charged.service' "
        "'/usr/local/libexec/kestrin/ltd.vorn.kestrin.charged' '/var/log/kestrin-charged.log'; "
        "/bin/rm -rf '/var/lib/kestrin'; "
        "/bin/systemctl disable --now ltd.vorn.kestrin.syshelper.service 2>/dev/null || true; "
        "/bin/rm -f '/etc/systemd/system/ltd.vorn.kestrin.syshelper.service' "
        "'/usr/local/libexec/kestrin/kestrin-syshelper' "
        "'/run/kestrin/ltd.vorn.kestrin.syshelper.sock'; "
        "/bin/rm -rf '/var/lib/kestrin/shared'");
}

TEST(UninstallerRootCommand, SystemItemsGoThroughTheInstalledHelperBeforeItIsRemoved) {
    const struct {
        QuarantineChoice choice;
        std::string verb;
    } cases[] = {{QuarantineChoice::restore, "restore-all"},
                 {QuarantineChoice::delete_, "empty-quarantine"}};
    for (const auto& c : cases) {
        const auto script = Uninstaller::rootCommand(standardTargets(), c.choice, 1);
        const std::string support =
            "if '/usr/local/libexec/kestrin/kestrin-syshelper' " + c.verb +
            " >/dev/null; then /bin/rm -rf '/var/lib/kestrin'; else /bin/rm -f "
            "'/var/lib/kestrin/charge-status.json'; fi; ";
        const auto at = script.find(support);
        ASSERT_NE(at, std::string::npos) << script;
        EXPECT_LT(at, script.find("/bin/rm -f '/etc/systemd/system/ltd.vorn.kestrin.syshelper"));
        EXPECT_EQ(script.find("/opt/Kestrin.app"), std::string::npos);
    }
}

TEST(UninstallerRootCommand, QuotesInsidePathsAreEscaped) {
    TemporaryFolder folder;
    const std::string root = folder / "it's here";
    const Uninstaller::Targets targets("/d", "/h", "b", std::nullopt, std::nullopt, root);
    const auto script = Uninstaller::rootCommand(targets, QuarantineChoice::restore, 0);
    EXPECT_NE(script.find("/bin/rm -rf '" + folder.string() + "/it'\\''s here/var/lib/kestrin'"),
              std::string::npos)
        << script;
    // The shell reads the quoted path back as it was: the last command removes it.
    fs::create_directories(targets.sharedConfigDir);
    const auto result = platform::run(
        "/bin/sh", std::vector<std::string>{"-c", script.substr(script.rfind("; ") + 2)},
        std::chrono::seconds(30));
    ASSERT_TRUE(result.termination);
    EXPECT_FALSE(fs::exists(targets.sharedConfigDir));
}

TEST(UninstallerPerform, DeclinedRootStepCancelsEverything) {
    RecordedEffects recorded;
    recorded.rootFails = true;
    const auto plan =
        Uninstaller::plan(standardTargets("/opt/Kestrin.app"), QuarantineChoice::restore, 2, 0,
                          existing({"/var/log/kestrin-charged.log"}));
    const auto report = Uninstaller::perform(plan, recorded.make(existing({"/opt/Kestrin.app"})));
    Uninstaller::Report cancelled;
    cancelled.cancelled = true;
    EXPECT_EQ(report, cancelled);
    EXPECT_EQ(recorded.calls, std::vector<std::string>{"runAsRoot"});
}

TEST(UninstallerPerform, WithoutRootWorkEveryStepRunsInOrder) {
    RecordedEffects recorded;
    recorded.outcome = {.done = 3, .failed = {}};
    const auto targets = standardTargets("/opt/Kestrin.app");
    const auto plan = Uninstaller::plan(targets, QuarantineChoice::delete_, 3, 0,
                                        existing({targets.userSystemFiles[0]}));
    recorded.failingRemovals = {targets.userDataDir};
    const auto report = Uninstaller::perform(
        plan, recorded.make(
                  existing({targets.userDataDir, targets.userSystemFiles[0], "/opt/Kestrin.app"})));
    EXPECT_EQ(recorded.calls,
              (std::vector<std::string>{"handleUserQuarantine delete", "deleteKeychainItems",
                                        "removeItem " + targets.userDataDir,
                                        "removeItem " + targets.userSystemFiles[0],
                                        "trash /opt/Kestrin.app"}));
    EXPECT_FALSE(report.rootDone);
    EXPECT_EQ(report.deleted, 3);
    EXPECT_EQ(report.restored, 0);
    EXPECT_EQ(report.keychainItemsRemoved, 2);
    EXPECT_EQ(report.removed, std::vector<std::string>{targets.userSystemFiles[0]});
    EXPECT_EQ(report.failed, (std::map<std::string, std::string>{{targets.userDataDir, "busy"}}));
    EXPECT_EQ(report.trashedApp, "/opt/Kestrin.app");
}

TEST(UninstallerPerform, ABundleOutsideAnAppFolderIsNeverTrashed) {
    RecordedEffects recorded;
    const auto plan = Uninstaller::plan(standardTargets("/home/ann/build/bin"),
                                        QuarantineChoice::restore, 0, 0, existing({}));
    const auto report =
        Uninstaller::perform(plan, recorded.make(existing({"/home/ann/build/bin"})));
    EXPECT_EQ(report.trashedApp, std::nullopt);
    for (const auto& call : recorded.calls) {
        EXPECT_FALSE(call.starts_with("trash")) << call;
    }
}

TEST(UninstallerPerform, ItemsNotHandledKeepTheQuarantineFolder) {
    TemporaryFolder folder;
    const std::string data = folder / "Kestrin";
    for (const auto* entry : {"Quarantine/item", "index.sqlite", "Models/m"}) {
        fs::create_directories(fs::path(data) / entry);
    }
    const Uninstaller::Targets targets(data, folder / "home", "ltd.vorn.kestrin", std::nullopt,
                                       std::nullopt, folder / "system");
    const auto plan = Uninstaller::plan(targets, QuarantineChoice::restore, 2, 0);
    const Uninstaller::Effects effects(
        [](const std::string&) {},
        [](QuarantineChoice) {
            return Uninstaller::UserQuarantineOutcome{.done = 0, .failed = {"/a", "/b"}};
        },
        [] { return std::int64_t{0}; });
    const auto report = Uninstaller::perform(plan, effects);
    EXPECT_EQ(report.notRestored, (std::vector<std::string>{"/a", "/b"}));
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
    std::string item = folder / "system/var/cache/thing";

    InstalledSystem() {
        for (const auto& file :
             {targets.chargePlist, targets.chargeDaemon, targets.chargeLog, targets.helperPlist,
              targets.systemSupportDir + "/charge-status.json",
              targets.systemQuarantineRoot + "/20261214-120000" + item}) {
            fs::create_directories(fs::path(file).parent_path());
            std::ofstream(file) << "x";
        }
        fs::create_directories(targets.sharedConfigDir);
        fs::create_directories(fs::path(item).parent_path());
        std::ofstream(targets.helperBinary)
            << "#!/bin/sh\necho \"$1\" >> '" << helperLog << "'\n/bin/mv '"
            << targets.systemQuarantineRoot << "/20261214-120000" << item << "' '" << item << "'\n";
        fs::permissions(targets.helperBinary, fs::perms::owner_all);
    }

    // Runs the script for real, with the service manager left out: tests never touch the
    // machine's services.
    Uninstaller::Effects effects() const {
        return Uninstaller::Effects(
            [](const std::string& script) {
                std::string local = script;
                for (std::size_t at; (at = local.find("/bin/systemctl")) != std::string::npos;) {
                    local.replace(at, std::string("/bin/systemctl").size(), "/bin/true");
                }
                const auto result = platform::run("/bin/sh", std::vector<std::string>{"-c", local},
                                                  std::chrono::seconds(60));
                if (result.termination != platform::Termination::exited(0)) {
                    throw std::runtime_error("the root script failed");
                }
            },
            [](QuarantineChoice) { return Uninstaller::UserQuarantineOutcome{}; },
            [] { return std::int64_t{0}; });
    }
};

TEST(UninstallerPerform, SystemItemsArePutBackBeforeTheHelperGoes) {
    InstalledSystem system;
    const auto plan = Uninstaller::plan(system.targets, QuarantineChoice::restore, 0, 1);
    const auto report = Uninstaller::perform(plan, system.effects());
    EXPECT_TRUE(report.rootDone);
    std::ifstream log(system.helperLog);
    std::string verb;
    std::getline(log, verb);
    EXPECT_EQ(verb, "restore-all");
    EXPECT_TRUE(fs::exists(system.item));
    for (const auto& gone :
         {system.targets.helperBinary, system.targets.helperPlist, system.targets.chargePlist,
          system.targets.chargeDaemon, system.targets.chargeLog, system.targets.systemSupportDir}) {
        EXPECT_FALSE(fs::exists(gone)) << gone;
    }
}

TEST(UninstallerPerform, AFailingHelperKeepsTheSystemQuarantine) {
    InstalledSystem system;
    std::ofstream(system.targets.helperBinary) << "#!/bin/sh\nexit 1\n";
    const auto plan = Uninstaller::plan(system.targets, QuarantineChoice::delete_, 0, 1);
    const auto report = Uninstaller::perform(plan, system.effects());
    EXPECT_TRUE(report.rootDone);
    EXPECT_TRUE(fs::exists(system.targets.systemQuarantineRoot + "/20261214-120000" + system.item));
    EXPECT_FALSE(fs::exists(system.targets.systemSupportDir + "/charge-status.json"));
    EXPECT_FALSE(fs::exists(system.targets.helperBinary));
}

TEST(UninstallerPerform, ADamagedManifestRefusesBeforeAnythingIsDone) {
    InstalledSystem system;
    std::ofstream(system.targets.systemQuarantineRoot + "/manifest.json") << "{not json";
    RecordedEffects recorded;
    const auto plan = Uninstaller::plan(system.targets, QuarantineChoice::restore, 0, 0);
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
    plan.unaccountedUserItems = {"/home/ann/.local/share/Kestrin/Quarantine/B/7-notes",
                                 "/home/ann/.local/share/Kestrin/Quarantine/B/8-old"};
    try {
        Uninstaller::perform(plan, recorded.make([](const std::string&) { return true; }));
        ADD_FAILURE() << "not refused";
    } catch (const Uninstaller::UnaccountedQuarantineItems& error) {
        EXPECT_STREQ(error.what(),
                     "the quarantine holds items its journal does not show, such as "
                     "/home/ann/.local/share/Kestrin/Quarantine/B/7-notes (and 1 more); move them "
                     "out of the quarantine folder, then uninstall again. Nothing was changed");
    }
    EXPECT_TRUE(recorded.calls.empty());
}

} // namespace
} // namespace orvane

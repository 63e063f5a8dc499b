#include "OrvaneApp/Model/Charge/ChargeModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Cleanup/RemovalText.hpp"
#include "OrvaneApp/Model/Index/IndexModel.hpp"
#include "OrvaneApp/Model/Policies/PolicyModel.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Shell/AppModelServicesFactory.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneCharge/PrivilegedShellRunner.hpp"
#include "OrvaneCore/Stores/AuditOutcome.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Support/AppModelFixture.hpp"
#include "Support/BackgroundWork.hpp"
#include "Support/BuiltProgram.hpp"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <sys/inotify.h>
#include <unistd.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::AppModelFixture;

// An installed product in a fixture: both services, the system support folder and the shared
// configuration below a system root of the fixture, a user data folder, and a stand-in for
// pkexec that records its argument vector (NUL-separated) and then runs the command, with the
// service manager left out, or answers as a dismissed prompt.
class UninstallTest : public ::testing::Test {
protected:
    UninstallTest() {
        fs::create_directories(pkexecLog.parent_path());
        fs::create_directories(pkexec.parent_path());
        std::ofstream(pkexec)
            << "#!/bin/sh\n"
               "for argument in \"$@\"; do printf '%s\\0' \"$argument\"; done > '"
            << pkexecLog.string()
            << "'\n"
               "[ -e '"
            << dismissed.string()
            << "' ] && exit 126\n"
               "script=$(printf '%s' \"$3\" | sed 's#/bin/systemctl#/bin/true#g')\n"
               "shift 3\n"
               "exec /bin/sh -c \"$script\" \"$@\"\n";
        fs::permissions(pkexec, fs::perms::owner_all);
    }

    // The targets of the fixture's install, as the model builds them.
    Uninstaller::Targets targets() const {
        return Uninstaller::Targets(fixture.paths.root.string(), home.string(), "ltd.vorn.kestrin",
                                    std::nullopt, std::nullopt, systemRoot.string());
    }

    void install() const {
        const auto made = targets();
        for (const auto& file :
             {made.chargePlist, made.chargeDaemon, made.chargeLog, made.helperPlist,
              made.helperBinary, made.systemSupportDir + "/charge-status.json",
              made.sharedConfigDir + "/charge-config.json"}) {
            fs::create_directories(fs::path(file).parent_path());
            std::ofstream(file) << "x";
        }
        // The installed charge daemon gives charging back when asked to release it.
        std::ofstream(made.chargeDaemon, std::ios::trunc) << "#!/bin/sh\nexit 0\n";
        fs::permissions(made.chargeDaemon, fs::perms::owner_all);
    }

    AppModel& model() {
        if (!model_) {
            // As the application builds them when asked to, which survives a main database
            // that does not open.
            auto services =
                asTheApplication ? makeAppModelServices(fixture.setup()) : fixture.services();
            services.systemRoot = systemRoot.string();
            services.administratorRunner = std::make_shared<PrivilegedShellRunner>(pkexec);
            services.bundledSysHelper = fixture.folder.path() / "app" / "kestrin-syshelper";
            services.deleteCloudKeys = [this] {
                ++keyDeletions;
                return std::int64_t{1};
            };
            model_ = std::make_unique<AppModel>(std::move(services), fixture.clock);
            QObject::connect(model_.get(), &AppModel::quitRequested, [this] { ++quitRequests; });
            QObject::connect(&model_->outcomes(), &OutcomeLog::lastActionMessageDidChange, [this] {
                messages.push_back(model_->outcomes().lastActionMessage().value_or(""));
            });
        }
        return *model_;
    }

    // Ends the model, as when the application quits; the next `model()` is a new run.
    void restartModel() { model_.reset(); }

    // A file of the home folder moved into the quarantine by the model, as a first run does.
    std::string quarantineAFile(const std::string& relative, const std::string& text) {
        const auto file = home / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
        model().startStorage();
        testing::finishBackgroundWork();
        model().removals().removePaths({file.string()}, "Files");
        testing::finishBackgroundWork();
        EXPECT_EQ(model().quarantine().quarantine().size(), 1u);
        return file.string();
    }

    // The index file of the next run is no database at all.
    void damageTheIndex() const {
        const auto index = fixture.paths.storageIndex();
        for (const auto* suffix : {"-wal", "-shm"}) {
            fs::remove(index.string() + suffix);
        }
        std::ofstream(index, std::ios::trunc) << std::string(8192, 'x');
    }

    Uninstaller::Report uninstall(bool restore) {
        std::optional<Uninstaller::Report> report;
        model().uninstallEverything(restore, [&](Uninstaller::Report made) { report = made; });
        EXPECT_TRUE(model().charge().uninstalling());
        testing::finishBackgroundWork();
        EXPECT_TRUE(report.has_value());
        return report.value_or(Uninstaller::Report{});
    }

    // The argument vector pkexec was started with; empty when it was not started.
    std::vector<std::string> pkexecArguments() const {
        std::ifstream file(pkexecLog, std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(file)), {});
        std::vector<std::string> arguments;
        std::istringstream stream(all);
        for (std::string argument; std::getline(stream, argument, '\0');) {
            arguments.push_back(argument);
        }
        return arguments;
    }

    std::vector<std::string> auditRows() {
        std::vector<std::string> rows;
        for (const auto& entry : model().audit()->entries(-1, "uninstall")) {
            rows.insert(rows.begin(), std::string(rawValue(entry.outcome)) + "|" + entry.target +
                                          "|" + entry.detail);
        }
        return rows;
    }

    AppModelFixture fixture;
    const fs::path home = fixture.folder.path() / "home";
    const fs::path systemRoot = fixture.folder.path() / "system";
    const fs::path pkexec = fixture.folder.path() / "bin" / "pkexec";
    const fs::path pkexecLog = fixture.folder.path() / "log" / "pkexec-argv";
    const fs::path dismissed = fixture.folder.path() / "dismiss";
    bool asTheApplication = false;
    int quitRequests = 0;
    int keyDeletions = 0;
    std::vector<std::string> messages;

private:
    std::unique_ptr<AppModel> model_;
};

TEST_F(UninstallTest, ThePlanFollowsTheInstallAndSaysNothingOfAnUnopenedQuarantine) {
    // The programs of this build stay where they run from.
    const std::string programs = "Leave Kestrin's programs in " +
                                 testing::builtProgram("kestrin-app").parent_path().string() +
                                 "; remove them yourself once Kestrin has quit.";
    EXPECT_EQ(model().uninstallPlan(true).steps,
              (std::vector<std::string>{"Delete Kestrin's data: history, scan index, settings, AI "
                                        "models and the cloud API key.",
                                        programs}));
    EXPECT_EQ(model().uninstallPlan(true).rootCommand, std::nullopt);

    install();
    const auto plan = model().uninstallPlan(false);
    EXPECT_EQ(plan.quarantine, Uninstaller::QuarantineChoice::delete_);
    EXPECT_EQ(plan.steps,
              (std::vector<std::string>{
                  "Ask once for an administrator password (for the parts outside your home "
                  "folder).",
                  "Stop the charge-limit service and remove it. Charging goes back to normal.",
                  "Remove the system helper.",
                  "Delete Kestrin's data: history, scan index, settings, AI models and the cloud "
                  "API key.",
                  programs}));
    EXPECT_EQ(plan.userPaths,
              (std::vector<std::string>{fixture.paths.root.string(), targets().sharedConfigDir}));
}

TEST_F(UninstallTest, TheRootStepGetsItsPathsAsArgumentsAndTheRunQuitsWhenAllWent) {
    install();
    const auto report = uninstall(true);

    const auto arguments = pkexecArguments();
    ASSERT_GE(arguments.size(), 4u);
    const auto expected =
        Uninstaller::rootCommand(targets(), Uninstaller::QuarantineChoice::restore, 0,
                                 [](const std::string&) { return true; });
    std::vector<std::string> wanted{"/bin/sh", "-c", expected.script, "kestrin"};
    wanted.insert(wanted.end(), expected.arguments.begin(), expected.arguments.end());
    EXPECT_EQ(arguments, wanted);
    EXPECT_EQ(arguments[2].find(systemRoot.string()), std::string::npos)
        << "no path is part of the script";

    EXPECT_TRUE(report.rootDone);
    EXPECT_FALSE(report.cancelled);
    EXPECT_TRUE(report.failed.empty());
    EXPECT_EQ(report.keychainItemsRemoved, 1);
    EXPECT_EQ(report.removed, std::vector<std::string>{fixture.paths.root.string()});
    EXPECT_EQ(report.keptQuarantine, std::nullopt);
    for (const auto& gone :
         {targets().chargePlist, targets().chargeDaemon, targets().helperBinary,
          targets().systemSupportDir, targets().sharedConfigDir, fixture.paths.root.string()}) {
        EXPECT_FALSE(fs::exists(gone)) << gone;
    }
    EXPECT_EQ(quitRequests, 1);
    EXPECT_TRUE(model().charge().uninstalling()) << "the application quits";
    EXPECT_EQ(auditRows(), std::vector<std::string>{"started|Kestrin|restore quarantine"});
    EXPECT_EQ(messages, std::vector<std::string>{"All process policies were reverted."});
}

TEST_F(UninstallTest, ADismissedPromptChangesNothingAndTheAppStays) {
    install();
    std::ofstream(dismissed) << "";
    const auto report = uninstall(false);
    EXPECT_TRUE(report.cancelled);
    EXPECT_FALSE(pkexecArguments().empty());
    for (const auto& kept : {targets().chargePlist, targets().helperBinary,
                             targets().systemSupportDir, fixture.paths.root.string()}) {
        EXPECT_TRUE(fs::exists(kept)) << kept;
    }
    EXPECT_FALSE(model().charge().uninstalling());
    EXPECT_EQ(quitRequests, 0);
    EXPECT_EQ(keyDeletions, 0);
    EXPECT_EQ(messages,
              (std::vector<std::string>{
                  "All process policies were reverted.",
                  "Uninstall cancelled at the administrator prompt. Nothing was removed."}));
    EXPECT_EQ(auditRows(),
              (std::vector<std::string>{"started|Kestrin|delete quarantine",
                                        "refused|Kestrin|administrator prompt cancelled"}));
    EXPECT_TRUE(model().policies().activePolicies().empty());
}

TEST_F(UninstallTest, WithNothingInstalledNoPromptIsShown) {
    const auto report = uninstall(true);
    EXPECT_TRUE(pkexecArguments().empty());
    EXPECT_FALSE(report.rootDone);
    EXPECT_FALSE(report.cancelled);
    EXPECT_FALSE(fs::exists(fixture.paths.root));
    EXPECT_EQ(quitRequests, 1);
}

// Removing the data folder would delete what the quarantine folder holds unseen: the run is
// refused before anything is done, and the application stays.
TEST_F(UninstallTest, UnaccountedQuarantineEntriesRefuseTheRun) {
    install();
    model().startStorage();
    testing::finishBackgroundWork();
    ASSERT_TRUE(model().storage().executor) << model().storage().initError.value_or("");
    // No batch folder's item (those are put back or kept), so nothing accounts for it.
    const auto stray = fixture.paths.quarantine() / "stray-notes";
    fs::create_directories(stray.parent_path());
    std::ofstream(stray) << "notes";

    const auto report = uninstall(true);
    EXPECT_TRUE(report.cancelled);
    EXPECT_TRUE(pkexecArguments().empty());
    EXPECT_TRUE(fs::exists(stray));
    EXPECT_TRUE(fs::exists(targets().helperBinary));
    EXPECT_FALSE(model().charge().uninstalling());
    EXPECT_EQ(quitRequests, 0);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().rfind("Uninstall stopped: the quarantine holds items its journal "
                                    "does not show, such as ",
                                    0),
              0u)
        << messages.back();
    EXPECT_EQ(auditRows().back().rfind("refused|Kestrin|the quarantine holds items", 0), 0u);
}

std::string contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// What the regular files below `folder` hold.
std::vector<std::string> filesBelow(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            found.push_back(contents(entry.path()));
        }
    }
    return found;
}

// The journal lives in the main database: an index that no longer opens must not cost the
// user what the quarantine holds.
TEST_F(UninstallTest, ADamagedIndexStillPutsTheQuarantineBack) {
    const auto file = quarantineAFile("Downloads/report.txt", "the report");
    ASSERT_FALSE(fs::exists(file));
    restartModel();
    damageTheIndex();
    model().startStorage();
    testing::finishBackgroundWork();
    ASSERT_TRUE(model().storage().initError.has_value());
    ASSERT_TRUE(model().storage().executor);
    EXPECT_EQ(model().quarantine().quarantine().size(), 1u) << "the Quarantine list still shows it";
    const auto& steps = model().uninstallPlan(true).steps;
    EXPECT_NE(std::find(steps.begin(), steps.end(),
                        "Put the 1 item in the quarantine back where it was."),
              steps.end());

    const auto report = uninstall(true);
    EXPECT_EQ(contents(file), "the report");
    EXPECT_EQ(report.restored, 1);
    EXPECT_TRUE(report.notRestored.empty()) << ::testing::PrintToString(report.notRestored);
    EXPECT_EQ(report.keptQuarantine, std::nullopt);
    EXPECT_FALSE(fs::exists(fixture.paths.root));
    EXPECT_EQ(quitRequests, 1);
}

// A restore that really fails: the item's folder is now a file. The whole quarantine goes to
// a visible folder of the home folder, and the message says where instead of quitting.
TEST_F(UninstallTest, AnItemThatCannotGoBackIsKeptAndTheMessageSaysWhere) {
    const auto file = quarantineAFile("Downloads/report.txt", "the report");
    fs::remove_all(home / "Downloads");
    std::ofstream(home / "Downloads") << "a file in the way";

    const auto report = uninstall(true);
    const auto kept = home / "Kestrin Quarantine";
    EXPECT_EQ(report.notRestored, std::vector<std::string>{file});
    // Why it stayed, for the report to say.
    ASSERT_TRUE(report.whyNotRestored.contains(file));
    EXPECT_FALSE(report.whyNotRestored.at(file).empty());
    EXPECT_EQ(report.keptQuarantine, kept.string());
    // The kept quarantine holds the item and the note of where it came from.
    EXPECT_THAT(filesBelow(kept),
                ::testing::UnorderedElementsAre("the report", ::testing::StartsWith(file)));
    EXPECT_FALSE(fs::exists(fixture.paths.root));
    EXPECT_EQ(quitRequests, 0) << "the report stays on screen";
    EXPECT_EQ(messages.back(), "Kestrin was uninstalled, but 1 item could not be put back or "
                               "deleted; it is kept in " +
                                   kept.string() + ". Quit Kestrin when you have read the report.");
}

// With the storage side closed the quarantine cannot be read: neither put back nor deleted,
// it is kept whole, and both the plan and the message say so.
TEST_F(UninstallTest, AQuarantineThatCannotBeReadIsKeptWhole) {
    const auto file = quarantineAFile("Downloads/report.txt", "the report");
    restartModel();
    const auto kept = home / "Kestrin Quarantine";
    const auto& steps = model().uninstallPlan(false).steps;
    EXPECT_NE(std::find(steps.begin(), steps.end(),
                        "Keep the quarantine, whose journal could not be read, in " +
                            kept.string() + "; nothing in it is put back or deleted."),
              steps.end());

    const auto report = uninstall(false);
    EXPECT_TRUE(report.quarantineUnread);
    EXPECT_EQ(report.deleted, 0);
    EXPECT_EQ(report.keptQuarantine, kept.string());
    // The kept quarantine holds the item and the note of where it came from.
    EXPECT_THAT(filesBelow(kept),
                ::testing::UnorderedElementsAre("the report", ::testing::StartsWith(file)));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(fixture.paths.root));
    EXPECT_EQ(quitRequests, 0);
    EXPECT_EQ(messages.back(),
              "Kestrin was uninstalled, but the quarantine could not be read, so nothing in it "
              "was put back or deleted; it is kept in " +
                  kept.string() + ". Quit Kestrin when you have read the report.");
}

// A main database that does not open leaves this session an empty journal in memory: that
// must pass neither for an empty quarantine nor for one the uninstall may empty.
TEST_F(UninstallTest, AMainDatabaseThatDoesNotOpenKeepsTheQuarantineWholeAndSaysWhere) {
    const auto file = quarantineAFile("Downloads/report.txt", "the report");
    restartModel();
    const auto database = fixture.paths.database();
    for (const auto* suffix : {"-wal", "-shm"}) {
        fs::remove(database.string() + suffix);
    }
    std::ofstream(database, std::ios::trunc) << std::string(8192, '\x5a');
    asTheApplication = true;
    model().startStorage();
    testing::finishBackgroundWork();
    ASSERT_TRUE(model().startupError().has_value());
    EXPECT_EQ(model().quarantine().quarantineUnreadFolder(), fixture.paths.quarantine().string());

    const auto kept = home / "Kestrin Quarantine";
    const auto& steps = model().uninstallPlan(false).steps;
    EXPECT_NE(std::find(steps.begin(), steps.end(),
                        "Keep the quarantine, whose journal could not be read, in " +
                            kept.string() + "; nothing in it is put back or deleted."),
              steps.end())
        << ::testing::PrintToString(steps);
    const auto report = uninstall(false);
    EXPECT_TRUE(report.quarantineUnread);
    EXPECT_EQ(report.deleted, 0);
    // The kept quarantine holds the item and the note of where it came from.
    EXPECT_THAT(filesBelow(kept),
                ::testing::UnorderedElementsAre("the report", ::testing::StartsWith(file)));
    const auto* told = model().outcomes().lastActions().of(ActionArea::general);
    ASSERT_NE(told, nullptr);
    EXPECT_TRUE(told->failed()) << told->message;
}

// The application quits after a complete uninstall; its shutdown must not bring the data
// folder back.
TEST_F(UninstallTest, TheShutdownAfterACompleteUninstallWritesNothingBack) {
    install();
    quarantineAFile("Downloads/report.txt", "the report");
    const auto report = uninstall(false);
    ASSERT_EQ(report.removed, std::vector<std::string>{fixture.paths.root.string()});
    ASSERT_FALSE(fs::exists(fixture.paths.root));
    model().shutdown();
    restartModel();
    EXPECT_FALSE(fs::exists(fixture.paths.root));
}

// The names in a folder.
std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Until the application quits after a complete uninstall, the window may still ask the model
// to open its storage, move a file or refresh: the data folder must stay gone, the removal be
// told as not done, and the quarantine area show nothing of the removed quarantine.
TEST_F(UninstallTest, AfterACompleteUninstallNothingOpensAStoreAgain) {
    install();
    quarantineAFile("Downloads/report.txt", "the report");
    const auto other = home / "Downloads" / "notes.txt";
    std::ofstream(other) << "the notes";
    const fs::path parent = fixture.paths.root.parent_path();
    const auto report = uninstall(false);
    ASSERT_EQ(report.removed, std::vector<std::string>{fixture.paths.root.string()});
    const auto before = entriesOf(parent);
    ASSERT_EQ(std::find(before.begin(), before.end(), fixture.paths.root.filename().string()),
              before.end());

    model().startStorage();
    testing::finishBackgroundWork();
    model().removals().removePaths({other.string()}, "Files");
    testing::finishBackgroundWork();
    model().refreshStorage(true);
    testing::finishBackgroundWork();

    EXPECT_EQ(entriesOf(parent), before);
    EXPECT_TRUE(fs::exists(other));
    const auto* told = model().outcomes().lastActions().of(ActionArea::disk);
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->message, RemovalText::dataRemoved("Files"));
    EXPECT_EQ(told->message, "Files: Kestrin's data was removed, so nothing was changed. Quit "
                             "Kestrin to finish uninstalling.");
    EXPECT_TRUE(told->failed());
    EXPECT_TRUE(model().quarantine().quarantine().empty());
    EXPECT_TRUE(model().quarantine().foundInQuarantine().empty());
    EXPECT_EQ(model().quarantine().quarantineBytes(), 0);
    model().shutdown();
    restartModel();
    EXPECT_EQ(entriesOf(parent), before);
}

// Every entry made in a folder while the object lives, by name; the folder's own removal is
// not one.
class EntriesMade {
public:
    explicit EntriesMade(const fs::path& folder)
        : descriptor_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(descriptor_.get(), 0);
        EXPECT_GE(::inotify_add_watch(descriptor_.get(), folder.c_str(),
                                      IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE),
                  0);
    }

    std::vector<std::string> names() {
        alignas(inotify_event) char buffer[16384];
        for (ssize_t length; (length = ::read(descriptor_.get(), buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) {
                    names_.emplace_back(event->name);
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names_;
    }

private:
    platform::FileDescriptor descriptor_;
    std::vector<std::string> names_;
};

// The application as a user meets it: started, sampling, its storage side open with an item
// in the quarantine, then uninstalled and quit; its timers, samplers, watchers and shutdown
// must not bring the data folder back, not even for a moment.
TEST_F(UninstallTest, TheRunningApplicationWritesNothingBackAfterACompleteUninstall) {
    asTheApplication = true;
    // Where a user's data folder is: inside the home folder that the scans index and the
    // watcher follows.
    fixture.paths = AppPaths(home / ".local" / "share" / "Kestrin");
    fixture.paths.ensure();
    install();
    const auto file = home / "Downloads" / "report.txt";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "the report";
    model().start();
    testing::finishBackgroundWork();
    model().index().startScan(ScanKind::fullHome);
    testing::finishBackgroundWork();
    ASSERT_FALSE(model().index().scanning());
    model().removals().removePaths({file.string()}, "Files");
    testing::finishBackgroundWork();
    ASSERT_EQ(model().quarantine().quarantine().size(), 1u);
    const auto runFor = [this](std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            fixture.clock.advance(5);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            testing::finishBackgroundWork();
        }
    };
    runFor(std::chrono::milliseconds(1500));

    const fs::path parent = fixture.paths.root.parent_path();
    EntriesMade made(parent);
    const auto report = uninstall(false);
    ASSERT_EQ(report.removed, std::vector<std::string>{fixture.paths.root.string()});
    EXPECT_EQ(quitRequests, 1);
    // Until the quit comes, the window may still ask for a scan or a rescan.
    model().index().startScan(ScanKind::fullHome);
    model().rescanParents({(home / "Downloads" / "report.txt").string()}, {});
    // The application quits on the request, as its wiring does, after what is queued ran.
    runFor(std::chrono::milliseconds(1500));
    model().shutdown();
    restartModel();
    runFor(std::chrono::milliseconds(500));
    EXPECT_FALSE(fs::exists(fixture.paths.root));
    EXPECT_EQ(made.names(), std::vector<std::string>{});
}

// A refusal is told as one, never as something done.
TEST_F(UninstallTest, ADismissedPromptIsToldAsAProblem) {
    install();
    std::ofstream(dismissed) << "x";
    const auto report = uninstall(true);
    EXPECT_TRUE(report.cancelled);
    const auto* told = model().outcomes().lastActions().of(ActionArea::general);
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->message,
              "Uninstall cancelled at the administrator prompt. Nothing was removed.");
    EXPECT_TRUE(told->failed());
}

} // namespace
} // namespace orvane

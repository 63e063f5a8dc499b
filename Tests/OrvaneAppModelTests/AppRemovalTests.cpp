/*
 * Drives application removal through the model against real processes and real files below the
 * test home. A test describes an InstalledApp, usually starts a copy of sleep from its files,
 * calls removeApp and then checks the messages, the model's sets of busy paths and the disk. Two
 * clocks are in play: the process lives in real time, while the model's pauses follow the
 * fixture's clock. A test therefore waits for the process to end first, then advances the
 * fixture's clock, and finish() completes the background work before results are read. The
 * fixtures build on one another, from plain folders to desktop entries to flatpaks with a replaced
 * tool runner.
 */
#include "OrvaneApp/Model/Apps/AppsStateInjection.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Cleanup/RemovalText.hpp"
#include "OrvaneApp/Model/Shell/ActionGate.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Model/Text/ChangeText.hpp"
#include "Platform/ChildProcess.hpp"
#include "RemovalModelSupport.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <thread>

namespace orvane::testing {
namespace {

using namespace std::chrono_literals;

// Applications as folders below the home folder, each with a program inside that the test
// starts as a real process.
class AppRemoval : public RemovalModelTest {
protected:
    // The settings file makes data() a folder that exists, so a test can tell data that was moved
    // from data that was never there.
    void SetUp() override {
        openedModel();
        writeFile(".config/Editor/settings.json", 100);
    }

    // Describes an application without creating anything on disk; programIn or the test itself
    // makes the folder. Each one gets the same bundle identifier, so two of them with equal names
    // differ by path alone.
    InstalledApp appAt(const std::string& relative, const std::string& name) const {
        InstalledApp app;
        app.bundleID = "org.example.Editor";
        app.name = name;
        app.path = inHome(relative);
        return app;
    }
    // A copy of sleep inside the application's folder.
    std::filesystem::path programIn(const InstalledApp& app) const {
        const auto program = std::filesystem::path(app.path) / "Contents" / "MacOS" / "editor";
        std::filesystem::create_directories(program.parent_path());
        // A second call for the same application returns the program already there; copy_file
        // without options fails when its target exists.
        if (!std::filesystem::exists(program)) {
            std::filesystem::copy_file("/bin/sleep", program);
        }
        return program;
    }
    // Starts `program` and returns once it runs (the new process execs a moment after it was
    // made); with `ignoreTerm` it ignores the polite request to quit.
    std::unique_ptr<platform::ChildProcess> start(const std::filesystem::path& program,
                                                  bool ignoreTerm = false) {
        const platform::LaunchOptions options{std::nullopt, platform::Redirection::nullDevice(),
                                              platform::Redirection::nullDevice(),
                                              platform::Redirection::nullDevice(), false};
        // An ignored signal stays ignored across exec: the program itself refuses to quit.
        auto child = ignoreTerm ? std::make_unique<platform::ChildProcess>(
                                      "/bin/sh",
                                      std::vector<std::string>{
                                          "-c", "trap '' TERM; exec \"$0\" 600", program.string()},
                                      options)
                                : std::make_unique<platform::ChildProcess>(
                                      program, std::vector<std::string>{"600"}, options);
        // The exe link names the file a process is executing at that moment. Before the last exec
        // it still names the test program or, with `ignoreTerm`, the shell. Once it equals
        // `program`, the trap is in place too, because the shell sets it before its exec, so no
        // later signal can arrive too early.
        const auto exe = "/proc/" + std::to_string(child->pid()) + "/exe";
        std::error_code error;
        // Polls up to 5000 times with 1 ms between, so about five seconds at least. The overload
        // with an error code gives an empty path on failure, which counts as not yet running
        // instead of throwing.
        for (int round = 0; round < 5000 && std::filesystem::read_symlink(exe, error) != program;
             ++round) {
            std::this_thread::sleep_for(1ms);
        }
        // Reads the link once more, so that a loop that ran out of rounds shows up as a failed
        // expectation.
        EXPECT_EQ(std::filesystem::read_symlink(exe, error), program);
        return child;
    }
    // Waits in real time, for ten seconds at most, since the fixture's clock has no hold over a
    // real process. False means it was still running at the deadline.
    static bool ends(platform::ChildProcess& child) {
        return child.waitUntil(std::chrono::steady_clock::now() + 10s);
    }
    // Lets the pauses of the quit-and-wait pass, then the removal's background work.
    void wait(double seconds) {
        // Takes seconds of the fixture's clock and does not sleep. When a test expects the model
        // to notice that a process has quit, ends() has to come first.
        fixture.clock.advance(seconds);
        finish();
    }
    std::string data() const { return inHome(".config/Editor"); }
    // The outcome the Apps screen shows.
    std::optional<std::string> appsOutcome() {
        return model().outcomes().lastActions().messageOf(ActionArea::apps);
    }
};

TEST_F(AppRemoval, QuitsOnlyTheInstanceRunningFromTheRemovedCopyThenMovesIt) {
    const InstalledApp app = appAt("Applications/Editor.app", "Editor");
    // Same name and bundle identifier as the first copy. If running instances were looked up by
    // either of these, this one would be asked to quit as well.
    const InstalledApp otherCopy = appAt("Other/Editor.app", "Editor");
    auto instance = start(programIn(app));
    auto other = start(programIn(otherCopy));

    model().removeApp(app, {data()}, false);
    EXPECT_EQ(model().outcomes().lastActionMessage(),
              "Asking Editor to quit before it is removed\u2026");
    EXPECT_EQ(model().actionGate().activity(), "Asking Editor to quit before it is removed");
    // Both sets are keyed by the application's path. The path is in quittingApps for the length of
    // the wait, and in removingPaths until the removal is over.
    EXPECT_TRUE(model().apps().quittingApps().contains(app.path));
    EXPECT_TRUE(model().removals().removingPaths().contains(app.path));

    ASSERT_TRUE(ends(*instance)) << "asked to quit, it quits";
    // The clock is advanced in seconds, so the count is divided by 1000: a count of 500 would
    // become 0.5. One pause is enough here because the process has already ended.
    wait(AppModel::quitCheckPause.count() / 1000.0);
    EXPECT_NE(appsOutcome(), "Asking Editor to quit before it is removed\u2026")
        << "the quitting sentence goes once the app has quit";
    EXPECT_TRUE(model().apps().quittingApps().empty());
    wait(1);

    EXPECT_FALSE(std::filesystem::exists(app.path));
    EXPECT_FALSE(std::filesystem::exists(data()));
    // An item is a chosen path, not a file: the application's folder is one and the data folder
    // the other, whatever they hold.
    EXPECT_TRUE(appsOutcome()->starts_with("Editor and its data: 2 items moved")) << *appsOutcome();
    EXPECT_TRUE(other->isRunning()) << "another copy is never touched";
    EXPECT_TRUE(std::filesystem::exists(otherCopy.path));
    EXPECT_TRUE(model().removals().removingPaths().empty());
}

TEST_F(AppRemoval, AnAppThatDoesNotQuitStaysUntilItIsForced) {
    const InstalledApp app = appAt("Applications/Stubborn.app", "Stubborn");
    auto instance = start(programIn(app), true);
    model().removeApp(app, {data()}, false);
    // Eleven seconds on the fixture's clock outlast the wait, so the model gives up while the
    // process still runs.
    wait(11);
    const std::string polite = RemovalText::didNotQuit("Stubborn", false);
    EXPECT_EQ(appsOutcome(), polite);
    EXPECT_EQ(model().outcomes().lastActionMessage(), polite);
    ASSERT_TRUE(model().apps().appWouldNotQuit());
    // The offer keeps the application together with the data chosen for it, so a forced attempt
    // can repeat the same request.
    EXPECT_EQ(model().apps().appWouldNotQuit()->app, app);
    EXPECT_EQ(model().apps().appWouldNotQuit()->dataPaths, std::vector<std::string>{data()});
    // Giving up also releases the path; the application is no longer shown as being removed and
    // can be asked for again.
    EXPECT_FALSE(model().removals().removingPaths().contains(app.path));
    EXPECT_TRUE(instance->isRunning());
    EXPECT_TRUE(std::filesystem::exists(app.path));

    // The last argument forces the quit. The new request withdraws the offer at once, before the
    // process has ended. As this process ignores TERM, its end below has to come from something
    // else.
    model().removeApp(app, {data()}, true);
    EXPECT_FALSE(model().apps().appWouldNotQuit());
    EXPECT_EQ(model().outcomes().lastActionMessage(),
              "Forcing Stubborn to quit before it is removed\u2026");
    ASSERT_TRUE(ends(*instance));
    wait(3);
    EXPECT_FALSE(std::filesystem::exists(app.path));
    EXPECT_TRUE(appsOutcome()->starts_with("Stubborn and its data: 2 items moved"));
}

// Nothing is signalled for a folder that the safety checks refuse anyway.
TEST_F(AppRemoval, ARefusedFolderIsNotQuitNorMoved) {
    // The program lies directly in the home's Documents folder, so the path to remove is that
    // whole folder, which the model refuses.
    const InstalledApp app = appAt("Documents", "Documents tool");
    const auto program = std::filesystem::path(app.path) / "tool";
    std::filesystem::create_directories(app.path);
    std::filesystem::copy_file("/bin/sleep", program);
    auto instance = start(program);

    // Asked with force, so a signal sent in spite of the refusal would end the process quickly.
    // Still running after 300 ms of real time shows that none arrived.
    model().removeApp(app, {}, true);
    EXPECT_FALSE(instance->waitUntil(std::chrono::steady_clock::now() + 300ms));
    EXPECT_TRUE(appsOutcome()->starts_with("Refused " + app.path + ": "));
    EXPECT_TRUE(model().removals().rowProblems().contains(app.path));
    EXPECT_TRUE(model().apps().quittingApps().empty());
    // Longer than the eleven seconds that end a wait in the test above, so a quit or a move that
    // was merely put off would show here.
    wait(20);
    EXPECT_TRUE(instance->isRunning());
    EXPECT_TRUE(std::filesystem::exists(program));
}

TEST_F(AppRemoval, AnAppThatDoesNotRunIsHandedOverAtOnce) {
    const InstalledApp app = appAt("Applications/Idle.app", "Idle");
    // Called for its effect alone: the folder and program now exist, but nothing runs from them.
    programIn(app);
    model().removeApp(app, {}, false);
    // Checked before finish(): no sentence about quitting is set and no wait is recorded, yet the
    // gate is already busy with the move.
    EXPECT_FALSE(model().outcomes().lastActionMessage());
    EXPECT_TRUE(model().apps().quittingApps().empty());
    EXPECT_TRUE(model().actionGate().working()) << "the removal itself has started";
    finish();
    EXPECT_FALSE(std::filesystem::exists(app.path));
    EXPECT_TRUE(appsOutcome()->starts_with("Idle: 1 item moved"));
}

// A desktop entry's application by what installed it, each with its entry below the home's
// applications folder.
class InstalledAppRemoval : public AppRemoval {
protected:
    // The application's path is the desktop entry, a small file, and `installation` says where the
    // program itself is. The entry is written on each call, so calling again with the same id puts
    // it back in place.
    InstalledApp entryApp(const std::string& id, const std::string& name,
                          std::optional<AppInstallation> installation) const {
        const std::string entry = ".local/share/applications/" + id + ".desktop";
        writeFile(entry, 100);
        InstalledApp app;
        app.bundleID = id;
        app.name = name;
        app.path = inHome(entry);
        app.installation = std::move(installation);
        return app;
    }
    // Unlike programIn this does not look for an earlier copy, so each path can be used once per
    // test.
    std::filesystem::path copyOfSleep(const std::string& relative) const {
        const auto program = home() / relative;
        std::filesystem::create_directories(program.parent_path());
        std::filesystem::copy_file("/bin/sleep", program);
        return program;
    }
};

// An AppImage runs from its own file: that process quits first, then the file and its entry
// move together.
TEST_F(InstalledAppRemoval, AnAppImageQuitsThenMovesWithItsEntry) {
    const auto image = copyOfSleep("Applications/Tool-1.0-x86_64.AppImage");
    // The installation's path is the image file itself. No process runs from the desktop entry, so
    // the running instance has to be found through the installation.
    const InstalledApp app = entryApp(
        "appimagekit-tool", "Tool",
        AppInstallation{AppInstallKind::program, image.filename().string(), image.string(), false});
    auto instance = start(image);

    model().removeApp(app, {}, false);
    EXPECT_EQ(model().outcomes().lastActionMessage(),
              "Asking Tool to quit before it is removed\u2026");
    ASSERT_TRUE(ends(*instance));
    wait(AppModel::quitCheckPause.count() / 1000.0);
    wait(1);
    EXPECT_FALSE(std::filesystem::exists(image));
    EXPECT_FALSE(std::filesystem::exists(app.path));
    // The image and the entry make two items; no data was chosen, so the sentence has no "and its
    // data".
    EXPECT_TRUE(appsOutcome()->starts_with("Tool: 2 items moved")) << *appsOutcome();
    // The changes name the application as its entry does, not by its files' names.
    const auto log = model().audit()->entries(100);
    const auto names = ChangeText::appNames(log);
    std::vector<std::string> subjects;
    for (const auto& entry : log) {
        // Keeps the moves that succeeded and skips other log entries, which leaves one entry for
        // each of the two files.
        if (entry.action == "quarantine" && entry.outcome == AuditOutcome::succeeded) {
            subjects.push_back(ChangeText::subject(entry, names));
        }
    }
    // Both moves read as "Tool", although the files are called Tool-1.0-x86_64.AppImage and
    // appimagekit-tool.desktop.
    EXPECT_EQ(subjects, (std::vector<std::string>{"Tool", "Tool"}));
    const auto lines = ChangeText::recent(log, 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "Moved Tool to the quarantine");
}

TEST_F(InstalledAppRemoval, AProgramFolderOfTheUsersOwnGoesWholeWithItsData) {
    const auto program = copyOfSleep(".local/opt/editor/bin/editor");
    // Here the installation's path is a folder and the program runs from bin/editor inside it, so
    // a process counts as the application's when its program lies anywhere below that folder.
    const InstalledApp app = entryApp(
        "editor", "Editor",
        AppInstallation{AppInstallKind::program, "editor", inHome(".local/opt/editor"), false});
    auto instance = start(program);

    model().removeApp(app, {data()}, false);
    ASSERT_TRUE(ends(*instance));
    wait(AppModel::quitCheckPause.count() / 1000.0);
    wait(1);
    EXPECT_FALSE(existsInHome(".local/opt/editor"));
    EXPECT_FALSE(std::filesystem::exists(app.path));
    EXPECT_FALSE(std::filesystem::exists(data()));
    // Three items: the program's folder, the desktop entry and the data folder.
    EXPECT_TRUE(appsOutcome()->starts_with("Editor and its data: 3 items moved")) << *appsOutcome();
}

// The Apps screen measures an entry as its whole installation; once removed, the image and its
// entry each count their own size, in the sentence as in the quarantine's rows.
TEST_F(InstalledAppRemoval, AnAppImageAndItsEntryEachCarryTheirOwnSize) {
    writeFile("Applications/Big-2.0-x86_64.AppImage", 3 * 1024 * 1024);
    const auto image = home() / "Applications/Big-2.0-x86_64.AppImage";
    const InstalledApp app = entryApp(
        "appimagekit-big", "Big",
        AppInstallation{AppInstallKind::program, image.filename().string(), image.string(), false});
    // The application has to be in the graph before the sizes are refreshed, so that the refresh
    // has an entry to measure.
    OwnershipGraph graph;
    graph.apps.push_back(app);
    inject(model().apps()).setGraph(std::make_shared<const OwnershipGraph>(std::move(graph)));
    model().apps().refreshPathSizes();
    finish();
    const auto ownSize = [](const std::filesystem::path& path) {
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        // st_blocks counts units of 512 bytes whatever the file system's own block size is, so
        // this is the space allocated and not the length. A file of 100 bytes that takes 8 such
        // units counts as 4096.
        return static_cast<std::int64_t>(status.st_blocks) * 512;
    };
    // Both sizes are read before the removal, while the files are still at these paths.
    const std::int64_t imageSize = ownSize(image);
    const std::int64_t entrySize = ownSize(app.path);
    // The size is stored under the entry's path but equals the image's alone; the entry's own
    // blocks are not added.
    ASSERT_EQ(model().apps().pathSizes().at(app.path), imageSize)
        << "the row shows the installation";

    model().removeApp(app, {}, false);
    finish();
    EXPECT_FALSE(std::filesystem::exists(image));
    EXPECT_FALSE(std::filesystem::exists(app.path));
    // After the move the total is the sum of both files, and so differs from the size the row
    // showed before.
    EXPECT_EQ(appsOutcome(), RemovalText::pathsMoved("Big", 2, imageSize + entrySize));
    std::map<std::string, std::int64_t> rows;
    for (const auto& item : quarantined()) {
        rows[item.originalPath] = item.allocatedSize;
    }
    // Comparing the whole map also shows that no other path was quarantined.
    EXPECT_EQ(rows, (std::map<std::string, std::int64_t>{{image.string(), imageSize},
                                                         {app.path, entrySize}}));
}

// A package's or a snap's files are never moved: the sentence names the manager's command.
TEST_F(InstalledAppRemoval, APackageOrASnapIsLeftToItsManager) {
    const struct {
        AppInstallation installation;
        const char* command;
    } cases[] = {
        {AppInstallation{AppInstallKind::package, "vim-common", "", false},
         "sudo apt remove vim-common"},
        {AppInstallation{AppInstallKind::snap, "hello", "/snap/hello/current", false},
         "snap remove hello"},
    };
    // Both rounds use the same entry and the same data folder, which works because neither removal
    // may touch them.
    for (const auto& c : cases) {
        const InstalledApp app = entryApp("vim", "Vim", c.installation);
        model().removeApp(app, {data()}, false);
        finish();
        EXPECT_TRUE(std::filesystem::exists(app.path));
        EXPECT_TRUE(std::filesystem::exists(data()));
        EXPECT_FALSE(model().actionGate().working());
        ASSERT_TRUE(appsOutcome());
        // The command takes its name from the installation and not from the entry: the entry is
        // vim, the package vim-common.
        EXPECT_TRUE(appsOutcome()->ends_with(c.command)) << *appsOutcome();
        EXPECT_NE(appsOutcome()->find("nothing was moved"), std::string::npos);
    }
}

// A flatpak is uninstalled by flatpak itself, given its words as one argument vector; the
// data chosen with it goes only once flatpak has succeeded.
class FlatpakRemoval : public InstalledAppRemoval {
protected:
    void SetUp() override {
        // Has to be set before AppRemoval::SetUp, which opens the model; the model gets this tool
        // runner in place of the real one.
        fixture.adjustServices = [this](AppModelServices& services) {
            services.host.tools = [this](const std::filesystem::path& tool,
                                         const std::vector<std::string>& arguments,
                                         double) -> std::optional<Tool::Result> {
                if (tool.filename() != "flatpak") {
                    return std::nullopt;
                }
                runs.push_back(tool.filename().string());
                // Tool name and arguments go into one flat list, and runs add up. A second run
                // would lengthen the list and fail a comparison with one command.
                runs.insert(runs.end(), arguments.begin(), arguments.end());
                // The attempt is recorded even when no result is given; an empty result stands for
                // a tool that could not be run, unlike one that ran and returned a status.
                if (!flatpakAnswers) {
                    return std::nullopt;
                }
                return Tool::Result{flatpakStatus, "", false, false};
            };
        };
        AppRemoval::SetUp();
    }
    InstalledApp flatpak(bool user) const {
        return entryApp("org.example.Flat", "Flat",
                        AppInstallation{AppInstallKind::flatpak, "org.example.Flat",
                                        inHome(".local/share/flatpak/app/org.example.Flat"), user});
    }

    std::vector<std::string> runs;
    // The tool runner reads both fields at the time of each call, so a test can change the answer
    // between two removals.
    bool flatpakAnswers = true;
    std::int32_t flatpakStatus = 0;
};

TEST_F(FlatpakRemoval, FlatpakUninstallsItThenItsDataGoes) {
    const InstalledApp app = flatpak(true);
    model().removeApp(app, {data()}, false);
    EXPECT_EQ(model().outcomes().lastActionMessage(), "Uninstalling Flat with flatpak\u2026");
    EXPECT_TRUE(model().removals().removingPaths().contains(app.path));
    finish();
    EXPECT_EQ(runs, (std::vector<std::string>{"flatpak", "uninstall", "--user", "--noninteractive",
                                              "org.example.Flat"}));
    EXPECT_FALSE(std::filesystem::exists(data()));
    // The replaced flatpak deletes nothing, so the entry still being there shows that the model
    // did not move it either.
    EXPECT_TRUE(std::filesystem::exists(app.path)) << "flatpak itself removes its export";
    EXPECT_FALSE(model().removals().removingPaths().contains(app.path));
}

TEST_F(FlatpakRemoval, AFailedUninstallRemovesNothingAndSaysWhy) {
    const struct {
        bool answers;
        std::int32_t status;
        const char* why;
    } cases[] = {
        {true, 1, "flatpak stopped with status 1"},
        {false, 0, "flatpak could not be run"},
    };
    for (const auto& c : cases) {
        // The recorded runs are cleared for each case because the tool runner only appends.
        runs.clear();
        flatpakAnswers = c.answers;
        flatpakStatus = c.status;
        // Not a user installation, so the expected command has no --user.
        const InstalledApp app = flatpak(false);
        model().removeApp(app, {data()}, false);
        finish();
        EXPECT_EQ(runs, (std::vector<std::string>{"flatpak", "uninstall", "--noninteractive",
                                                  "org.example.Flat"}));
        EXPECT_TRUE(std::filesystem::exists(data()));
        ASSERT_TRUE(appsOutcome());
        EXPECT_NE(appsOutcome()->find(c.why), std::string::npos) << *appsOutcome();
        // The failure is also kept as a problem under the entry's path, next to the sentence in
        // the Apps area.
        EXPECT_TRUE(model().removals().rowProblems().contains(app.path));
    }
}

} // namespace
} // namespace orvane::testing

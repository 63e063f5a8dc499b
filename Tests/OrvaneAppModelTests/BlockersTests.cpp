/*
 * Checks how a cleanup finds the processes that keep its folder busy, and how pressing stop moves
 * from a request to a forced end. Real child processes work in the folder, hold a file of it open
 * or merely carry a name the proposal lists. A test asks the model for blockers, waits for the
 * background search and hands a found process back to be stopped. The result is read from the way
 * the child ended, the last action message and the audit rows. Running applications come from a
 * snapshot, which has to be injected before the search starts.
 */
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Live/LiveStateInjection.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneCore/Stores/AuditOutcome.hpp"
#include "OrvaneStorage/Rules/RuleEngine.hpp"
#include "Platform/ChildProcess.hpp"
#include "Support/AppModelFixture.hpp"
#include "Support/BackgroundWork.hpp"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::AppModelFixture;

// A copy of sleep under a name of this test process's own, started by /bin/sh so that the
// shell can first open a file on its standard input or ignore SIGTERM; `exec` leaves the
// copy as the process itself. Ended with the object.
class Blocker {
public:
    // With the defaults the process works in "/" and holds nothing of the cache open, so a search
    // of the folder must miss it and it can be found by name alone.
    struct Options {
        fs::path workingDirectory = "/";
        // Becomes the process's standard input, which makes it a user of the file without working
        // in the file's folder.
        std::optional<fs::path> holdsOpen = std::nullopt;
        // An ignored signal stays ignored across exec, so the program itself, not just the shell,
        // outlives SIGTERM and has to be ended with SIGKILL.
        bool ignoresTerm = false;
        // A numeric id, used for both the user and the group. Switching to it needs root.
        std::optional<std::string> asUser = std::nullopt;
    };

    // The child is launched here, but may still be the shell when the constructor returns. Call
    // waitUntilStarted before searching for it.
    Blocker(const fs::path& program, const Options& options)
        : child_("/bin/sh", {"-c", script(program, options)}, launchOptions(options)) {}

    pid_t pid() const { return child_.pid(); }
    platform::ChildProcess& child() { return child_; }

    // Waits for the shell to have become the program (it then holds its file open).
    void waitUntilStarted(const fs::path& program) const {
        // Up to 2000 rounds with a pause of one millisecond give the program about two seconds to
        // appear.
        for (int round = 0; round < 2000; ++round) {
            // With an error code, a link that can't be read gives an empty path and another round
            // instead of an exception.
            std::error_code error;
            // The link names the image now running: the shell first, then setpriv if a user was
            // asked for, and the program last. It holds the resolved path, so a program path that
            // runs through a symbolic link would never compare equal.
            if (fs::read_symlink("/proc/" + std::to_string(pid()) + "/exe", error) == program) {
                return;
            }
            ::usleep(1000);
        }
        // FAIL returns from this function alone, which is why it must be void. The caller carries
        // on with the failure recorded.
        FAIL() << "the blocker did not start";
    }

private:
    // Builds the shell line. With ignoresTerm and holdsOpen set it reads: trap '' TERM; exec
    // '/dir/blocker-42' 600 < '/dir/project/cache/file.bin'. The quotes keep a path with spaces in
    // one piece, and 600 seconds bounds the life of a copy that nothing ends.
    static std::string script(const fs::path& program, const Options& options) {
        // The trap has to precede exec, since nothing of the script runs after the shell has been
        // replaced.
        std::string text = options.ignoresTerm ? "trap '' TERM; " : "";
        text += "exec ";
        if (options.asUser) {
            // setpriv changes the ids and then executes the program in its own place, so the pid
            // stays the one the launcher knows.
            text += "/usr/bin/setpriv --reuid=" + *options.asUser + " --regid=" + *options.asUser +
                    " --clear-groups ";
        }
        text += "'" + program.string() + "' 600";
        // The shell opens the file before exec, and so before any change of user.
        if (options.holdsOpen) {
            text += " < '" + options.holdsOpen->string() + "'";
        }
        return text;
    }
    // The working folder set here is inherited through exec and becomes the program's own. A
    // redirection in the script replaces the null device on standard input.
    static platform::LaunchOptions launchOptions(const Options& options) {
        platform::LaunchOptions launch{std::nullopt, platform::Redirection::nullDevice(),
                                       platform::Redirection::nullDevice(),
                                       platform::Redirection::nullDevice(), false};
        launch.workingDirectory = options.workingDirectory;
        return launch;
    }

    platform::ChildProcess child_;
};

// Gives each test a project folder with a cache to clean, a sibling folder beside it and two
// copies of sleep, which differ in name so that a search by name can tell them apart.
class BlockersTest : public ::testing::Test {
protected:
    // The paths used here are members declared further down; they are initialized before this body
    // runs.
    BlockersTest() {
        fs::create_directories(cache);
        fs::create_directories(cache / "sub");
        fs::create_directories(sibling);
        for (const auto& copy : {program, otherProgram}) {
            fs::copy_file("/bin/sleep", copy);
            fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
        }
        // Another user must be able to reach the program.
        fs::permissions(fixture.folder.path(), fs::perms::others_exec, fs::perm_options::add);
        // The temporary stream closes at the end of the statement, so the test process does not
        // itself hold the file open and turn up as a blocker.
        std::ofstream(cache / "file.bin") << "data";
    }

    std::unique_ptr<Blocker> start(Blocker::Options options) { return start(program, options); }
    // Returns once the copy is running, so its working folder and open file are already in place
    // when a search follows.
    static std::unique_ptr<Blocker> start(const fs::path& copy, Blocker::Options options) {
        auto blocker = std::make_unique<Blocker>(copy, options);
        blocker->waitUntilStarted(copy);
        return blocker;
    }

    // The path is always the cache. Without arguments there is neither a rule nor a name, so
    // processes can be found through the folder alone.
    CleanupProposal proposal(std::optional<std::string> ruleID = std::nullopt,
                             std::vector<std::string> inUseBy = {}) const {
        CleanupProposal made;
        made.path = cache.string();
        made.classification.ruleID = std::move(ruleID);
        made.inUseBy = std::move(inUseBy);
        return made;
    }

    // One rule of each kind: "needs-sibling" requires a sibling, "plain" does not.
    void giveRules() {
        // The proposals carry their rule's id directly, so the patterns need not match the cache.
        // What counts is whether requiresSibling is filled.
        StorageRule needsSibling;
        needsSibling.id = "needs-sibling";
        needsSibling.patterns = {"~/never/**"};
        needsSibling.requiresSibling = {"package.json"};
        StorageRule plain;
        plain.id = "plain";
        plain.patterns = {"~/never/**"};
        auto rules = std::make_shared<const RuleEngine>(
            (fixture.folder.path() / "home").string(),
            std::vector<RulePack>{RulePack{"test", 1, 1, {needsSibling, plain}}});
        fixture.model().mutateStorage([&](StorageServices& state) { state.rules = rules; });
    }

    // Runs the asynchronous search to its end. The callback writes to locals by reference, so it
    // must have run before this returns; the answered flag tells an empty result from no answer at
    // all.
    std::vector<RunningProcess> blockersOf(const CleanupProposal& made) {
        std::vector<RunningProcess> found;
        bool answered = false;
        fixture.model().removals().blockers(made, [&](std::vector<RunningProcess> processes) {
            found = std::move(processes);
            answered = true;
        });
        testing::finishBackgroundWork();
        EXPECT_TRUE(answered);
        return found;
    }

    // A set, so that comparisons do not depend on the order in which processes were found.
    static std::set<pid_t> pidsOf(const std::vector<RunningProcess>& processes) {
        std::set<pid_t> pids;
        for (const auto& process : processes) {
            pids.insert(process.pid);
        }
        return pids;
    }

    // Each row reads action|outcome|target|detail. Inserting at the front turns the log's
    // newest-first order round, so the oldest row comes first and back() is the latest.
    std::vector<std::string> auditRows() {
        std::vector<std::string> rows;
        for (const auto& entry : fixture.model().audit()->entries(-1)) {
            rows.insert(rows.begin(), entry.action + "|" + std::string(rawValue(entry.outcome)) +
                                          "|" + entry.target + "|" + entry.detail);
        }
        return rows;
    }

    // Must stay the first member: the paths below are built from its folder, and members are
    // initialized in order of declaration.
    AppModelFixture fixture;
    const fs::path parent = fixture.folder.path() / "project";
    const fs::path cache = parent / "cache";
    const fs::path sibling = parent / "src";
    // The pid in the name keeps test processes running at the same time from finding each other's
    // blockers.
    const std::string name = "blocker-" + std::to_string(::getpid());
    const fs::path program = fixture.folder.path() / name;
    // A program no test names.
    const fs::path otherProgram = fixture.folder.path() / ("other-" + std::to_string(::getpid()));
};

TEST_F(BlockersTest, SearchTheProposalsFolderOrItsParentWhenTheRuleNeedsASibling) {
    giveRules();
    const auto inCache = start({.workingDirectory = cache / "sub"});
    const auto inParent = start({.workingDirectory = sibling});
    const auto holder = start({.holdsOpen = cache / "file.bin"});
    // Runs the same program but works in "/", so it must be missing from every expected set.
    const auto elsewhere = start({});
    struct Case {
        std::optional<std::string> ruleID;
        std::set<pid_t> found;
    };
    // A sibling's process shows up just for the rule that needs a sibling, because the search then
    // covers the whole project folder. An id that no rule has behaves like no rule.
    const Case cases[] = {
        {std::nullopt, {inCache->pid(), holder->pid()}},
        {"plain", {inCache->pid(), holder->pid()}},
        {"unknown-rule", {inCache->pid(), holder->pid()}},
        {"needs-sibling", {inCache->pid(), inParent->pid(), holder->pid()}},
    };
    for (const auto& c : cases) {
        const auto found = blockersOf(proposal(c.ruleID));
        EXPECT_EQ(pidsOf(found), c.found) << c.ruleID.value_or("no rule");
        for (const auto& process : found) {
            EXPECT_EQ(process.name, name);
            EXPECT_EQ(process.executable, program.string());
            // Only a process found by its working folder carries one.
            EXPECT_EQ(process.workingDirectory.has_value(), process.pid != holder->pid());
        }
    }
}

TEST_F(BlockersTest, NamedProgramsAndApplicationsAreListedOnce) {
    // All three processes work in "/", so whatever is found below was matched by name.
    const auto byName = start({});
    const auto app = start(otherProgram, {});
    const auto unnamed = start(otherProgram, {});
    ProcessSample appSample;
    appSample.identity = *ProcessIdentity::of(app->pid());
    appSample.appName = "Editor";
    appSample.bundleID = "org.example.Editor";
    appSample.bundlePath = "/usr/share/applications/org.example.Editor.desktop";
    appSample.executablePath = otherProgram.string();
    // Found by its program's name already: listed once.
    ProcessSample alsoNamed = appSample;
    // This sample also says "Editor", so the process matches both by program and by application.
    // The row expected for it is the one found by program, without a desktop entry.
    alsoNamed.identity = *ProcessIdentity::of(byName->pid());
    // An application without a name is never matched, not even by an empty name.
    ProcessSample nameless = appSample;
    nameless.identity = *ProcessIdentity::of(unnamed->pid());
    nameless.appName = "";
    // A process of no application is not one of the running applications.
    ProcessSample plain = appSample;
    // The name "Editor" is still there; the missing bundle id and path are what rule it out.
    plain.identity = {1, 0};
    plain.bundleID.reset();
    plain.bundlePath.reset();
    // A process the application started itself belongs to it: quitting the application ends
    // it, so it is no row of its own.
    ProcessSample helper = appSample;
    // It carries the application's name and entry too, so it would be a third row if its parent
    // were not considered.
    helper.identity = {999'999, 1};
    helper.parentPID = app->pid();
    auto snapshot = SystemSnapshot::empty();
    snapshot.processes = {alsoNamed, appSample, helper, nameless, plain};
    inject(fixture.model().live()).setSnapshot(snapshot);

    const auto found = blockersOf(proposal(std::nullopt, {name, "Editor", ""}));
    // Stops the test here on a wrong count, since the lines below index into the list.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0],
              (RunningProcess{byName->pid(), name, program.string(), std::nullopt, std::nullopt}));
    EXPECT_EQ(found[1], (RunningProcess{app->pid(), "Editor", otherProgram.string(), std::nullopt,
                                        appSample.bundlePath}));
}

TEST_F(BlockersTest, AFirstPressAsksASecondPressOnTheSameProcessEndsIt) {
    // Has to survive the first press, or there would be nothing left for the second to end.
    const auto stubborn = start({.workingDirectory = cache, .ignoresTerm = true});
    const auto found = blockersOf(proposal());
    ASSERT_EQ(found.size(), 1u);
    auto& model = fixture.model();

    model.removals().stopProcess(found[0]);
    EXPECT_EQ(model.outcomes().lastActionMessage(), "Asked " + name + " to stop.");
    EXPECT_TRUE(model.removals().stopRequested().contains(stubborn->pid()));
    // False means that the time ran out with the process still alive.
    EXPECT_FALSE(stubborn->child().waitUntil(std::chrono::steady_clock::now() +
                                             std::chrono::milliseconds(100)));

    // The same value is passed again. What makes this press a forced one is the mark the model
    // kept for the pid.
    model.removals().stopProcess(found[0]);
    EXPECT_EQ(model.outcomes().lastActionMessage(), "Ended " + name + " at once.");
    stubborn->child().wait();
    EXPECT_EQ(stubborn->child().termination(), platform::Termination::signalled(SIGKILL));
    const std::string target = name + " (pid " + std::to_string(stubborn->pid()) + ")";
    // The detail comes from the working folder in the found row.
    const std::string detail = "working in " + cache.string();
    EXPECT_EQ(auditRows(),
              (std::vector<std::string>{"process-stop|succeeded|" + target + "|" + detail,
                                        "process-force-stop|succeeded|" + target + "|" + detail}));

    // Two seconds after the presses the screen looks again, and the ended process leaves no
    // mark that would force whatever takes its pid next.
    EXPECT_EQ(model.removals().blockerCheck(), 0);
    // The clock is moved by hand, so the delayed look happens without waiting. Two presses give
    // two checks.
    fixture.clock.advance(2);
    EXPECT_EQ(model.removals().blockerCheck(), 2);
    EXPECT_FALSE(model.removals().stopRequested().contains(stubborn->pid()));
}

// A running application named by the proposal is asked to quit as the desktop asks it, where
// it takes that request; a second press still ends it at once.
TEST_F(BlockersTest, AnApplicationThatTakesTheDesktopsRequestIsAskedSo) {
    std::vector<std::string> asked;
    // Put in place before this test first calls fixture.model(). Returning true reports the
    // request as taken, while the process itself is left alone.
    fixture.adjustServices = [&](AppModelServices& services) {
        services.askApplicationToQuit = [&](const std::string& id) {
            asked.push_back(id);
            return true;
        };
    };
    const auto app = start(otherProgram, {});
    ProcessSample sample;
    sample.identity = *ProcessIdentity::of(app->pid());
    sample.appName = "Editor";
    sample.bundleID = "org.example.Editor";
    sample.bundlePath = "/usr/share/applications/org.example.Editor.desktop";
    sample.executablePath = otherProgram.string();
    auto snapshot = SystemSnapshot::empty();
    snapshot.processes = {sample};
    auto& model = fixture.model();
    inject(model.live()).setSnapshot(snapshot);
    const auto found = blockersOf(proposal(std::nullopt, {"Editor"}));
    ASSERT_EQ(found.size(), 1u);

    model.removals().stopProcess(found[0]);
    // The desktop is asked by bundle id, not by the name shown to the user.
    EXPECT_EQ(asked, std::vector<std::string>{"org.example.Editor"});
    EXPECT_EQ(model.outcomes().lastActionMessage(), "Asked Editor to stop.");
    // This copy does not ignore SIGTERM, so its survival also shows that no signal went along with
    // the request.
    EXPECT_FALSE(
        app->child().waitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(100)))
        << "the application quits by itself";

    model.removals().stopProcess(found[0]);
    EXPECT_EQ(asked.size(), 1u) << "forcing asks no more";
    app->child().wait();
    EXPECT_EQ(app->child().termination(), platform::Termination::signalled(SIGKILL));
}

TEST_F(BlockersTest, APlainProgramGetsSigtermOnTheFirstPress) {
    const auto polite = start({.holdsOpen = cache / "file.bin"});
    const auto found = blockersOf(proposal());
    ASSERT_EQ(found.size(), 1u);
    fixture.model().removals().stopProcess(found[0]);
    polite->child().wait();
    EXPECT_EQ(polite->child().termination(), platform::Termination::signalled(SIGTERM));
    // The row ends in an empty detail: the process was found by its open file and has no working
    // folder to report.
    EXPECT_EQ(auditRows(), (std::vector<std::string>{"process-stop|succeeded|" + name + " (pid " +
                                                     std::to_string(polite->pid()) + ")|"}));
}

TEST_F(BlockersTest, ProcessesThatCannotBeStoppedSayWhy) {
    auto& model = fixture.model();
    // Pid 0, pid 1 and this program are never signalled, and nothing is said or recorded.
    for (const pid_t pid : {0, 1, static_cast<pid_t>(::getpid())}) {
        model.removals().stopProcess(
            RunningProcess{pid, "init", "/sbin/init", std::nullopt, std::nullopt});
    }
    EXPECT_EQ(model.outcomes().lastActionMessage(), std::nullopt);
    EXPECT_TRUE(auditRows().empty());
    EXPECT_TRUE(model.removals().stopRequested().empty());

    const std::string failure = name + " could not be stopped (it may belong to another user or "
                                       "to the system).";
    // Another user's process is refused, and still counts as asked.
    if (::geteuid() == 0) {
        // Starting a process as another user takes root, so other runs skip this part. Root may
        // ordinarily signal any process, so the refusal is not left to the kernel.
        const auto foreign = start({.asUser = "65534"});
        const auto found = blockersOf(proposal(std::nullopt, {name}));
        ASSERT_EQ(found.size(), 1u);
        model.removals().stopProcess(found[0]);
        EXPECT_EQ(model.outcomes().lastActionMessage(), failure);
        EXPECT_FALSE(foreign->child().waitUntil(std::chrono::steady_clock::now() +
                                                std::chrono::milliseconds(100)));
        EXPECT_TRUE(model.removals().stopRequested().contains(foreign->pid()));
    }

    // A process that ended after it was found is gone: it says so, and leaves no mark.
    RunningProcess ended;
    {
        // Leaving the block ends the process, while the copied row lives on with a pid that is now
        // stale.
        const auto shortLived = start({.workingDirectory = cache});
        const auto found = blockersOf(proposal());
        ASSERT_EQ(found.size(), 1u);
        ended = found[0];
    }
    model.removals().stopProcess(ended);
    EXPECT_EQ(model.outcomes().lastActionMessage(), name + " has already ended.");
    EXPECT_FALSE(model.removals().stopRequested().contains(ended.pid));
    // A press that comes too late is still recorded, as failed.
    EXPECT_EQ(auditRows().back(), "process-stop|failed|" + name + " (pid " +
                                      std::to_string(ended.pid) + ")|working in " + cache.string());
}

} // namespace
} // namespace orvane

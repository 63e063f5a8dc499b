/*
 * Drives CPU limits, single-process policies and quitting an app through AppModel, mostly against
 * real child processes. A limit is saved or removed through PolicyModel, and enforceCPULimits()
 * then compares the rules with the snapshot it is given and has the policy engine throttle or
 * release. Snapshots pair real process identities with made-up CPU figures, so the load is chosen
 * by the test while the effect lands on a live process. Results are read from the engine, the
 * outcome message, the audit rows and the process itself. Tests that start a watchdog shut the
 * engine down before they end.
 */
#include "OrvaneApp/Model/Live/LiveStateInjection.hpp"
#include "OrvaneApp/Model/Policies/PolicyModel.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneCore/Stores/AuditOutcome.hpp"
#include "OrvaneMetrics/ProcessSampler/ProcessTable.hpp"
#include "Platform/ChildProcess.hpp"
#include "Support/AppModelFixture.hpp"
#include "Support/BuiltProgram.hpp"
#include "Support/SleeperProcess.hpp"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>

namespace orvane {
namespace {

using testing::AppModelFixture;
using testing::Sleeper;

// "action|outcome|target|detail" of every audit row of `action`, oldest first.
std::vector<std::string> auditRows(AppModel& model, const std::string& action) {
    std::vector<std::string> rows;
    // Entries arrive newest first, so inserting each at the front gives the oldest first. An empty
    // detail leaves a trailing "|" in the row.
    for (const auto& entry : model.audit()->entries(-1, action)) {
        rows.insert(rows.begin(), entry.action + "|" + std::string(rawValue(entry.outcome)) + "|" +
                                      entry.target + "|" + entry.detail);
    }
    return rows;
}

// Starting from the empty snapshot leaves the processes as the only thing a test has to reason
// about.
SystemSnapshot snapshotWith(std::vector<ProcessSample> processes) {
    auto snapshot = SystemSnapshot::empty();
    snapshot.processes = std::move(processes);
    return snapshot;
}

TEST(SetCPULimit, StoresClampedRulesAndAuditsThem) {
    struct Case {
        const char* app;
        double percent;
        std::vector<std::string> rules; // "app=percent" after the call
        std::vector<std::string> audit;
    };
    // A name that is blank once trimmed stores nothing and leaves no audit row. The percentage is
    // kept between 5 and 1600, so 2000 becomes 1600 and 1 becomes 5. A value of 150 passes
    // unchanged because the figure is a share of one core and a process can use several. The audit
    // holds the trimmed name and the clamped value, not what was typed.
    const Case cases[] = {
        {"   \t", 50, {}, {}},
        {"  Editor ", 150, {"Editor=150"}, {"cpu-limit-set|succeeded|Editor|150 % of one core"}},
        {"Editor", 2000, {"Editor=1600"}, {"cpu-limit-set|succeeded|Editor|1600 % of one core"}},
        {"Editor", 1, {"Editor=5"}, {"cpu-limit-set|succeeded|Editor|5 % of one core"}},
    };
    for (const auto& c : cases) {
        // Three rows use the same app, so each gets its own model and database to keep an earlier
        // rule from counting.
        AppModelFixture fixture;
        fixture.watchdog = orvane::testing::builtProgram("kestrin-watchdog");
        auto& model = fixture.model();
        model.policies().setCPULimit(c.app, c.percent);
        std::vector<std::string> rules;
        for (const auto& rule : model.policies().cpuLimits()) {
            // The cast drops the decimals that std::to_string would write for a double, giving
            // "150" and not "150.000000".
            rules.push_back(rule.app + "=" + std::to_string(static_cast<int>(rule.limitPercent)));
        }
        EXPECT_EQ(rules, c.rules) << c.app;
        EXPECT_EQ(auditRows(model, "cpu-limit-set"), c.audit) << c.app;
        EXPECT_EQ(model.outcomes().lastActionMessage(), std::nullopt) << c.app;
        // A saved limit has the watchdog running before anything is slowed.
        EXPECT_EQ(model.policyEngine()->isWatchdogRunning(), !c.rules.empty()) << c.app;
        // Each row has its own engine and possibly its own watchdog process, so the shutdown
        // belongs inside the loop.
        model.policyEngine()->shutdown();
    }
}

TEST(SetCPULimit, WarnsWhenTheWatchdogCannotStart) {
    AppModelFixture fixture;
    // The rule is saved even though this program does not exist. The message confirms the save
    // first and then adds the warning.
    fixture.watchdog = fixture.folder.path() / "no-such-watchdog";
    auto& model = fixture.model();
    model.policies().setCPULimit("Editor", 50);
    EXPECT_EQ(model.policies().cpuLimits().size(), 1u);
    EXPECT_EQ(model.outcomes().lastActionMessage(),
              std::string("CPU limit saved for Editor. ") + PolicyModel::watchdogWarning);
}

TEST(SetCPULimit, WithoutARuleTableSaysSoAndAuditsAFailure) {
    AppModelFixture fixture;
    auto& model = fixture.model();
    // An index holding the table's name keeps the table from being made.
    model.db()->executeScript("CREATE TABLE other (x); CREATE INDEX cpu_limits ON other (x);");
    model.policies().setCPULimit("Editor", 50);
    // The store stays null when its table cannot be made. The limit is then refused with a fixed
    // message and a failed audit row, unlike the save failure in the next test.
    EXPECT_EQ(model.policies().cpuLimitStore(), nullptr);
    EXPECT_EQ(model.outcomes().lastActionMessage(),
              "Could not save the CPU limit: the database is not available.");
    EXPECT_EQ(
        auditRows(model, "cpu-limit-set"),
        (std::vector<std::string>{"cpu-limit-set|failed|Editor|the database is not available"}));
    EXPECT_TRUE(model.policies().cpuLimits().empty());
}

TEST(SetCPULimit, ASaveFailureIsShownAndNotAudited) {
    AppModelFixture fixture;
    auto& model = fixture.model();
    // This table has the right name but none of the columns a rule needs, so saving into it fails.
    model.db()->executeScript("CREATE TABLE cpu_limits (unrelated TEXT);");
    model.policies().setCPULimit("Editor", 50);
    ASSERT_TRUE(model.outcomes().lastActionMessage());
    // rfind with position 0 tests for a prefix. The text after it is the reason for the failure,
    // which the test leaves open.
    EXPECT_EQ(model.outcomes().lastActionMessage()->rfind("Could not save the CPU limit: ", 0), 0u)
        << *model.outcomes().lastActionMessage();
    EXPECT_TRUE(auditRows(model, "cpu-limit-set").empty());
}

TEST(RemoveCPULimit, AuditsRefusedForARuleThatIsNotThere) {
    AppModelFixture fixture;
    auto& model = fixture.model();
    model.policies().setCPULimit("Editor", 50);
    model.policies().removeCPULimit("Viewer");
    // The rule is found without regard to case or surrounding blanks, while the audit row keeps
    // the name exactly as it was passed, trailing space included. Removing "Viewer" before this
    // must leave the rule for Editor alone, or this call would be refused as well.
    model.policies().removeCPULimit("editor ");
    EXPECT_EQ(auditRows(model, "cpu-limit-remove"),
              (std::vector<std::string>{"cpu-limit-remove|refused|Viewer|",
                                        "cpu-limit-remove|succeeded|editor |"}));
    EXPECT_TRUE(model.policies().cpuLimits().empty());
}

// Holds one model and one sleeping child for tests that need a live process to act on. The order
// of the members matters: the model comes from the fixture, and the sleeper's program is placed in
// the fixture's folder, so both must follow it. The model is built with the fixture's default
// watchdog setting, so a test that wants a watchdog starts it on the engine.
class EnforceCPULimits : public ::testing::Test {
protected:
    // TearDown runs before the members are destroyed, so the engine stops while the model and the
    // sleeper still exist.
    void TearDown() override { model.policyEngine()->shutdown(); }

    std::vector<ActivePolicy> ruleThrottles() const {
        std::vector<ActivePolicy> found;
        for (const auto& policy : model.policyEngine()->activePolicies()) {
            // A ruleKey marks a throttle that comes from a saved limit and sets it apart from
            // other policies the engine holds.
            if (policy.ruleKey) {
                found.push_back(policy);
            }
        }
        return found;
    }

    // Whether Activity's last outcome is told as a refusal or failure.
    bool activityProblem() const {
        // The pointer is null while nothing has been told for Activity, and that counts as no
        // problem.
        const LastAction* told = model.outcomes().lastActions().of(ActionArea::activity);
        return told != nullptr && told->failed();
    }

    AppModelFixture fixture;
    AppModel& model = fixture.model();
    Sleeper sleeper{Sleeper::programIn(fixture.folder.path())};
};

TEST_F(EnforceCPULimits, ThrottlesABusyProcessAndReleasesItWithinOneSnapshotOfTheRuleGoing) {
    auto busy = sleeper.sample();
    // The child only sleeps, so its load is written into the sample: 100 is well above the limit
    // of 10.
    busy.cpuPercent = 100;
    model.policies().setCPULimit("sleeper", 10);
    model.policies().enforceCPULimits(snapshotWith({busy}));
    ASSERT_EQ(ruleThrottles().size(), 1u);
    EXPECT_EQ(ruleThrottles().front().identity(), busy.identity);
    EXPECT_FALSE(model.policies().cpuLimits().empty());

    model.policies().removeCPULimit("sleeper");
    // The sample is still at 100, so the release can only come from the missing rule and not from
    // a drop in load.
    model.policies().enforceCPULimits(snapshotWith({busy}));
    EXPECT_TRUE(ruleThrottles().empty());
    // With neither rules nor shares left, a pass applies and releases nothing.
    model.policies().enforceCPULimits(snapshotWith({busy}));
    EXPECT_TRUE(ruleThrottles().empty());
}

TEST_F(EnforceCPULimits, AProcessUnderItsLimitRunsFreely) {
    auto quiet = sleeper.sample();
    // A load of 1 is below the limit of 50, so the rule exists but nothing is throttled.
    quiet.cpuPercent = 1;
    model.policies().setCPULimit("sleeper", 50);
    model.policies().enforceCPULimits(snapshotWith({quiet}));
    EXPECT_TRUE(ruleThrottles().empty());
}

TEST_F(EnforceCPULimits, RulesWrittenElsewhereAreReadAfterFiveSeconds) {
    auto busy = sleeper.sample();
    busy.cpuPercent = 100;
    model.policies().enforceCPULimits(snapshotWith({busy}));
    ASSERT_NE(model.policies().cpuLimitStore(), nullptr) << "the first pass creates the store";
    // Writing straight to the store goes around the model's own list of rules, as a change made by
    // another program would.
    model.policies().cpuLimitStore()->set(CPULimitRule("sleeper", 10, true, fixture.clock.now()));

    // The first pass has just read the rules. At exactly 5 seconds the model still uses that list,
    // and only at 5.5 does it read again, so the age has to exceed five seconds.
    fixture.clock.advance(5);
    model.policies().enforceCPULimits(snapshotWith({busy}));
    EXPECT_TRUE(model.policies().cpuLimits().empty());
    EXPECT_TRUE(ruleThrottles().empty());

    fixture.clock.advance(0.5);
    model.policies().enforceCPULimits(snapshotWith({busy}));
    EXPECT_EQ(model.policies().cpuLimits().size(), 1u);
    EXPECT_EQ(ruleThrottles().size(), 1u);
}

// Uses the same model and sleeper to apply policies by hand, with the real watchdog started where
// a test needs one.
class ApplyPolicy : public EnforceCPULimits {
protected:
    static std::filesystem::path watchdogProgram() {
        return orvane::testing::builtProgram("kestrin-watchdog");
    }
};

TEST_F(ApplyPolicy, NiceAlwaysUsesTenAndWarnsWhenTheWatchdogIsMissing) {
    model.policies().applyPolicy(PolicyKind::nice, sleeper.sample(), 0.5, false);
    // The value is read from the kernel, so it proves that the priority was really changed. The
    // 0.5 passed in has no influence on it.
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(sleeper.pid())), 10);
    EXPECT_EQ(model.outcomes().lastActionMessage(),
              std::string("Lower priority (nice) applied to sleeper. ") +
                  PolicyModel::watchdogWarning);
    // The policy is in force, yet the outcome counts as a problem because no watchdog is there to
    // back it up.
    EXPECT_TRUE(activityProblem()) << "applied without its safety net";
    EXPECT_EQ(model.policies().activePolicies(), model.policyEngine()->activePolicies());
}

TEST_F(ApplyPolicy, ARunningWatchdogIsKept) {
    // A watchdog that already runs must be used as it is. Trying to start the fixture's own would
    // end in the warning seen in the test above.
    ASSERT_TRUE(model.policyEngine()->startWatchdog(watchdogProgram()));
    model.policies().applyPolicy(PolicyKind::background, sleeper.sample(), 1, false);
    EXPECT_EQ(model.outcomes().lastActionMessage(), "Background priority applied to sleeper.");
    EXPECT_FALSE(activityProblem());
    EXPECT_TRUE(model.policyEngine()->isWatchdogRunning());
    ASSERT_EQ(model.policies().activePolicies().size(), 1u);
    EXPECT_EQ(model.policies().activePolicies().front().kind, PolicyKind::background);
}

TEST_F(ApplyPolicy, AFailureIsWordedForTheProcess) {
    ASSERT_TRUE(model.policyEngine()->startWatchdog(watchdogProgram()));
    auto gone = sleeper.sample();
    // An identity is a process ID together with a start time. Shifting the time by one keeps a
    // live ID but describes a different process, which is how a reused ID looks, so the policy
    // must not reach the sleeper.
    gone.identity.startTime += 1;
    model.policies().applyPolicy(PolicyKind::background, gone, 1, false);
    EXPECT_EQ(model.outcomes().lastActionMessage(),
              "sleeper is no longer running (or its process ID now belongs to a different "
              "process), so nothing was changed.");
    EXPECT_TRUE(activityProblem());
    EXPECT_TRUE(model.policies().activePolicies().empty());
}

TEST_F(EnforceCPULimits, QuitAppAsksOnlyDesktopApplications) {
    auto app = sleeper.sample();
    app.bundleID = "org.example.Sleeper";
    // The three samples share one live process: app can be asked to quit, ended has a start time
    // that no longer fits, and tool has no bundleID and so is not a desktop application.
    auto ended = app;
    ended.identity.startTime += 1;
    auto tool = sleeper.sample();
    tool.appName = "tool";
    tool.name = "tool";

    inject(model.live()).setSnapshot(snapshotWith({tool}));
    model.quitApp("tool");
    EXPECT_EQ(model.outcomes().lastActionMessage(),
              "tool has no app that can be asked to quit; see Activity for its processes.");
    model.quitApp("nothing");
    // Covers both calls above: neither a plain tool nor an unknown name leaves an audit row,
    // because nothing was attempted.
    EXPECT_TRUE(auditRows(model, "quit-app").empty());

    inject(model.live()).setSnapshot(snapshotWith({ended}));
    model.quitApp("sleeper");
    EXPECT_EQ(model.outcomes().lastActionMessage(), "sleeper did not accept the request to quit.");
    EXPECT_TRUE(activityProblem());

    // The stale sample comes first, so the request has to go past it and reach the live one for
    // this to succeed.
    inject(model.live()).setSnapshot(snapshotWith({ended, app}));
    model.quitApp("sleeper");
    EXPECT_EQ(model.outcomes().lastActionMessage(), "Asked sleeper to quit.");
    EXPECT_FALSE(activityProblem()) << "a success after a failure is not one";
    EXPECT_EQ(auditRows(model, "quit-app"),
              (std::vector<std::string>{"quit-app|failed|sleeper|",
                                        "quit-app|succeeded|sleeper|SIGTERM to pid " +
                                            std::to_string(sleeper.pid())}));
    // The child must be waited for before its termination can be read. Ending by SIGTERM shows
    // that the signal arrived and was not just reported.
    sleeper.child().wait();
    EXPECT_EQ(sleeper.child().termination(), platform::Termination::signalled(SIGTERM));
}

// An application is asked as the desktop asks it where it takes that request; otherwise only
// its main process gets SIGTERM, and the helpers it started are left to it.
TEST(QuitApp, AsksTheApplicationOrItsMainProcessNeverEveryHelper) {
    AppModelFixture fixture;
    std::vector<std::string> asked;
    // Decides what the replaced service answers. The lambda holds it by reference, so changing it
    // later switches the same model over to the signal.
    bool takesRequests = true;
    // Set before model() is first called, so that the model is built with the replaced service.
    fixture.adjustServices = [&](AppModelServices& services) {
        services.askApplicationToQuit = [&](const std::string& id) {
            asked.push_back(id);
            return takesRequests;
        };
    };
    auto& model = fixture.model();
    const auto shell = fixture.folder.path() / "opt" / "notes" / "notes";
    std::filesystem::create_directories(shell.parent_path());
    std::filesystem::copy_file("/bin/sh", shell);
    // The background sleep followed by wait keeps the shell alive as its parent. With a single
    // command a shell may replace itself by it, and there would be no separate helper to check.
    platform::ChildProcess main(
        shell, {"-c", "/bin/sleep 600 & wait"},
        platform::LaunchOptions{std::nullopt, platform::Redirection::nullDevice(),
                                platform::Redirection::nullDevice(),
                                platform::Redirection::nullDevice(), false});
    std::optional<pid_t> helperPID;
    // The helper appears only once the shell has forked and the child has become sleep, so the
    // process table is polled, for at least 10 seconds if needed (2000 tries with 5 ms pauses).
    // Matching both parent and command avoids picking the child before it has changed.
    for (int attempt = 0; attempt < 2000 && !helperPID; ++attempt) {
        for (const auto& process : ProcessTable::all()) {
            if (process.parentPID == main.pid() && process.command == "sleep") {
                helperPID = process.identity.pid;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(helperPID);
    // The helper outlives its shell and would sleep on for up to 600 seconds. The destructor ends
    // it even if a later check fails.
    struct EndedWithTheTest {
        pid_t pid;
        ~EndedWithTheTest() { ::kill(pid, SIGKILL); }
    } helper{*helperPID};
    // Both samples carry the same app name and bundle, so only parentPID tells them apart: the
    // main process has a parent outside the application. The identity is dereferenced unchecked,
    // so the process must still exist when this is called.
    const auto sampleOf = [](pid_t pid, pid_t parent) {
        ProcessSample sample;
        sample.identity = *ProcessIdentity::of(pid);
        sample.parentPID = parent;
        sample.uid = ::getuid();
        sample.name = "notes";
        sample.appName = "Notes";
        sample.bundleID = "org.example.Notes";
        sample.bundlePath = "/usr/share/applications/org.example.Notes.desktop";
        sample.isOwnedByCurrentUser = true;
        return sample;
    };
    inject(model.live())
        .setSnapshot(
            snapshotWith({sampleOf(main.pid(), ::getpid()), sampleOf(*helperPID, main.pid())}));

    model.quitApp("Notes");
    EXPECT_EQ(asked, std::vector<std::string>{"org.example.Notes"});
    EXPECT_EQ(model.outcomes().lastActionMessage(), "Asked Notes to quit.");
    // The replaced service accepts the request and does nothing more, so a main process that still
    // runs shows that no signal was sent as well.
    EXPECT_TRUE(main.isRunning()) << "the application quits by itself";

    takesRequests = false;
    model.quitApp("Notes");
    EXPECT_EQ(model.outcomes().lastActionMessage(), "Asked Notes to quit.");
    // Blocks until the main process has ended, since the signal may take effect after quitApp()
    // returns.
    main.wait();
    EXPECT_EQ(main.termination(), platform::Termination::signalled(SIGTERM));
    // The helper was not signalled: it runs on until its main process's own end reaches it.
    EXPECT_EQ(::kill(helper.pid, 0), 0);
    // Both ways give the user the same message. Only the audit detail tells whether the
    // application was asked or its main process was signalled.
    EXPECT_EQ(auditRows(model, "quit-app"),
              (std::vector<std::string>{
                  "quit-app|succeeded|Notes|asked org.example.Notes over the session bus",
                  "quit-app|succeeded|Notes|SIGTERM to pid " + std::to_string(main.pid())}));
}

} // namespace
} // namespace orvane

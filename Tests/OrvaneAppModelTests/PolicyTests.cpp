#include "OrvaneCore/Stores/AuditOutcome.hpp"
#include "Support/AppModelFixture.hpp"
#include "Support/BuiltProgram.hpp"
#include "Support/SleeperProcess.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace orvane {
namespace {

using testing::AppModelFixture;
using testing::Sleeper;

// "action|outcome|target|detail" of every audit row of `action`, oldest first.
std::vector<std::string> auditRows(AppModel& model, const std::string& action) {
    std::vector<std::string> rows;
    for (const auto& entry : model.audit()->entries(-1, action)) {
        rows.insert(rows.begin(), entry.action + "|" + std::string(rawValue(entry.outcome)) + "|" +
                                      entry.target + "|" + entry.detail);
    }
    return rows;
}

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
    const Case cases[] = {
        {"   \t", 50, {}, {}},
        {"  Editor ", 150, {"Editor=150"}, {"cpu-limit-set|succeeded|Editor|150 % of one core"}},
        {"Editor", 2000, {"Editor=1600"}, {"cpu-limit-set|succeeded|Editor|1600 % of one core"}},
        {"Editor", 1, {"Editor=5"}, {"cpu-limit-set|succeeded|Editor|5 % of one core"}},
    };
    for (const auto& c : cases) {
        AppModelFixture fixture;
        fixture.watchdog = orvane::testing::builtProgram("kestrin-watchdog");
        auto& model = fixture.model();
        model.setCPULimit(c.app, c.percent);
        std::vector<std::string> rules;
        for (const auto& rule : model.cpuLimits()) {
            rules.push_back(rule.app + "=" + std::to_string(static_cast<int>(rule.limitPercent)));
        }
        EXPECT_EQ(rules, c.rules) << c.app;
        EXPECT_EQ(auditRows(model, "cpu-limit-set"), c.audit) << c.app;
        EXPECT_EQ(model.lastActionMessage(), std::nullopt) << c.app;
        // A saved limit has the watchdog running before anything is slowed.
        EXPECT_EQ(model.policyEngine()->isWatchdogRunning(), !c.rules.empty()) << c.app;
        model.policyEngine()->shutdown();
    }
}

TEST(SetCPULimit, WarnsWhenTheWatchdogCannotStart) {
    AppModelFixture fixture;
    fixture.watchdog = fixture.folder.path() / "no-such-watchdog";
    auto& model = fixture.model();
    model.setCPULimit("Editor", 50);
    EXPECT_EQ(model.cpuLimits().size(), 1u);
    EXPECT_EQ(model.lastActionMessage(),
              std::string("CPU limit saved for Editor. ") + AppModel::watchdogWarning);
}

TEST(SetCPULimit, WithoutARuleTableSaysSoAndAuditsAFailure) {
    AppModelFixture fixture;
    auto& model = fixture.model();
    // An index holding the table's name keeps the table from being made.
    model.db()->executeScript("CREATE TABLE other (x); CREATE INDEX cpu_limits ON other (x);");
    model.setCPULimit("Editor", 50);
    EXPECT_EQ(model.cpuLimitStore(), nullptr);
    EXPECT_EQ(model.lastActionMessage(),
              "Could not save the CPU limit: the database is not available.");
    EXPECT_EQ(
        auditRows(model, "cpu-limit-set"),
        (std::vector<std::string>{"cpu-limit-set|failed|Editor|the database is not available"}));
    EXPECT_TRUE(model.cpuLimits().empty());
}

TEST(SetCPULimit, ASaveFailureIsShownAndNotAudited) {
    AppModelFixture fixture;
    auto& model = fixture.model();
    model.db()->executeScript("CREATE TABLE cpu_limits (unrelated TEXT);");
    model.setCPULimit("Editor", 50);
    ASSERT_TRUE(model.lastActionMessage());
    EXPECT_EQ(model.lastActionMessage()->rfind("Could not save the CPU limit: ", 0), 0u)
        << *model.lastActionMessage();
    EXPECT_TRUE(auditRows(model, "cpu-limit-set").empty());
}

TEST(RemoveCPULimit, AuditsRefusedForARuleThatIsNotThere) {
    AppModelFixture fixture;
    auto& model = fixture.model();
    model.setCPULimit("Editor", 50);
    model.removeCPULimit("Viewer");
    model.removeCPULimit("editor ");
    EXPECT_EQ(auditRows(model, "cpu-limit-remove"),
              (std::vector<std::string>{"cpu-limit-remove|refused|Viewer|",
                                        "cpu-limit-remove|succeeded|editor |"}));
    EXPECT_TRUE(model.cpuLimits().empty());
}

class EnforceCPULimits : public ::testing::Test {
protected:
    void TearDown() override { model.policyEngine()->shutdown(); }

    std::vector<ActivePolicy> ruleThrottles() const {
        std::vector<ActivePolicy> found;
        for (const auto& policy : model.policyEngine()->activePolicies()) {
            if (policy.ruleKey) {
                found.push_back(policy);
            }
        }
        return found;
    }

    AppModelFixture fixture;
    AppModel& model = fixture.model();
    Sleeper sleeper{Sleeper::programIn(fixture.folder.path())};
};

TEST_F(EnforceCPULimits, ThrottlesABusyProcessAndReleasesItWithinOneSnapshotOfTheRuleGoing) {
    auto busy = sleeper.sample();
    busy.cpuPercent = 100;
    model.setCPULimit("sleeper", 10);
    model.enforceCPULimits(snapshotWith({busy}));
    ASSERT_EQ(ruleThrottles().size(), 1u);
    EXPECT_EQ(ruleThrottles().front().identity(), busy.identity);
    EXPECT_FALSE(model.cpuLimits().empty());

    model.removeCPULimit("sleeper");
    model.enforceCPULimits(snapshotWith({busy}));
    EXPECT_TRUE(ruleThrottles().empty());
    // With neither rules nor shares left, a pass applies and releases nothing.
    model.enforceCPULimits(snapshotWith({busy}));
    EXPECT_TRUE(ruleThrottles().empty());
}

TEST_F(EnforceCPULimits, AProcessUnderItsLimitRunsFreely) {
    auto quiet = sleeper.sample();
    quiet.cpuPercent = 1;
    model.setCPULimit("sleeper", 50);
    model.enforceCPULimits(snapshotWith({quiet}));
    EXPECT_TRUE(ruleThrottles().empty());
}

TEST_F(EnforceCPULimits, RulesWrittenElsewhereAreReadAfterFiveSeconds) {
    auto busy = sleeper.sample();
    busy.cpuPercent = 100;
    model.enforceCPULimits(snapshotWith({busy}));
    ASSERT_NE(model.cpuLimitStore(), nullptr) << "the first pass creates the store";
    model.cpuLimitStore()->set(CPULimitRule("sleeper", 10, true, fixture.clock.now()));

    fixture.clock.advance(5);
    model.enforceCPULimits(snapshotWith({busy}));
    EXPECT_TRUE(model.cpuLimits().empty());
    EXPECT_TRUE(ruleThrottles().empty());

    fixture.clock.advance(0.5);
    model.enforceCPULimits(snapshotWith({busy}));
    EXPECT_EQ(model.cpuLimits().size(), 1u);
    EXPECT_EQ(ruleThrottles().size(), 1u);
}

class ApplyPolicy : public EnforceCPULimits {
protected:
    static std::filesystem::path watchdogProgram() {
        return orvane::testing::builtProgram("kestrin-watchdog");
    }
};

TEST_F(ApplyPolicy, NiceAlwaysUsesTenAndWarnsWhenTheWatchdogIsMissing) {
    model.applyPolicy(PolicyKind::nice, sleeper.sample(), 0.5, false);
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(sleeper.pid())), 10);
    EXPECT_EQ(model.lastActionMessage(), std::string("Lower priority (nice) applied to sleeper. ") +
                                             AppModel::watchdogWarning);
    EXPECT_EQ(model.activePolicies(), model.policyEngine()->activePolicies());
}

TEST_F(ApplyPolicy, ARunningWatchdogIsKept) {
    ASSERT_TRUE(model.policyEngine()->startWatchdog(watchdogProgram()));
    model.applyPolicy(PolicyKind::background, sleeper.sample(), 1, false);
    EXPECT_EQ(model.lastActionMessage(), "Background priority applied to sleeper.");
    EXPECT_TRUE(model.policyEngine()->isWatchdogRunning());
    ASSERT_EQ(model.activePolicies().size(), 1u);
    EXPECT_EQ(model.activePolicies().front().kind, PolicyKind::background);
}

TEST_F(ApplyPolicy, AFailureIsWordedForTheProcess) {
    ASSERT_TRUE(model.policyEngine()->startWatchdog(watchdogProgram()));
    auto gone = sleeper.sample();
    gone.identity.startTime += 1;
    model.applyPolicy(PolicyKind::background, gone, 1, false);
    EXPECT_EQ(model.lastActionMessage(),
              "sleeper is no longer running (or its process ID now belongs to a different "
              "process), so nothing was changed.");
    EXPECT_TRUE(model.activePolicies().empty());
}

TEST_F(EnforceCPULimits, QuitAppAsksOnlyDesktopApplications) {
    auto app = sleeper.sample();
    app.bundleID = "org.example.Sleeper";
    auto ended = app;
    ended.identity.startTime += 1;
    auto tool = sleeper.sample();
    tool.appName = "tool";
    tool.name = "tool";

    model.setSnapshot(snapshotWith({tool}));
    model.quitApp("tool");
    EXPECT_EQ(model.lastActionMessage(),
              "tool has no app that can be asked to quit; see Activity for its processes.");
    model.quitApp("nothing");
    EXPECT_TRUE(auditRows(model, "quit-app").empty());

    model.setSnapshot(snapshotWith({ended}));
    model.quitApp("sleeper");
    EXPECT_EQ(model.lastActionMessage(), "sleeper did not accept the request to quit.");

    model.setSnapshot(snapshotWith({ended, app}));
    model.quitApp("sleeper");
    EXPECT_EQ(model.lastActionMessage(), "Asked sleeper to quit.");
    EXPECT_EQ(
        auditRows(model, "quit-app"),
        (std::vector<std::string>{"quit-app|failed|sleeper|", "quit-app|succeeded|sleeper|"}));
    sleeper.child().wait();
    EXPECT_EQ(sleeper.child().termination(), platform::Termination::signalled(SIGTERM));
}

} // namespace
} // namespace orvane

/*
 * Runs the policy engine against live helper processes and compares what the kernel shows for
 * them, chiefly state 'T' for stopped, with the engine's policy list, state file and audit rows. A
 * throttle comes in through startThrottle, which needs a confirmation, or through applyLimit,
 * which carries a rule key instead. A duty cycle then stops and continues the process in the
 * background, so a stop is polled for with eventually, while a release is checked as soon as the
 * call returns. Throttles end here by reset, release, destruction, process exit or a configuration
 * change.
 */
#include "OrvaneMetrics/CPULimits/CPULimitGovernor.hpp"
#include "OrvaneMetrics/CPULimits/CPULimitStore.hpp"
#include "OrvaneMetrics/Policies/PolicyStateFile.hpp"
#include "PolicyTestSupport.hpp"
#include "Support/TerminalJob.hpp"

#include <algorithm>
#include <sys/stat.h>

namespace orvane {
namespace {

using testing::eventually;
using testing::HelperProcess;

class ThrottleDutyCycleTest : public testing::PolicyEngineFixture {};

TEST_F(ThrottleDutyCycleTest, KeepsTheHelperStoppedForTheRestOfEachPeriodAndResetsAtOnce) {
    HelperProcess helper;
    auto engine = makeEngine();
    const auto sample = helper.sample();
    // The fraction is the share of each period in which the helper may run: 0.25 should leave it
    // stopped for about 0.75 of the time.
    engine->startThrottle(sample, 0.25, confirm(PolicyKind::throttle, sample.identity), context());
    ASSERT_TRUE(std::filesystem::exists(engine->statePath()));

    // The share is estimated by sampling the state over 1200 ms, about six periods of 0.2 s, so
    // that where the first and last period are cut matters little.
    int stopped = 0, total = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
    while (std::chrono::steady_clock::now() < end) {
        stopped += helper.state() == 'T' ? 1 : 0;
        ++total;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const double share = static_cast<double>(stopped) / total;
    // The bounds lie 0.15 to either side of the expected 0.75, which leaves room for late wake-ups
    // and uneven sampling.
    EXPECT_GT(share, 0.6);
    EXPECT_LT(share, 0.9);

    // The reset has to meet a stopped helper; in the running part of a period the check after it
    // would pass without anything having been continued.
    ASSERT_TRUE(eventually([&] { return helper.state() == 'T'; }, std::chrono::seconds(1)));
    // At once: the helper runs again as soon as the reset returns, not a period later.
    engine->emergencyReset();
    EXPECT_NE(helper.state(), 'T');
    EXPECT_FALSE(std::filesystem::exists(engine->statePath()));
    // The lock file goes together with the state file, so a reset leaves nothing for a later
    // recovery to sweep up.
    EXPECT_FALSE(std::filesystem::exists(PolicyStateFile::lockPath(engine->statePath())));
    EXPECT_TRUE(engine->activePolicies().empty());
    // At 0.25 the helper runs for only 50 ms of a period, so a duty cycle that survived the reset
    // would have stopped it again within these 100 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(helper.state(), 'T');
    EXPECT_EQ(auditRows(), (std::vector<std::string>{
                               "policy-throttle|started|run fraction 0.25 (approximate)",
                               "policy-throttle|succeeded|Approximate duty cycle; auto-expires "
                               "30m 0s from now",
                               "policy-emergency-reset|reverted|1 policies reverted"}));
}

TEST_F(ThrottleDutyCycleTest, DestroyingTheEngineContinuesWhatItStopped) {
    HelperProcess helper;
    auto engine = makeEngine();
    const auto sample = helper.sample();
    // With 0.1 the helper is stopped for 0.18 s of every 0.2 s, so the engine is very likely
    // destroyed during a stop.
    engine->startThrottle(sample, 0.1, confirm(PolicyKind::throttle, sample.identity), context());
    ASSERT_TRUE(eventually([&] { return helper.state() == 'T'; }, std::chrono::seconds(1)));
    // A stopped process does not resume by itself, so the destructor must continue it before it
    // returns; the next line does not wait.
    engine.reset();
    EXPECT_NE(helper.state(), 'T');
}

TEST_F(ThrottleDutyCycleTest, TheForegroundJobOfATerminalIsNeverStopped) {
    testing::TerminalJob inFront(true);
    // The control: it is throttled by the same engine at the same fraction, and its stop proves
    // that the duty cycle is running while the other job is left alone.
    testing::TerminalJob detached(false);
    // Needs the pid of a running process, because the start time that completes the identity is
    // looked up from it.
    auto sampleOf = [](pid_t pid) {
        ProcessSample sample;
        sample.identity = {pid, *platform::stableProcessStartTime(pid)};
        sample.uid = ::getuid();
        sample.name = "sleep";
        sample.executablePath = "/bin/sleep";
        sample.appName = "sleep";
        return sample;
    };
    auto engine = makeEngine();
    const auto front = sampleOf(inFront.pid());
    const auto back = sampleOf(detached.pid());
    // The throttle is accepted and listed even for the foreground job; it is the duty cycle that
    // passes over it, which is why two policies are active at the end.
    engine->startThrottle(front, 0.1, confirm(PolicyKind::throttle, front.identity), context());
    EXPECT_TRUE(engine->applyLimit(back, 0.1, "sleep", context()));
    ASSERT_TRUE(eventually([&] { return HelperProcess::stateOf(detached.pid()) == 'T'; },
                           std::chrono::seconds(1)));
    // Several periods of 0.2 s, each of which would stop it for 0.18 s.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    while (std::chrono::steady_clock::now() < end) {
        // A stop would last 0.18 s and the state is read about every millisecond, so one could
        // hardly slip between two reads.
        ASSERT_NE(HelperProcess::stateOf(inFront.pid()), 'T');
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(engine->activePolicies().size(), 2U);
}

// A limit never reaches a terminal's foreground job; the refusal says so, once, rather than
// a limit being reported as applied that the duty cycle would never enforce.
TEST_F(ThrottleDutyCycleTest, ALimitIsNotAppliedToTheForegroundJobOfATerminal) {
    testing::TerminalJob inFront(true);
    ProcessSample front;
    front.identity = {inFront.pid(), *platform::stableProcessStartTime(inFront.pid())};
    front.uid = ::getuid();
    front.name = "sleep";
    front.executablePath = "/bin/sleep";
    front.appName = "sleep";
    ASSERT_TRUE(ProcessPolicyEngine::limitExemption(front));
    auto engine = makeEngine();
    EXPECT_FALSE(engine->applyLimit(front, 0.2, "sleep", context()));
    // The same refusal again adds no second audit row; limits are applied anew with every
    // snapshot, and the log would otherwise fill with copies.
    EXPECT_FALSE(engine->applyLimit(front, 0.2, "sleep", context()));
    EXPECT_TRUE(engine->activePolicies().empty());
    EXPECT_EQ(auditRows(),
              (std::vector<std::string>{"cpu-limit|refused|rule sleep: not applied: it is the "
                                        "foreground job of a terminal, which job control keeps "
                                        "running so that the terminal does not freeze"}));

    HelperProcess helper;
    // The counterpart: an ordinary helper has no exemption, so the refusal above comes from the
    // terminal and not from the program or its user.
    EXPECT_EQ(ProcessPolicyEngine::limitExemption(helper.sample()), std::nullopt);
}

TEST_F(ThrottleDutyCycleTest, TheGovernorsPlanIsAppliedAndReleasedThroughTheEngine) {
    HelperProcess helper;
    auto engine = makeEngine();
    CPULimitStore store(db);
    // The rule is named "Sleep" but is found, reported and removed under the key "sleep". The
    // limit is 100 percent CPU.
    store.set(CPULimitRule("Sleep", 100, true, Date::now()));
    auto sample = helper.sample();
    std::map<std::string, double> current;
    // What the application does with each snapshot: plan, apply what is limited, release
    // the rest, and keep the applied fractions for the next plan.
    auto pass = [&](double cpuPercent) {
        sample.cpuPercent = cpuPercent;
        std::set<std::string> applied;
        std::map<std::string, double> next;
        for (const auto& target : CPULimitGovernor::plan(store.all(), {sample}, current)) {
            // A fraction of 1 means no limit, and the short circuit then skips applyLimit. A limit
            // that applyLimit refuses is not recorded either, so it is neither kept nor carried
            // into the next plan.
            if (target.runFraction < 1 && engine->applyLimit(target.process, target.runFraction,
                                                             target.rule.key, context())) {
                applied.insert(
                    ProcessPolicyEngine::scope(PolicyKind::throttle, target.process.identity));
                next[target.process.id()] = target.runFraction;
            }
        }
        // The set names the limits to keep: those missing from it are released, and an empty set
        // releases them all.
        engine->releaseLimits(applied);
        current = std::move(next);
    };
    pass(200);
    ASSERT_EQ(engine->activePolicies().size(), 1U);
    // At 200 percent a share of 0.5 would meet the limit of 100. The result fits a plan that goes
    // 60 % of the way there from the current share: 1 + 0.6 × (0.5 − 1) = 0.7.
    EXPECT_NEAR(engine->activePolicies()[0].runFraction.value_or(0), 0.7, 1e-9);
    EXPECT_EQ(engine->activePolicies()[0].ruleKey, "sleep");
    pass(140);
    ASSERT_EQ(engine->activePolicies().size(), 1U);
    // 140 percent at a share of 0.7 is still 200 unthrottled, so the goal stays 0.5 and the next
    // step fits the same rule: 0.7 + 0.6 × (0.5 − 0.7) = 0.58.
    EXPECT_NEAR(engine->activePolicies()[0].runFraction.value_or(0), 0.58, 1e-9);
    ASSERT_TRUE(eventually([&] { return helper.state() == 'T'; }, std::chrono::seconds(1)));

    EXPECT_TRUE(store.remove("sleep"));
    // Without the rule no target is applied, the set stays empty, and releaseLimits ends the
    // throttle and continues the helper.
    pass(140);
    EXPECT_TRUE(engine->activePolicies().empty());
    EXPECT_NE(helper.state(), 'T');
    // The move from 0.7 to 0.58 left no row: the log holds the start and the end of a limit, not
    // its adjustments.
    EXPECT_EQ(auditRows(), (std::vector<std::string>{
                               "cpu-limit|started|rule sleep, run share 70 % (approximate)",
                               "policy-throttle|reverted|CPU limit removed or no longer "
                               "applicable"}));
}

// Every snapshot brings the limit's fraction again: only a new entry or another rule is written
// to the state file (which its readers use for the identity alone), while the duty cycle
// follows each fraction at once.
TEST_F(ThrottleDutyCycleTest, TheStateFileIsWrittenForANewEntryOrRuleNotForEachFraction) {
    HelperProcess helper;
    auto engine = makeEngine();
    const auto sample = helper.sample();
    // Identifies the last write of the file: a replacement shows in the inode, a write in place in
    // the modification time. An equal pair therefore stands for a file left alone.
    auto written = [&] {
        struct stat status {};
        EXPECT_EQ(::stat(engine->statePath().c_str(), &status), 0);
        return std::pair{status.st_ino, status.st_mtim.tv_nsec};
    };
    // Gives no rule when the file does not load or holds anything but one entry, so comparing it
    // with a key also checks the number of entries.
    auto storedRule = [&] {
        const auto file = PolicyStateFile::load(engine->statePath());
        return file && file->entries.size() == 1 ? file->entries[0].ruleKey : std::nullopt;
    };
    ASSERT_TRUE(engine->applyLimit(sample, 0.5, "sleep", context()));
    const auto first = written();
    EXPECT_EQ(storedRule(), "sleep");
    // The fractions go down, repeat and go up again; each must show in the active policy at once
    // although the file stays as it was.
    for (const double fraction : {0.3, 0.2, 0.2, 0.9}) {
        ASSERT_TRUE(engine->applyLimit(sample, fraction, "sleep", context()));
        EXPECT_EQ(engine->activePolicies().at(0).runFraction, fraction);
    }
    EXPECT_EQ(written(), first);
    // Another rule for the same process takes over the existing entry instead of adding a second
    // one, and this does reach the file.
    ASSERT_TRUE(engine->applyLimit(sample, 0.1, "sleep-more", context()));
    EXPECT_NE(written(), first);
    EXPECT_EQ(storedRule(), "sleep-more");
    ASSERT_TRUE(eventually([&] { return helper.state() == 'T'; }, std::chrono::seconds(1)));
    // Neither the new fractions nor the change of rule added a row to the first one.
    EXPECT_EQ(auditRows(), (std::vector<std::string>{
                               "cpu-limit|started|rule sleep, run share 50 % (approximate)"}));
    engine->releaseLimits({});
    EXPECT_FALSE(std::filesystem::exists(engine->statePath()));
    EXPECT_NE(helper.state(), 'T');
}

TEST_F(ThrottleDutyCycleTest, AnExitedHelperEndsItsThrottle) {
    auto engine = makeEngine();
    std::optional<HelperProcess> helper(std::in_place);
    const auto sample = helper->sample();
    engine->startThrottle(sample, 0.5, confirm(PolicyKind::throttle, sample.identity), context());
    // Nothing calls the engine between this kill and the emptied list, so it has to notice the
    // exit by itself and clean up its file and record.
    helper->child().kill();
    ASSERT_TRUE(
        eventually([&] { return engine->activePolicies().empty(); }, std::chrono::seconds(2)));
    EXPECT_FALSE(std::filesystem::exists(engine->statePath()));
    EXPECT_EQ(auditRows().back(), "policy-throttle|reverted|Process exited");
}

TEST_F(ThrottleDutyCycleTest, TurningThrottlingOffClearsOnlyOnTheChange) {
    HelperProcess helper;
    auto engine = makeEngine();
    const auto sample = helper.sample();
    ASSERT_TRUE(engine->applyLimit(sample, 0.02, "sleep", context()));
    // applyLimit raises a fraction that is too small, here 0.02 to 0.05, whereas startThrottle
    // throws for one that is out of its range.
    EXPECT_EQ(engine->activePolicies().at(0).runFraction, 0.05);
    engine->update(configuration(true));
    EXPECT_EQ(engine->activePolicies().size(), 1u);
    engine->update(configuration(false));
    EXPECT_TRUE(engine->activePolicies().empty());
    EXPECT_EQ(auditRows().back(),
              "policy-throttle|reverted|Experimental throttling was turned off");
    ASSERT_TRUE(engine->applyLimit(sample, 0.5, "sleep", context()));
    // The configuration was already off, so this update is no change and the limit applied since
    // then stays. Clearing at every update would end it.
    engine->update(configuration(false));
    EXPECT_EQ(engine->activePolicies().size(), 1u);
    engine->releaseLimits({});
    EXPECT_TRUE(engine->activePolicies().empty());
    EXPECT_NE(helper.state(), 'T');
}

TEST_F(ThrottleDutyCycleTest, RefusesBadRequestsWithTheirRecords) {
    HelperProcess helper;
    auto engine = makeEngine();
    const auto sample = helper.sample();
    const auto ok = confirm(PolicyKind::throttle, sample.identity);
    // One value below the range, one above it, and NaN, which compares false with every bound and
    // so slips through a check that only asks whether a value is too small or too large.
    for (double fraction : {0.09, 0.95, std::nan("")}) {
        EXPECT_THROW(engine->startThrottle(sample, fraction, ok, context()), PolicyFailure);
    }
    // A bad fraction throws without leaving a row; the two refusals below are recorded.
    EXPECT_TRUE(auditRows().empty());
    try {
        // The confirmation names the right process but another kind of policy, so it does not
        // authorize a throttle.
        engine->startThrottle(sample, 0.5, confirm(PolicyKind::background, sample.identity),
                              context());
        FAIL();
    } catch (const PolicyFailure& failure) {
        EXPECT_EQ(failure.reason(), PolicyFailure::Reason::notAuthorized);
    }
    auto reused = sample;
    // The same pid with another start time looks like a reused pid. The confirmation is made for
    // this altered identity, so the refusal comes from the process check and not from a mismatch.
    reused.identity.startTime += 1;
    try {
        engine->startThrottle(reused, 0.5, confirm(PolicyKind::throttle, reused.identity),
                              context());
        FAIL();
    } catch (const PolicyFailure& failure) {
        EXPECT_EQ(failure.reason(), PolicyFailure::Reason::processGone);
    }
    EXPECT_EQ(auditRows(),
              (std::vector<std::string>{
                  "policy-throttle|refused|Missing, mismatched or stale confirmation",
                  "policy-throttle|refused|Process no longer exists (or the pid was reused)"}));
}

TEST_F(ThrottleDutyCycleTest, BackgroundReachesEveryThreadAndNiceIsNeverLowered) {
    HelperProcess helper;
    auto engine = makeEngine();
    const auto sample = helper.sample();
    // The helper inherits the nice value the tests run at (`nice -n 10 ctest` starts it at 10).
    const auto started = platform::niceValue(helper.pid());
    ASSERT_TRUE(started);
    // 19 is the highest nice value Linux has: a start at 0 gives 5, a start at 16 gives 19.
    const int raised = std::min(*started + 5, 19);
    engine->applyBackground(sample, confirm(PolicyKind::background, sample.identity), context());
    EXPECT_TRUE(platform::isInBackgroundBand(helper.pid()));
    engine->applyNice(sample, raised, true, confirm(PolicyKind::nice, sample.identity), context());
    EXPECT_EQ(platform::niceValue(helper.pid()), raised);
    engine->applyNice(sample, raised - 2, true, confirm(PolicyKind::nice, sample.identity),
                      context());
    // Asking for a lower value neither throws nor changes anything: raised to 5, a request for 3
    // leaves it at 5.
    EXPECT_EQ(platform::niceValue(helper.pid()), raised);
    engine->emergencyReset();
    EXPECT_FALSE(platform::isInBackgroundBand(helper.pid()));
    // The reset takes back the background band but leaves the nice policy listed, as lowering a
    // nice value generally needs a privilege on Linux. That remaining policy keeps no state file
    // alive.
    EXPECT_EQ(engine->activePolicies().size(), 1u);
    EXPECT_EQ(engine->activePolicies()[0].kind, PolicyKind::nice);
    EXPECT_FALSE(std::filesystem::exists(engine->statePath()));
}

TEST_F(ThrottleDutyCycleTest, AFailedStateFileWriteAppliesNothing) {
    HelperProcess helper;
    // A file where the data folder should be: nothing can be written into it.
    const auto blocked = folder.path() / "blocked";
    std::ofstream(blocked) << "x";
    // Built by hand instead of through makeEngine to give it the blocked folder; the audit log is
    // still the fixture's, so failures can be recorded.
    auto engine = std::make_unique<ProcessPolicyEngine>(AppPaths(blocked), audit, configuration(),
                                                        [] { return std::nullopt; });
    const auto sample = helper.sample();
    // A policy that cannot be recorded must not take effect, since after a crash nothing would
    // know to undo it.
    EXPECT_THROW(engine->startThrottle(sample, 0.2, confirm(PolicyKind::throttle, sample.identity),
                                       context()),
                 PolicyFailure);
    EXPECT_THROW(engine->applyBackground(sample, confirm(PolicyKind::background, sample.identity),
                                         context()),
                 PolicyFailure);
    EXPECT_TRUE(engine->activePolicies().empty());
    EXPECT_FALSE(platform::isInBackgroundBand(helper.pid()));
    // At 0.2 the helper would run for only 40 ms before a stop, so 100 ms is enough to expose a
    // duty cycle that started in spite of the failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(helper.state(), 'T');
    // The 25 characters are exactly the prefix compared; the error text after it is left open.
    EXPECT_EQ(auditRows().back().substr(0, 25), "policy-background|failed|");
}

} // namespace
} // namespace orvane

/*
 * Checks that processes left stopped by an owner that is gone are continued, either by the
 * separate watchdog process or by recoverFromPreviousRun in a later engine. Both work from the
 * owner's state file, whose entries pair a pid with a start time so that a reused pid is left
 * alone. A held lock file marks an owner as alive. Most tests write these files by hand, and one
 * forks a real owner and kills it.
 */
#include "OrvaneMetrics/Policies/PolicyStateFile.hpp"
#include "PolicyTestSupport.hpp"

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>

namespace orvane {
namespace {

using testing::eventually;
using testing::HelperProcess;

class WatchdogTest : public testing::PolicyEngineFixture {
protected:
    // Only describes a policy on the helper; the tests send the stop signal themselves. The start
    // time is the real one, so the entry matches until a test alters it.
    ActivePolicy entry(HelperProcess& helper, PolicyKind kind = PolicyKind::throttle) {
        const auto identity = helper.identity();
        return ActivePolicy{identity.pid, identity.startTime, "sleep", kind,
                            Date(1),      std::nullopt,       0.5,     std::nullopt,
                            std::nullopt};
    }
    platform::ChildProcess runWatchdog(const std::vector<std::string>& arguments) {
        return platform::ChildProcess(
            watchdogExecutable(), arguments,
            platform::LaunchOptions{std::nullopt, platform::Redirection::nullDevice(),
                                    platform::Redirection::capture(),
                                    platform::Redirection::capture(), false});
    }
};

TEST_F(WatchdogTest, RefusesWrongArgumentsWithStatus64) {
    // Besides a missing or extra argument and digits mixed with other characters, pids of 1 and
    // below are refused: 1 is init, and kill takes 0 or a negative number for a process group.
    const std::vector<std::vector<std::string>> wrong{
        {"state.json"},       {"state.json", "12", "x"}, {"state.json", "1"},  {"state.json", "0"},
        {"state.json", "-5"}, {"state.json", "12a"},     {"state.json", " 12"}};
    for (const auto& arguments : wrong) {
        auto watchdog = runWatchdog(arguments);
        const auto output = watchdog.readOutput();
        watchdog.wait();
        EXPECT_EQ(watchdog.termination(), platform::Termination::exited(64));
        EXPECT_EQ(output.standardError, "usage: kestrin-watchdog <policy-state.json> <app pid>\n");
    }
}

TEST_F(WatchdogTest, ContinuesAStoppedHelperOnceItsOwnerEnds) {
    HelperProcess owner, stopped, reused;
    ::kill(stopped.pid(), SIGSTOP);
    ::kill(reused.pid(), SIGSTOP);
    auto other = entry(reused);
    // One off the real start time, this entry stands for a pid that now belongs to another
    // process, which must stay stopped.
    other.startTime += 1;
    const auto path = PolicyStateFile::path(folder.path(), owner.pid());
    PolicyStateFile{1, owner.pid(), {entry(stopped), other}}.write(path);
    ASSERT_TRUE(eventually([&] { return stopped.state() == 'T'; }, std::chrono::seconds(1)));

    auto watchdog = runWatchdog({path.string(), std::to_string(owner.pid())});
    // While the owner lives the watchdog must not act, so the helper has to be still stopped after
    // this pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(stopped.state(), 'T');
    owner.child().kill();
    EXPECT_TRUE(watchdog.waitFor(std::chrono::seconds(5)));
    EXPECT_EQ(watchdog.termination(), platform::Termination::exited(0));
    EXPECT_NE(stopped.state(), 'T');
    EXPECT_EQ(reused.state(), 'T');
    EXPECT_FALSE(std::filesystem::exists(path));
    ::kill(reused.pid(), SIGCONT);
}

TEST_F(WatchdogTest, RevertsAtOnceWhenToldToStop) {
    HelperProcess owner, stopped;
    ::kill(stopped.pid(), SIGSTOP);
    const auto path = PolicyStateFile::path(folder.path(), owner.pid());
    PolicyStateFile{1, owner.pid(), {entry(stopped)}}.write(path);
    auto watchdog = runWatchdog({path.string(), std::to_string(owner.pid())});
    // Ready once it takes its stop signals from a signalfd.
    ASSERT_TRUE(eventually(
        [&] {
            std::ifstream status("/proc/" + std::to_string(watchdog.pid()) + "/status");
            std::string line;
            while (std::getline(status, line)) {
                if (line.starts_with("SigBlk:")) {
                    // SigBlk is the hex mask of blocked signals, and 7 skips its label. Any digit
                    // but 0 means that signals are blocked, as in 4000 for SIGTERM. A signal sent
                    // earlier would end the watchdog before it could revert.
                    return line.find_first_not_of("0\t ", 7) != std::string::npos;
                }
            }
            return false;
        },
        std::chrono::seconds(5)));
    watchdog.terminate();
    // The owner is still running, so only the signal can have caused the revert.
    EXPECT_TRUE(watchdog.waitFor(std::chrono::seconds(5)));
    EXPECT_EQ(watchdog.termination(), platform::Termination::exited(0));
    EXPECT_NE(stopped.state(), 'T');
}

TEST_F(WatchdogTest, AKilledOwnerLeavesNoProcessStopped) {
    HelperProcess helper;
    const auto sample = helper.sample();
    // The owner has to be a process of its own: SIGKILL lets no destructor run, which leaves the
    // helper to the watchdog.
    const pid_t owner = ::fork();
    ASSERT_GE(owner, 0);
    if (owner == 0) {
        // The child opens a database of its own because an SQLite connection must not be used
        // across a fork.
        auto database = Database::open(folder.path() / "owner.sqlite");
        ProcessPolicyEngine engine(
            AppPaths(folder.path()), std::make_shared<AuditLog>(database), configuration(),
            [] { return std::nullopt; }, watchdogExecutable());
        engine.startThrottle(
            sample, 0.1, confirm(PolicyKind::throttle, sample.identity),
            ProtectionContext{::getuid(), ::getpid(), std::nullopt, {}, {}, std::nullopt});
        ::pause();
        ::_exit(0);
    }
    const auto statePath = PolicyStateFile::path(folder.path(), owner);
    EXPECT_TRUE(eventually([&] { return helper.state() == 'T'; }, std::chrono::seconds(5)));
    EXPECT_TRUE(std::filesystem::exists(statePath));
    ::kill(owner, SIGKILL);
    ::waitpid(owner, nullptr, 0);
    const auto lockPath = PolicyStateFile::lockPath(statePath);
    // The helper also runs for a moment in each period, so its state alone proves little; the
    // removed files show that the cleanup is complete.
    EXPECT_TRUE(eventually(
        [&] {
            return helper.state() != 'T' && !std::filesystem::exists(statePath) &&
                   !std::filesystem::exists(lockPath);
        },
        std::chrono::seconds(5)));
    // At 0.1 a running part lasts 20 ms, so a duty cycle still alive would have stopped the helper
    // again by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(helper.state(), 'T');
}

// Lock files whose state file is gone (an older version left one at every run) are swept
// by the next recovery; one that a live owner holds is left to it.
TEST_F(WatchdogTest, RecoveryRemovesOrphanLockFilesNobodyHolds) {
    const auto orphan = PolicyStateFile::lockPath(PolicyStateFile::path(folder.path(), 4444));
    std::ofstream(orphan).flush();
    const auto heldPath = PolicyStateFile::lockPath(PolicyStateFile::path(folder.path(), 4545));
    // Stays in scope to the end of the test, so the lock is held while recovery looks at it.
    auto held = PolicyOwnerLock::tryAcquire(heldPath);
    ASSERT_TRUE(held);

    auto engine = makeEngine();
    EXPECT_EQ(engine->recoverFromPreviousRun(), 0);
    EXPECT_FALSE(std::filesystem::exists(orphan));
    EXPECT_TRUE(std::filesystem::exists(heldPath));
    EXPECT_TRUE(auditRows().empty());
}

// A FIFO planted at a lock file's name is no lock: nothing waits on it, nothing owns it.
TEST_F(WatchdogTest, AFIFOAtALockFileIsNeitherWaitedOnNorHeld) {
    const auto lockPath = PolicyStateFile::lockPath(PolicyStateFile::path(folder.path(), 4646));
    ASSERT_EQ(::mkfifo(lockPath.c_str(), 0600), 0);
    // Opening one end of a FIFO normally blocks until the other end is opened, so a plain open
    // could hang here.
    EXPECT_FALSE(PolicyOwnerLock::tryAcquire(lockPath).has_value());
    EXPECT_FALSE(PolicyOwnerLock::isHeld(lockPath));
    auto engine = makeEngine();
    EXPECT_EQ(engine->recoverFromPreviousRun(), 0);
}

TEST_F(WatchdogTest, RecoveryContinuesOnlyTheLiveLeftover) {
    std::optional<HelperProcess> gone(std::in_place);
    HelperProcess reused, live, deadOwner;
    // The identity is taken while the helper lives; it is destroyed next, which leaves an entry
    // without a process.
    const auto goneEntry = entry(*gone);
    gone.reset();
    auto reusedEntry = entry(reused);
    reusedEntry.startTime += 1;
    ::kill(reused.pid(), SIGSTOP);
    ::kill(live.pid(), SIGSTOP);
    const auto owner = deadOwner.pid();
    deadOwner.child().kill();
    const auto path = PolicyStateFile::path(folder.path(), owner);
    PolicyStateFile{1, owner, {goneEntry, reusedEntry, entry(live)}}.write(path);

    auto engine = makeEngine();
    // Counts what was reverted, not what was found: of the gone, the reused and the live entry
    // only the last qualifies.
    EXPECT_EQ(engine->recoverFromPreviousRun(), 1);
    EXPECT_TRUE(eventually([&] { return live.state() != 'T'; }, std::chrono::seconds(1)));
    EXPECT_EQ(reused.state(), 'T');
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(auditRows(), (std::vector<std::string>{
                               "policy-recovery|reverted|1 of 3 leftover policies reverted after "
                               "an unclean exit"}));
    ::kill(reused.pid(), SIGCONT);
    // The file was removed by the first recovery, so a second one finds nothing to do.
    EXPECT_EQ(engine->recoverFromPreviousRun(), 0);
}

TEST_F(WatchdogTest, RecoveryLeavesTheFilesOfLiveOwnersAndUndecodableOnes) {
    HelperProcess stopped;
    ::kill(stopped.pid(), SIGSTOP);
    // The signal is delivered when the child is next scheduled, later on a busy machine.
    ASSERT_TRUE(eventually([&] { return stopped.state() == 'T'; }, std::chrono::seconds(5)));
    const auto liveOwner = PolicyStateFile::path(folder.path(), 4242);
    PolicyStateFile{1, 4242, {entry(stopped)}}.write(liveOwner);
    // The held lock is what marks this owner as alive; no process is started for the pid 4242.
    auto held = PolicyOwnerLock::tryAcquire(PolicyStateFile::lockPath(liveOwner));
    ASSERT_TRUE(held);
    const auto corrupt = PolicyStateFile::path(folder.path(), 4343);
    // The closing brace is missing, so the text does not parse. Recovery leaves such a file in
    // place and records nothing.
    std::ofstream(corrupt) << R"({"entries":[],"ownerPID":4343)";

    auto engine = makeEngine();
    EXPECT_EQ(engine->recoverFromPreviousRun(), 0);
    EXPECT_TRUE(std::filesystem::exists(liveOwner));
    EXPECT_TRUE(std::filesystem::exists(corrupt));
    EXPECT_EQ(stopped.state(), 'T');
    EXPECT_TRUE(auditRows().empty());
    ::kill(stopped.pid(), SIGCONT);
}

} // namespace
} // namespace orvane

/*
 * Runs the real daemon program as a separate process on the fixture's file tree and judges it by
 * what an outsider sees: exit status, output, the status file and the battery's attributes. Short
 * verbs are run to their end; the long-running tests start the daemon, wait for a status text,
 * change a file or send a signal, and then check that charging was handed back. Root privilege,
 * netlink events and a substitute login service on a private bus come in where a test needs them.
 * Waiting is done by polling, because the daemon works at its own pace.
 */
#include "ChargeDaemonFixture.hpp"
#include "FakeLogind.hpp"
#include "OrvaneCharge/ChargeProbe.hpp"
#include "OrvaneCharge/Daemon/ChargeDaemonLoop.hpp"
#include "Platform/ChildProcess.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Support/BuiltProgram.hpp"
#include "Support/ReachableProgram.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <linux/fs.h>
#include <linux/netlink.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace orvane {
namespace {

using namespace std::chrono_literals;

// A status of -1 means that the program did not end by exiting, for example because it was killed
// or never ran.
struct Outcome {
    int status = -1;
    std::string output;
    std::string errors;
};

// The installed daemon is started by systemd; here the program built beside the tests runs
// on the fixture's root.
class ChargeDaemonProcessTest : public testing::ChargeDaemonFixture {
protected:
    static std::filesystem::path program() {
        return orvane::testing::builtProgram("kestrin-charged");
    }

    std::vector<std::string> environment(const std::filesystem::path& root) const {
        std::vector<std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            // An inherited value is left out first, since a lookup could otherwise find it before
            // the one added below and run the program on another root.
            if (!std::string_view(*entry).starts_with("KESTRIN_CHARGE_ROOT=")) {
                variables.emplace_back(*entry);
            }
        }
        variables.push_back("KESTRIN_CHARGE_ROOT=" + root.string());
        return variables;
    }

    Outcome run(const std::vector<std::string>& arguments) const {
        return run(arguments, folder.path());
    }
    Outcome run(const std::vector<std::string>& arguments,
                const std::filesystem::path& root) const {
        // The 60 s bound keeps a hanging verb from blocking the whole test run.
        const auto result = platform::run(program(), arguments, 60s, environment(root));
        Outcome outcome;
        if (result.termination &&
            result.termination->reason == platform::Termination::Reason::exit) {
            outcome.status = result.termination->status;
        }
        outcome.output = result.standardOutput;
        outcome.errors = result.standardError;
        return outcome;
    }

    // The same in a forked child that drops to nobody first, on a copy nobody can reach.
    Outcome runAsNobody(const std::vector<std::string>& arguments) const {
        // The temporary folder may be closed to other users, and nobody must be able to read the
        // tree inside it.
        std::filesystem::permissions(folder.path(), std::filesystem::perms(0755));
        int pipe[2];
        // Closed on exec, so the program keeps no spare copy of the pipe; dup2 gives the standard
        // error copy without that flag.
        if (::pipe2(pipe, O_CLOEXEC) != 0) {
            return {};
        }
        // Lives until the function returns, and so until the child has been waited for.
        const orvane::testing::ReachableProgram copy("kestrin-charged");
        const std::string path = copy.path().string();
        std::vector<std::string> words{path};
        words.insert(words.end(), arguments.begin(), arguments.end());
        // Prepared before the fork together with the argument words; the child's pointer arrays
        // refer to these strings.
        const auto variables = environment(folder.path());
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(pipe[1], STDERR_FILENO);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDOUT_FILENO);
            // The user is changed last: once root is given up, the groups could no longer be
            // changed. A failure here ends with 99 and a failed exec with 98, apart from the 0, 1
            // and 2 that the program itself gives.
            if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                ::setresuid(65534, 65534, 65534) != 0) {
                ::_exit(99);
            }
            std::vector<char*> argv;
            for (const auto& word : words) {
                argv.push_back(const_cast<char*>(word.c_str()));
            }
            // Both arrays must end with a null pointer, which is how execve finds their length.
            argv.push_back(nullptr);
            std::vector<char*> envp;
            for (const auto& variable : variables) {
                envp.push_back(const_cast<char*>(variable.c_str()));
            }
            envp.push_back(nullptr);
            ::execve(path.c_str(), argv.data(), envp.data());
            ::_exit(98);
        }
        ::close(pipe[1]);
        Outcome outcome;
        char buffer[4096];
        ssize_t count = 0;
        // The parent has closed its own write end, so this ends when the child's copies are gone.
        // Reading comes before waiting because a child blocked on a full pipe would never exit.
        while ((count = ::read(pipe[0], buffer, sizeof buffer)) > 0) {
            outcome.errors.append(buffer, static_cast<std::size_t>(count));
        }
        ::close(pipe[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return outcome;
    }

    // Waits at most one timer period and a margin for `holds`.
    static bool eventually(const std::function<bool()>& holds) {
        // One whole period must pass before a timer pass is certain; the extra 10 s leave room for
        // starting the program and for a slow machine.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(ChargeDaemonLoop::period) + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (holds()) {
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    bool statusHas(const std::string& fragment) const {
        return eventually([&] { return status().find(fragment) != std::string::npos; });
    }

    void giveBehaviour(const std::string& text) const { writeAttribute("charge_behaviour", text); }
    // The fixture writes a list with the active choice in brackets and a newline, as the kernel
    // shows it. Here the attribute is a plain file, so after the daemon writes it holds just the
    // bare word, such as "auto".
    std::string behaviour() const {
        return read(folder.path() / "sys/class/power_supply/BAT0/charge_behaviour");
    }
};

TEST_F(ChargeDaemonProcessTest, SelfTestRunsWithoutAController) {
    // This root has no battery at all, so the self-test cannot depend on hardware.
    testing::TemporaryFolder empty;
    const auto outcome = run({"selftest"}, empty.path());
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(outcome.output.starts_with("selftest: ")) << outcome.output;
    EXPECT_TRUE(outcome.output.ends_with(" passed, 0 failed\n")) << outcome.output;
}

TEST_F(ChargeDaemonProcessTest, EachVerbEndsWithItsStatus) {
    testing::TemporaryFolder empty;
    struct Case {
        std::vector<std::string> arguments;
        bool battery;
        int status;
        std::string errors;
    };
    // Status 1 is a failure at work and 2 a wrong command line. Releasing when nothing is held is
    // a success and says nothing.
    const std::vector<Case> cases{
        {{"probe"}, false, 1, "cannot open the battery's charge controls\n"},
        {{"frobnicate"}, true, 2, "usage: kestrin-charged [probe [--json] | release | selftest]\n"},
        {{"probe", "--json"}, true, 0, ""},
        {{"release"}, true, 0, ""},
    };
    for (const auto& c : cases) {
        const auto outcome = run(c.arguments, c.battery ? folder.path() : empty.path());
        EXPECT_EQ(outcome.status, c.status) << c.arguments.front();
        EXPECT_EQ(outcome.errors, c.errors) << c.arguments.front();
    }
}

TEST_F(ChargeDaemonProcessTest, ReleaseFailsWhenTheLimitItSetStaysOn) {
    // A threshold the kernel will not take: here a folder where the file should be.
    std::filesystem::create_directories(folder.path() /
                                        "sys/class/power_supply/BAT0/charge_control_end_threshold");
    // The record is what tells "release" that the limit is its own to turn off, so without this
    // file the threshold would not be tried.
    std::filesystem::create_directories(paths().stateDirectory);
    std::ofstream(paths().nativeLimitRecord()) << "80\n";
    const auto outcome = run({"release"});
    EXPECT_EQ(outcome.status, 1);
    // Opening a folder for writing fails with EISDIR, and that number has to reach the message.
    EXPECT_EQ(outcome.errors,
              "turning off the system charge limit failed: errno " + std::to_string(EISDIR) + "\n");
    // The record stays after the failure, so the knowledge that a limit was set is not lost.
    EXPECT_TRUE(std::filesystem::exists(paths().nativeLimitRecord()));
}

TEST_F(ChargeDaemonProcessTest, DaemonAndReleaseNeedRoot) {
    // The empty argument list starts the daemon proper. These runs need a test process with root,
    // since dropping to nobody fails otherwise.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"release"}}) {
        const auto outcome = runAsNobody(arguments);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.errors, "must run as root\n");
    }
    // Probing only has to read, so it must work for an ordinary user.
    EXPECT_EQ(runAsNobody({"probe", "--json"}).status, 0);
}

TEST_F(ChargeDaemonProcessTest, ProbeGivesJSONOnlyForExactlyJSONFlag) {
    giveBehaviour("[auto] inhibit-charge force-discharge");
    writeAttribute("charge_control_end_threshold", "100");
    // A further argument after the flag is ignored.
    const auto json = run({"probe", "--json", "ignored"});
    ASSERT_EQ(json.status, 0);
    const auto probe = JSONValue::parse(json.output).decode<ChargeProbe>();
    EXPECT_TRUE(probe.chargingKeys);
    EXPECT_TRUE(probe.adapterKeys);
    EXPECT_EQ(probe.mechanism, "inhibit");
    // The kernel's behaviour file is presented as controller keys: with "auto" active the pause
    // key reads as four zero bytes in hexadecimal.
    EXPECT_EQ(probe.keys.at("CHTE").value, "00000000");
    ASSERT_TRUE(probe.native);
    EXPECT_TRUE(probe.native->supported);
    // A threshold of 100 holds nothing back, so the limit is supported but not enabled.
    EXPECT_FALSE(probe.native->enabled);

    // The flag is case-sensitive; any other spelling gives the readable table and still succeeds.
    const auto text = run({"probe", "--JSON"});
    EXPECT_EQ(text.status, 0);
    EXPECT_TRUE(text.output.starts_with("CH0B  - (absent)\n")) << text.output;
}

TEST_F(ChargeDaemonProcessTest, DaemonFollowsTheConfigurationAndReleasesOnSigterm) {
    giveBehaviour("[auto] inhibit-charge force-discharge");
    setPercent(85);
    platform::LaunchOptions options;
    options.environment = environment(folder.path());
    platform::ChildProcess daemon(program(), {}, options);

    // Waits for a pass without configuration before writing one, which shows that a running daemon
    // picks up a new file without a restart.
    ASSERT_TRUE(statusHas(R"("state":"off")")) << status();
    writeConfiguration("limit=80\n");
    ASSERT_TRUE(statusHas(R"("state":"active","reason":"above limit: charging paused")"))
        << status();
    // Read once and without polling: the behaviour must already be written when the status
    // announces it.
    EXPECT_EQ(behaviour(), "inhibit-charge");

    daemon.terminate();
    daemon.wait();
    // A clean exit and not death by the signal, which would skip the restoring checked next.
    EXPECT_EQ(daemon.termination(), platform::Termination::exited(0));
    EXPECT_EQ(behaviour(), "auto");
    EXPECT_FALSE(std::filesystem::exists(paths().statusFile()));
    // Collected after the end of the process, so the start line and the line for the pause are
    // both complete.
    const auto output = daemon.readOutput();
    EXPECT_NE(output.standardError.find(" kestrin-charged 2 started, battery 85%\n"),
              std::string::npos)
        << output.standardError;
    EXPECT_NE(output.standardError.find(" 85% limit 80: above limit: charging paused\n"),
              std::string::npos);
}

// Paused at its limit when TLP comes with a threshold, installed and enabled: the daemon
// hands charging back at once, a termination keeps it so, and "release" finds nothing left.
TEST_F(ChargeDaemonProcessTest, StandingDownForTLPLetsTheBatteryChargeAgain) {
    giveBehaviour("[auto] inhibit-charge force-discharge");
    writeAttribute("charge_control_end_threshold", "100");
    writeConfiguration("limit=80\n");
    // Exactly at the limit: 80 of 80 already pauses, with the reason "limit reached", where 85
    // gives "above limit".
    setPercent(80);
    platform::LaunchOptions options;
    options.environment = environment(folder.path());
    platform::ChildProcess daemon(program(), {}, options);
    ASSERT_TRUE(statusHas(R"("state":"active","reason":"limit reached: charging paused")"))
        << status();
    ASSERT_EQ(behaviour(), "inhibit-charge");

    // Creates the parent folders as well, since the fixture has only the battery and configuration
    // folders.
    const auto install = [this](const std::string& relative, const std::string& text) {
        const auto path = folder.path() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    };
    // The stand-down rests on three things together: thresholds set in the configuration, the
    // program itself, and the enabled service.
    install("etc/tlp.conf", "START_CHARGE_THRESH_BAT0=75\nSTOP_CHARGE_THRESH_BAT0=80\n");
    install("usr/sbin/tlp", "");
    install("etc/systemd/system/multi-user.target.wants/tlp.service", "");
    // TLP writes its threshold; Kestrin's pause must not outlast the stand-down.
    writeAttribute("charge_control_end_threshold", "80");
    ASSERT_TRUE(statusHas(R"("state":"conflict","reason":"TLP")")) << status();
    // Waited for separately from the conflict, because what counts is that the status also reports
    // charging allowed and the adapter on.
    EXPECT_TRUE(statusHas(R"("charging_inhibited":0,"adapter_on":1,)")) << status();
    EXPECT_EQ(behaviour(), "auto");
    // The threshold now belongs to TLP, so the daemon has to leave its 80 in place and not put
    // back the 100 from before.
    EXPECT_EQ(read(folder.path() / "sys/class/power_supply/BAT0/charge_control_end_threshold"),
              "80\n");

    daemon.terminate();
    daemon.wait();
    EXPECT_EQ(daemon.termination(), platform::Termination::exited(0));
    EXPECT_EQ(behaviour(), "auto");

    // A pause some earlier run left, with TLP still there: "release" lifts it.
    giveBehaviour("auto [inhibit-charge] force-discharge");
    // The daemon is gone by now, so this lifts the pause from the battery's state alone, and the
    // conflict must not stop it.
    const auto released = run({"release"});
    EXPECT_EQ(released.status, 0) << released.errors;
    EXPECT_EQ(behaviour(), "auto");
}

// A pause "release" cannot lift is a failure, said in one line, never a success.
TEST_F(ChargeDaemonProcessTest, ReleaseFailsLoudlyWhenChargingStaysPaused) {
    giveBehaviour("auto [inhibit-charge] force-discharge");
    const auto attribute = folder.path() / "sys/class/power_supply/BAT0/charge_behaviour";
    // Even root cannot write a file marked immutable.
    platform::FileDescriptor fd(::open(attribute.c_str(), O_RDONLY | O_CLOEXEC));
    int flags = 0;
    // Some file systems, often those used for temporary folders, have no such flags, and the test
    // cannot be carried out there.
    if (!fd || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) {
        GTEST_SKIP() << "this file system keeps no inode flags";
    }
    // Adds one bit to the flags just read, so the file's other flags stay as they were.
    flags |= FS_IMMUTABLE_FL;
    if (::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) != 0) {
        GTEST_SKIP() << "the immutable flag cannot be set here (needs root)";
    }
    // The flag is cleared right after this run and before any check, because an immutable file
    // cannot be deleted and the temporary folder could not be removed.
    const auto released = run({"release"});
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags);
    EXPECT_EQ(released.status, 1);
    // The log line of the failed write, then the one sentence of the verb.
    EXPECT_NE(released.errors.find("\nallowing charging again failed: write CHTE failed"),
              std::string::npos)
        << released.errors;
    // Brackets and newline are still those the test wrote, so nothing reached the file.
    EXPECT_EQ(behaviour(), "auto [inhibit-charge] force-discharge\n");
}

// A hang-up or an interrupt ends the daemon as a termination does: charging restored, the
// status file gone, status 0; never the adapter left discharging by the signal's default.
TEST_F(ChargeDaemonProcessTest, AHangUpOrInterruptReleasesAsATerminationDoes) {
    for (const int signal : {SIGHUP, SIGINT}) {
        // Names the signal in a failure, since both rounds run the same checks.
        SCOPED_TRACE(signal);
        // Set again in each round, because the previous daemon left the bare word "auto" and
        // removed the list of choices.
        giveBehaviour("[auto] inhibit-charge force-discharge");
        writeConfiguration("limit=80\ndischarge=1\n");
        // 90 is above the limit of 80 and discharging is allowed, so the daemon runs the battery
        // down with the adapter off. That is the state with most to undo.
        setPercent(90);
        platform::LaunchOptions options;
        options.environment = environment(folder.path());
        platform::ChildProcess daemon(program(), {}, options);
        ASSERT_TRUE(statusHas("above limit: discharging to limit")) << status();
        EXPECT_EQ(behaviour(), "force-discharge");

        ASSERT_EQ(::kill(daemon.pid(), signal), 0);
        daemon.wait();
        EXPECT_EQ(daemon.termination(), platform::Termination::exited(0));
        EXPECT_EQ(behaviour(), "auto");
        EXPECT_FALSE(std::filesystem::exists(paths().statusFile()));
    }
}

} // namespace
} // namespace orvane

namespace orvane {
namespace {

// What the kernel sends when a power supply changes (plugging in, a new charge level), sent
// here by the test itself to the same group.
bool announcePowerSupplyChange() {
    platform::FileDescriptor socket(
        ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT));
    sockaddr_nl group{};
    group.nl_family = AF_NETLINK;
    // A bit mask, not a number: bit 0 is the group on which the kernel sends its own device
    // events.
    group.nl_groups = 1;
    // The fields are separated by zero bytes, so the length is given by hand; without it the view
    // would end at the first one. With their zero bytes the three fields take 39, 14 and 23 bytes,
    // 76 in all, and a changed text needs a new sum.
    const std::string_view event("change@/kestrin-test/power_supply/BAT0\0ACTION=change\0"
                                 "SUBSYSTEM=power_supply\0",
                                 76);
    // False when the socket cannot be opened or the message is not sent whole, as happens without
    // the privilege to send to this group.
    return socket && ::sendto(socket.get(), event.data(), event.size(), 0,
                              reinterpret_cast<const sockaddr*>(&group),
                              sizeof group) == static_cast<ssize_t>(event.size());
}

TEST_F(ChargeDaemonProcessTest, SwitchesTheAdapterOnBeforeSleepAndPassesAfterTheWake) {
    // Must be ready before the daemon starts, because its address is passed in the daemon's
    // environment.
    testing::FakeLogind logind;
    ASSERT_TRUE(logind.ready());
    giveBehaviour("[auto] inhibit-charge force-discharge");
    writeConfiguration("limit=80\ndischarge=1\n");
    setPercent(90);
    platform::LaunchOptions options;
    options.environment = environment(folder.path());
    // Leads the daemon's system bus connection to the substitute, so the real login service is
    // neither needed nor disturbed.
    options.environment->push_back("DBUS_SYSTEM_BUS_ADDRESS=" + logind.address());
    platform::ChildProcess daemon(program(), {}, options);

    ASSERT_TRUE(statusHas("above limit: discharging to limit")) << status();
    EXPECT_EQ(behaviour(), "force-discharge");
    // The daemon holds an inhibition from the start, which gives it time to act once sleep is
    // announced.
    ASSERT_EQ(logind.inhibitions(), 1);

    // Sleep is coming: the adapter has to be on again, with charging still paused at 90 percent,
    // and the inhibition let go so that sleep can go ahead.
    logind.prepareForSleep(true);
    EXPECT_TRUE(eventually([&] { return logind.released(); }));
    EXPECT_TRUE(eventually([&] { return behaviour() == "inhibit-charge"; })) << behaviour();
    // Until the wake, neither a power-supply event nor the timer switches the adapter off.
    ASSERT_TRUE(announcePowerSupplyChange());
    // Time for the event to be handled. An ordinary pass at 90 percent with discharge=1 would
    // choose force-discharge, so an unchanged value shows that passes are held back.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(behaviour(), "inhibit-charge");

    logind.prepareForSleep(false);
    // The first inhibition was used up by the sleep; a second one, counted from the start, readies
    // the daemon for the next.
    EXPECT_TRUE(eventually([&] { return logind.inhibitions() == 2; })) << logind.inhibitions();
    EXPECT_TRUE(eventually([&] { return behaviour() == "force-discharge"; })) << behaviour();

    daemon.terminate();
    daemon.wait();
    EXPECT_EQ(daemon.termination(), platform::Termination::exited(0));
    EXPECT_EQ(behaviour(), "auto");
}

} // namespace
} // namespace orvane

namespace orvane {
namespace {

TEST_F(ChargeDaemonProcessTest, APowerSupplyEventRunsAPassBeforeTheTimer) {
    giveBehaviour("[auto] inhibit-charge force-discharge");
    setPercent(85);
    platform::LaunchOptions options;
    options.environment = environment(folder.path());
    // Taken before the launch, so the measured time includes the first pass and cannot come out
    // too short.
    const auto started = std::chrono::steady_clock::now();
    platform::ChildProcess daemon(program(), {}, options);
    ASSERT_TRUE(statusHas(R"("state":"off")")) << status();

    writeConfiguration("limit=80\n");
    if (!announcePowerSupplyChange()) {
        GTEST_SKIP() << "this system refuses to send to the kernel's device-event group";
    }
    // This wait lasts longer than one period and would also succeed through the timer, so the
    // elapsed time below is what proves that the event caused the pass.
    ASSERT_TRUE(statusHas(R"("state":"active")")) << status();
    // The timer's second pass comes a whole period after the start.
    EXPECT_LT(std::chrono::steady_clock::now() - started,
              std::chrono::seconds(ChargeDaemonLoop::period));
    daemon.terminate();
    daemon.wait();
}

} // namespace
} // namespace orvane

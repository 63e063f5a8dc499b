/*
 * Drives the `cpu-limit` commands as a user would, running the built tool in a throwaway session
 * and checking its exit status, its JSON and the audit log in the session's database. Each test
 * makes its own session, so rules and audit entries never carry over. The later tests go on to
 * real enforcement: they start a busy process and a governor, then read the process's state from
 * /proc to see it stopped. Such a test first waits until a throttle has been seen, then ends the
 * governor and checks what it leaves behind. These parts need Linux, for /proc and setpriv.
 */
#include "KestrinSession.hpp"
#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"
#include "Support/ReachableProgram.hpp"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <thread>

namespace orvane::testing {
namespace {

// Works on the output of `set`, `list` and `remove` alike, since each of them answers with the
// whole "limits" array. Pairs keep the order of the document, so a comparison with an expected
// vector also checks that order.
std::vector<std::pair<std::string, double>> limits(const KestrinResult& result) {
    std::vector<std::pair<std::string, double>> rules;
    for (const auto& rule : *result.json()["limits"]->arrayValue()) {
        rules.emplace_back(*rule["app"]->stringValue(), *rule["limit_percent"]->numberValue());
    }
    return rules;
}

// Opens the database file the tool itself writes in the session's data folder, so call it after
// the run whose entries are wanted has ended. Entries come back newest first, filtered by the
// action's name.
std::vector<AuditEntry> auditEntries(const KestrinSession& session, const std::string& action) {
    AuditLog log(Database::open(session.dataFolder() + "/orvane.sqlite"));
    return log.entries(-1, action);
}

TEST(CPULimitCommandTest, WithoutASubcommandListsTheRules) {
    const KestrinSession session;
    const auto result = session.run({"cpu-limit"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.json()["limits"]->arrayValue()->empty());
    EXPECT_EQ(*result.json()["note"]->stringValue(),
              "100 = one processor core; enforced by the Kestrin app while it runs, or by: "
              "cpu-limit run");
}

TEST(CPULimitCommandTest, RefusesPercentsThatAreNotAboveZero) {
    const KestrinSession session;
    // "inf" parses as a number above 0 and "nan" as a number that compares false with everything,
    // so a plain conversion and comparison would not settle these rows. The last row leaves the
    // percent out altogether.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"cpu-limit", "set", "Safari", "0"},
          {"cpu-limit", "set", "Safari", "-5"},
          {"cpu-limit", "set", "Safari", "abc"},
          {"cpu-limit", "set", "Safari", "inf"},
          {"cpu-limit", "set", "Safari", "nan"},
          {"cpu-limit", "set", "Safari"}}) {
        const auto result = session.run(arguments);
        EXPECT_EQ(result.status, 64) << arguments.size();
        EXPECT_EQ(*result.json()["error"]->stringValue(),
                  "usage: cpu-limit set <app name or bundle id> <percent> (a number above 0)");
    }
    // All six refusals ran in this one session, so a single empty listing at the end shows that
    // none of them stored a rule.
    EXPECT_TRUE(limits(session.run({"cpu-limit", "list"})).empty());
}

TEST(CPULimitCommandTest, StoresClampedPercentsAndAuditsThem) {
    // One value below the range, one inside it and one above: 2.5 is raised to 5, and 5000 is
    // lowered to 1600. The middle row shows that 150.4 is stored unrounded, while the audit text
    // gives it as 150.
    const struct {
        std::string percent;
        double stored;
        std::string detail;
    } cases[] = {
        {"2.5", 5, "5 % of one core (command line)"},
        {"150.4", 150.4, "150 % of one core (command line)"},
        {"5000", 1600, "1600 % of one core (command line)"},
    };
    for (const auto& c : cases) {
        // A new session for each case, because the audit log must hold exactly one entry below; a
        // shared one would gather an entry for each earlier case.
        const KestrinSession session;
        const auto result = session.run({"cpu-limit", "set", "Safari", c.percent});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(*(*result.json()["set"])["limit_percent"]->numberValue(), c.stored);
        const auto entries = auditEntries(session, "cpu-limit-set");
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].detail, c.detail);
        EXPECT_EQ(entries[0].target, "Safari");
    }
}

TEST(CPULimitCommandTest, NamesAreTrimmedAndMatchedWithoutLetterCase) {
    const KestrinSession session;
    ASSERT_EQ(session.run({"cpu-limit", "set", "  Final Cut  ", "200"}).status, 0);
    // The same name in another letter case replaces the first rule instead of adding a second.
    // What remains takes both the spelling and the percent of the later call: "FINAL CUT" at 300,
    // with the spaces of the first call gone.
    const auto result = session.run({"cpu-limit", "set", "FINAL CUT", "300"});
    EXPECT_EQ(limits(result), (std::vector<std::pair<std::string, double>>{{"FINAL CUT", 300}}));
}

TEST(CPULimitCommandTest, RemovingReportsWhetherARuleExisted) {
    const KestrinSession session;
    ASSERT_EQ(session.run({"cpu-limit", "set", "Safari", "50"}).status, 0);
    // Removing a rule that does not exist is no error for the caller: the status is 0 and
    // "removed" is false. The audit log still tells the two apart, with refused for this call and
    // succeeded for the next.
    const auto missing = session.run({"cpu-limit", "remove", "Mail"});
    ASSERT_EQ(missing.status, 0) << missing.err;
    EXPECT_EQ(*missing.json()["removed"]->boolValue(), false);
    const auto removed = session.run({"cpu-limit", "remove", " safari "});
    EXPECT_EQ(*removed.json()["removed"]->boolValue(), true);
    EXPECT_TRUE(limits(removed).empty());
    const auto entries = auditEntries(session, "cpu-limit-remove");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].outcome, AuditOutcome::succeeded); // newest first
    // The audit log keeps the name as it was typed, spaces included, although the rule was matched
    // by its trimmed name without letter case.
    EXPECT_EQ(entries[0].target, " safari ");
    EXPECT_EQ(entries[1].outcome, AuditOutcome::refused);
}

// A name whose processes the governor never limits is refused when the rule is set, with the
// reason, and nothing is stored; the refusal is audited.
TEST(CPULimitCommandTest, ProtectedNamesAreRefusedWhenTheRuleIsSet) {
    // Two kinds of reason appear here. The first three names are reported as being on the
    // protected list, while "WireGuard GUI" is caught by the word "wireguard" within a longer
    // name, which the sentence quotes.
    const struct {
        const char* app;
        const char* error;
    } cases[] = {
        {"systemd", "systemd is never limited: systemd is on the protected list (system, "
                    "security or audio infrastructure)."},
        {"Xorg", "Xorg is never limited: Xorg is on the protected list (system, security or "
                 "audio infrastructure)."},
        {"pipewire-pulse", "pipewire-pulse is never limited: pipewire-pulse is on the protected "
                           "list (system, security or audio infrastructure)."},
        {"WireGuard GUI", "WireGuard GUI is never limited: Looks like security, credential or "
                          "network-protection software (\"wireguard\")."},
    };
    for (const auto& c : cases) {
        const KestrinSession session;
        const auto result = session.run({"cpu-limit", "set", c.app, "20"});
        // A refusal by policy ends with 1, unlike a malformed command line, which ends with 64.
        EXPECT_EQ(result.status, 1) << c.app;
        EXPECT_EQ(*result.json()["error"]->stringValue(), c.error);
        EXPECT_TRUE(limits(session.run({"cpu-limit", "list"})).empty()) << c.app;
        const auto entries = auditEntries(session, "cpu-limit-set");
        ASSERT_EQ(entries.size(), 1u) << c.app;
        EXPECT_EQ(entries[0].outcome, AuditOutcome::refused);
    }
}

TEST(CPULimitCommandTest, UsageDocuments) {
    const KestrinSession session;
    const auto remove = session.run({"cpu-limit", "remove"});
    EXPECT_EQ(remove.status, 64);
    EXPECT_EQ(*remove.json()["error"]->stringValue(), "usage: cpu-limit remove <app>");
    // An unknown subcommand gets the list of valid ones in "commands" beside the error. Adding a
    // subcommand to the tool changes the count checked below.
    const auto unknown = session.run({"cpu-limit", "pause"});
    EXPECT_EQ(unknown.status, 64);
    EXPECT_EQ(*unknown.json()["error"]->stringValue(), "unknown cpu-limit command");
    EXPECT_EQ(unknown.json()["commands"]->arrayValue()->size(), 4u);
}

// The scheduler state letter of /proc/<pid>/stat ("R", "S", "T" for stopped, ...).
char processState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string line{std::istreambuf_iterator<char>(stat), {}};
    // The program's name stands in parentheses and may itself hold spaces or a ")", so the search
    // runs from the end. In "1234 (kburn42s2) T 1" the last ")" is followed by one space, and the
    // letter two places after it is 'T'.
    const auto close = line.rfind(')');
    // A process that is gone has no stat file, so the line stays empty and the answer is '?'.
    // Callers compare with 'T' only, so a vanished process counts as not stopped.
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// A busy process of a name no other process has, limited to 5 % of a core, and a governor
// (`cpu-limit run`) enforcing that limit.
class GovernedBurner {
public:
    // The remainder keeps the name short enough for the 15 characters Linux stores as a process's
    // name. With pid 4194303 and SIGTERM, the name is "kburn94303s15", 13 characters long.
    explicit GovernedBurner(const std::string& suffix)
        : name_("kburn" + std::to_string(::getpid() % 100000) + suffix) {}

    // The assertions in here only leave this method, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE. Going on after a failure would dereference an empty busy_ or
    // governor_ in the methods below.
    void start() {
        const auto burner = session_.root().path() / name_;
        // The copy runs under the unique name, so the rule set for that name matches this process
        // and no other `yes` on the machine.
        std::filesystem::copy_file("/usr/bin/yes", burner);
        // The rule must be stored before the governor starts, since the signal test expects its
        // first line to announce one limit.
        ASSERT_EQ(session_.run({"cpu-limit", "set", name_, "5"}).status, 0);
        platform::LaunchOptions quiet;
        // `yes` writes without end. Into a pipe that nobody reads it would soon block and use no
        // processor time, leaving nothing to throttle.
        quiet.standardOutput = platform::Redirection::nullDevice();
        quiet.standardError = platform::Redirection::nullDevice();
        busy_.emplace(burner, std::vector<std::string>{}, quiet);
        platform::LaunchOptions options;
        // The session's environment leads the governor to the same data folder in which the rule
        // was just stored. Standard error is left at its default here, because the signal test
        // reads it at the end.
        options.environment = session_.environment();
        options.standardOutput = platform::Redirection::nullDevice();
        governor_.emplace(KESTRIN_EXECUTABLE, std::vector<std::string>{"cpu-limit", "run"},
                          options);
    }
    ~GovernedBurner() {
        // busy_ is still empty when start() failed before launching it.
        if (busy_) {
            busy_->kill();
        }
    }

    // Throttling shows as the stopped state between samples of the duty cycle.
    bool throttled() {
        // Waits for the first stop that is seen, for two minutes at most, and gives up at once
        // when the governor has ended. At 5 % of a core, a process that would fill one is stopped
        // for about 19 parts in 20, so samples 5 ms apart find it easily.
        const auto deadline = platform::deadlineAfter(std::chrono::minutes(2));
        while (std::chrono::steady_clock::now() < deadline && governor_->isRunning()) {
            if (busyState() == 'T') {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    char busyState() const { return processState(busy_->pid()); }
    platform::ChildProcess& governor() { return *governor_; }

    // The policy state files and their locks in the data folder.
    std::vector<std::string> policyFiles() const {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(session_.dataFolder())) {
            const auto extension = entry.path().extension();
            // The data folder also holds the databases, which are meant to stay, so only these two
            // extensions count as leftovers of a run.
            if (extension == ".json" || extension == ".lock") {
                files.push_back(entry.path().filename());
            }
        }
        return files;
    }

private:
    // Declared first, so destroyed last: the session outlives both processes, whose program copy
    // and environment come from it.
    KestrinSession session_;
    std::string name_;
    std::optional<platform::ChildProcess> busy_;
    std::optional<platform::ChildProcess> governor_;
};

// The parameter is the number of the signal sent to the governor.
class CPULimitRunTest : public ::testing::TestWithParam<int> {};

// The governor stops the busy process part of the time; each stop signal makes the governor
// continue it, remove its state file and end with status 0.
TEST_P(CPULimitRunTest, AStopSignalRevertsEveryThrottle) {
    GovernedBurner burner("s" + std::to_string(GetParam()));
    ASSERT_NO_FATAL_FAILURE(burner.start());
    // Without a throttle seen first, the signal could arrive before the governor had stopped
    // anything, and the checks below would pass without proving a release.
    ASSERT_TRUE(burner.throttled()) << "the governor never throttled the busy process";

    auto& governor = burner.governor();
    ::kill(governor.pid(), GetParam());
    const auto output = governor.readOutput(platform::deadlineAfter(std::chrono::minutes(1)));
    governor.waitFor(std::chrono::minutes(1));
    EXPECT_EQ(governor.termination(), platform::Termination::exited(0)) << output.standardError;
    // Compared whole, so a warning or error printed during the run or its shutdown fails the test
    // too.
    EXPECT_EQ(output.standardError, "enforcing 1 CPU limit(s); Ctrl-C releases everything\n");
    // Checked once and without waiting: the governor must have continued the process before it
    // exited.
    EXPECT_NE(burner.busyState(), 'T');
    // Neither the state file nor its lock outlives the run.
    EXPECT_EQ(burner.policyFiles(), std::vector<std::string>{});
}

// The default action of all three signals ends a process on the spot, which would leave the busy
// one stopped. Each therefore needs handling by the governor.
INSTANTIATE_TEST_SUITE_P(Signals, CPULimitRunTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

// Killed outright while the busy process is stopped, the run cannot continue it itself: the
// watchdog it started beside it does, and removes the state file and its lock.
TEST(CPULimitRunKillTest, AKilledRunLeavesNoProcessStopped) {
    GovernedBurner burner("k");
    ASSERT_NO_FATAL_FAILURE(burner.start());
    ASSERT_TRUE(burner.throttled()) << "the governor never throttled the busy process";
    burner.governor().kill();
    // Waits for the governor's end first, so that what follows is the work of the watchdog alone.
    burner.governor().waitFor(std::chrono::minutes(1));

    const auto deadline = platform::deadlineAfter(std::chrono::seconds(30));
    // Unlike after a stop signal, the clean-up runs in another process once the governor is dead,
    // so it has to be awaited. Both conditions must clear, and the loop goes on while either
    // holds. The checks after it turn a timeout into a failure.
    while ((burner.busyState() == 'T' || !burner.policyFiles().empty()) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_NE(burner.busyState(), 'T');
    EXPECT_EQ(burner.policyFiles(), std::vector<std::string>{});
}

// The processor time /proc/<pid>/stat counts for `pid` (user and system), in clock ticks.
long long processorTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string line{std::istreambuf_iterator<char>(stat), {}};
    const auto close = line.rfind(')');
    // A process that is gone counts as 0 ticks, so a difference taken across its end would be
    // negative.
    if (close == std::string::npos) {
        return 0;
    }
    // Cutting after ") " makes the state the first word read, so the index starts at 3 to match
    // the field numbers. utime is then the 12th word read and stime the 13th.
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long long user = 0;
    long long system = 0;
    // state is field 3; utime and stime are fields 14 and 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) {
            user = std::stoll(field);
        } else if (index == 15) {
            system = std::stoll(field);
        }
    }
    return user + system;
}

// `program` with `arguments` started as the unprivileged `uid`, its pid the program's own.
platform::ChildProcess startAs(uid_t uid, const std::string& program,
                               std::vector<std::string> arguments,
                               platform::LaunchOptions options) {
    const std::string id = std::to_string(uid);
    // For uid 65534 and /usr/bin/yes this gives --reuid=65534 --regid=65534 --clear-groups --
    // /usr/bin/yes. Clearing the groups drops those inherited from root, and "--" keeps setpriv
    // from taking the program's own arguments as its options.
    arguments.insert(arguments.begin(),
                     {"--reuid=" + id, "--regid=" + id, "--clear-groups", "--", program});
    // setpriv replaces itself with the program instead of starting a child, which is why the pid
    // of this handle can be looked up and signalled as the program's.
    return platform::ChildProcess("/usr/bin/setpriv", arguments, options);
}

// A packaged program (/usr/bin/yes) kept busy by an ordinary user is that user's to limit:
// the governor that user runs throttles it. Run as root, both drop to an unprivileged uid.
TEST(CPULimitRunAsUserTest, LimitsABusyPackagedProgramOfTheUsersOwn) {
    // Only root may switch to another uid, so an ordinary test run skips this test.
    if (::getuid() != 0 || !std::filesystem::exists("/usr/bin/setpriv")) {
        GTEST_SKIP() << "runs as root, to start the busy program as another user";
    }
    constexpr uid_t user = 65534;
    // The unprivileged user must reach the session's folders and the tool, which the build
    // folder need not allow (root's home is closed to others): both lie in folders made here.
    const TemporaryFolder reachable;
    // Others need the execute bit to pass through the folder; with 0755 they may enter and read
    // it, but not write.
    std::filesystem::permissions(reachable.path(), std::filesystem::perms(0755));
    const ReachableProgram kestrin("kestrin");
    KestrinSession session(reachable.path());
    // Runs as root and creates files in the session, so it has to come before the change of owner
    // below. Otherwise the governor would meet files it may not write.
    ASSERT_EQ(session.run({"cpu-limit", "set", "yes", "20"}).status, 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(session.root().path())) {
        // lchown changes a symbolic link itself and not its target, so nothing outside the session
        // changes hands.
        ASSERT_EQ(::lchown(entry.path().c_str(), user, user), 0) << entry.path();
    }
    // The recursive iterator yields what lies in the root but not the root itself.
    ASSERT_EQ(::lchown(session.root().path().c_str(), user, user), 0);

    platform::LaunchOptions quiet;
    quiet.environment = session.environment();
    quiet.standardOutput = platform::Redirection::nullDevice();
    quiet.standardError = platform::Redirection::nullDevice();
    platform::ChildProcess busy = startAs(user, "/usr/bin/yes", {}, quiet);
    const auto started = platform::deadlineAfter(std::chrono::seconds(30));
    std::error_code error;
    // The new pid first runs setpriv, and its exe link names `yes` only after the switch. Waiting
    // here keeps the governor from meeting the process under the wrong program. A link that cannot
    // be read yields an empty path and the loop tries again.
    while (std::filesystem::read_symlink("/proc/" + std::to_string(busy.pid()) + "/exe", error) !=
               "/usr/bin/yes" &&
           std::chrono::steady_clock::now() < started) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Same environment as the busy process, but with both streams captured, since the failure
    // message at the end prints them.
    platform::LaunchOptions options = quiet;
    options.standardOutput = platform::Redirection::capture();
    options.standardError = platform::Redirection::capture();
    platform::ChildProcess governor =
        startAs(user, kestrin.path().string(), {"cpu-limit", "run"}, options);

    bool stopped = false;
    const auto deadline = platform::deadlineAfter(std::chrono::minutes(2));
    // Ends early when the governor has exited, so that its output is reported without sitting out
    // the two minutes.
    while (!stopped && std::chrono::steady_clock::now() < deadline && governor.isRunning()) {
        stopped = processState(busy.pid()) == 'T';
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (stopped) {
        // What the limit leaves it, over a few seconds once the governor has settled.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const long long before = processorTicks(busy.pid());
        const auto from = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const long long after = processorTicks(busy.pid());
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - from;
        // Ticks divided by ticks per second give processor seconds, and divided by the elapsed
        // time a share of one core. With 100 ticks a second, 100 ticks over 5 seconds are 1 / 5 =
        // 0.2, recorded as 20 percent.
        const double share = static_cast<double>(after - before) /
                             static_cast<double>(::sysconf(_SC_CLK_TCK)) / elapsed.count();
        // Goes into the test report only; no expectation rests on the measured share.
        RecordProperty("observed_cpu_percent", std::to_string(share * 100));
    }

    ::kill(governor.pid(), SIGTERM);
    const auto output = governor.readOutput(platform::deadlineAfter(std::chrono::minutes(1)));
    governor.waitFor(std::chrono::minutes(1));
    // Killed only after the governor has ended, so the governor's shutdown still meets a live
    // process to release.
    busy.kill();
    EXPECT_TRUE(stopped) << "the governor never throttled /usr/bin/yes; it wrote: "
                         << output.standardOutput << output.standardError;
    // The governor must not have written about this process on standard error. The parentheses
    // make the match exact: "(pid 432)" is not found in "(pid 4321)".
    EXPECT_EQ(output.standardError.find("(pid " + std::to_string(busy.pid()) + ")"),
              std::string::npos)
        << output.standardError;
}

} // namespace
} // namespace orvane::testing

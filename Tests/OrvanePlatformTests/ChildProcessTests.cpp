/*
 * Runs real shell children and checks what the parent sees of them: output, exit status or signal,
 * time-outs and cleaning up. Two ways in are used: run launches a program, gathers its output and
 * returns one result, while a ChildProcess object leaves waiting, reading and closing to the
 * caller, and kills and reaps its child when destroyed. Scripts that must be cut short sleep for
 * 30 seconds, well beyond the limits given to them, so that a natural end cannot pass for a kill.
 */
#include "Platform/ChildProcess.hpp"
#include "Support/ProcessEnd.hpp"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvane::platform {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path shell = "/bin/sh";
// Generous: only a broken implementation ever reaches it.
constexpr auto patience = 60s;

// Whether `pid` is gone entirely: neither running nor a zombie of ours.
bool isGone(pid_t pid) {
    int status = 0;
    // waitpid gives 0 for a running child and the pid for a zombie, which it reaps on the way;
    // ECHILD means there is nothing of ours left to wait for. Signal 0 delivers nothing and only
    // tests whether the pid exists. Each errno is compared right after the call that set it, so
    // the order of the conditions matters.
    return ::waitpid(pid, &status, WNOHANG) == -1 && errno == ECHILD && ::kill(pid, 0) == -1 &&
           errno == ESRCH;
}

// Reads the pid a script printed with `echo $!`. Without a newline, find gives npos and the whole
// text is taken; std::stol throws if no number is there.
pid_t firstLineAsPid(const std::string& output) {
    return static_cast<pid_t>(std::stol(output.substr(0, output.find('\n'))));
}

TEST(ChildProcess, RunCapturesBothStreamsAndTheExitStatus) {
    auto result = run(shell, {"-c", "echo out; echo err >&2; exit 3"}, patience);
    EXPECT_EQ(result.termination, Termination::exited(3));
    EXPECT_EQ(result.standardOutput, "out\n");
    EXPECT_EQ(result.standardError, "err\n");
    EXPECT_FALSE(result.timedOut);

    // $$ is the shell's own pid, so the shell dies by the signal. This must be told apart from an
    // ordinary exit with a code such as 143 (128 + 15).
    auto signalled = run(shell, {"-c", "kill -TERM $$"}, patience);
    EXPECT_EQ(signalled.termination, Termination::signalled(SIGTERM));
}

TEST(ChildProcess, ArgumentsAndEnvironmentReachTheChildVerbatim) {
    // No shell between us and the program: quotes and semicolons stay literal text.
    auto result = run(shell,
                      {"-c", "printf '%s|' \"$@\" \"$GREETING\" \"${HOME-unset}\"", "zero", "a b",
                       "; rm -rf x", "$HOME"},
                      patience, std::vector<std::string>{"GREETING=hi"});
    // "zero" becomes $0 and so is not part of "$@". printf repeats its format for the five
    // remaining arguments, which gives five bars. HOME reads as unset because the given list
    // replaces the inherited environment instead of adding to it.
    EXPECT_EQ(result.standardOutput, "a b|; rm -rf x|$HOME|hi|unset|");
}

TEST(ChildProcess, StandardInputIsTheNullDeviceByDefault) {
    // cat would wait forever on an inherited terminal or pipe.
    auto result = run(shell, {"-c", "cat; echo done"}, patience);
    EXPECT_EQ(result.standardOutput, "done\n");
    EXPECT_FALSE(result.timedOut);
}

TEST(ChildProcess, LargeOutputOnBothStreamsIsReadWithoutDeadlock) {
    // Standard error first: reading standard output to its end before the other would
    // leave the child blocked on a full pipe.
    auto result = run(shell,
                      {"-c", "head -c 1048576 /dev/zero >&2; head -c 1048576 /dev/zero; "
                             "head -c 1048576 /dev/zero >&2"},
                      patience);
    EXPECT_EQ(result.termination, Termination::exited(0));
    // A Linux pipe normally holds 64 KiB, so each of these 1 MiB writes can finish only while the
    // parent keeps reading that stream.
    EXPECT_EQ(result.standardOutput.size(), 1048576u);
    EXPECT_EQ(result.standardError.size(), 2u * 1048576u);
    EXPECT_FALSE(result.timedOut);
}

TEST(ChildProcess, AChildThatOverrunsItsTimeIsKilledAndReaped) {
    // Ignored signals stay ignored across exec, so the sleep shrugs off TERM and INT and only
    // SIGKILL can end it. exec also keeps the pid, so the process killed is the one launched.
    ChildProcess child(shell, {"-c", "trap '' TERM INT; exec sleep 30"},
                       LaunchOptions{std::nullopt, Redirection::nullDevice(),
                                     Redirection::nullDevice(), Redirection::nullDevice()});
    EXPECT_TRUE(child.isRunning());
    // False means the time ran out, and by the time it returns the child is already killed and
    // reaped: the checks below make no further wait.
    EXPECT_FALSE(child.waitFor(50ms));
    EXPECT_FALSE(child.isRunning());
    EXPECT_EQ(child.termination(), Termination::signalled(SIGKILL));
    EXPECT_TRUE(isGone(child.pid()));

    // The same through run, with the output that came before the time ran out.
    auto result = run(shell, {"-c", "echo started; exec sleep 30"}, 1s);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.standardOutput, "started\n");
    EXPECT_EQ(result.termination, Termination::signalled(SIGKILL));
}

TEST(ChildProcess, AFloodKeepsOnlyTheLimitAndDrainsTheRest) {
    RunOptions options;
    options.outputLimit = 1 << 20;
    auto result =
        run(shell, {"-c", "head -c 10485760 /dev/zero; echo done >&2"}, patience, options);
    EXPECT_EQ(result.termination, Termination::exited(0)); // never blocked on a full pipe
    EXPECT_EQ(result.standardOutput.size(), 1u << 20);
    // 10485760 bytes were written and 1048576 kept, so 9437184 are counted as discarded. The kept
    // and discarded counts add up to what the child wrote.
    EXPECT_EQ(result.discardedOutputBytes, 10485760u - (1u << 20));
    EXPECT_EQ(result.standardError, "done\n");
    EXPECT_EQ(result.discardedErrorBytes, 0u);
    EXPECT_TRUE(result.outputComplete);

    // Without a limit of the caller's, 64 MiB per stream is kept.
    auto flood = run(shell, {"-c", "head -c 67109864 /dev/zero"}, patience);
    // 64 << 20 is 67108864; head writes 1000 bytes more, and exactly those are dropped.
    EXPECT_EQ(flood.standardOutput.size(), 64u << 20);
    EXPECT_EQ(flood.discardedOutputBytes, 1000u);
}

TEST(ChildProcess, ATimeOutEndsTheWholeProcessGroup) {
    // The background sleep holds the pipe too; it must not outlive the run.
    auto result = run(shell, {"-c", "sleep 30 & echo $!; exec sleep 30"}, 500ms);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.termination, Termination::signalled(SIGKILL));
    // The background sleep was started by the shell, so it is no child of this process and waitpid
    // cannot report on it. isGone would also say no while it is a zombie that its new parent has
    // yet to reap.
    pid_t grandchild = firstLineAsPid(result.standardOutput);
    EXPECT_TRUE(testing::hasEnded(grandchild)) << grandchild;
}

TEST(ChildProcess, AGrandchildHoldingThePipeDoesNotHoldTheRun) {
    auto started = std::chrono::steady_clock::now();
    auto result = run(shell, {"-c", "sleep 30 & echo $!; exit 5"}, patience);
    // The sleep inherits the write end, so end of file would come only after 30 seconds. Staying
    // below 20 shows that run stopped reading after the shell's exit, without calling that a
    // time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    EXPECT_FALSE(result.timedOut);
    EXPECT_FALSE(result.outputComplete); // the helper still held the pipe
    EXPECT_EQ(result.termination, Termination::exited(5));
    EXPECT_TRUE(testing::hasEnded(firstLineAsPid(result.standardOutput)));
}

TEST(ChildProcess, TheGracePeriodLetsTheChildEndBeforeSIGKILL) {
    RunOptions options;
    options.gracePeriod = 10s;
    auto polite = run(shell, {"-c", "echo started; exec sleep 30"}, 300ms, options);
    EXPECT_TRUE(polite.timedOut);
    // SIGTERM comes first when the time is up. A plain sleep dies of it at once, so the ten
    // seconds of grace are not used up and no SIGKILL follows.
    EXPECT_EQ(polite.termination, Termination::signalled(SIGTERM));
    EXPECT_EQ(polite.standardOutput, "started\n");

    options.gracePeriod = 300ms;
    // The shell and the short sleeps it starts all ignore TERM, so the loop outlives the first
    // signal and is killed once the 300 ms of grace are over.
    auto stubborn = run(shell, {"-c", "trap '' TERM; echo started; while :; do sleep 0.05; done"},
                        300ms, options);
    EXPECT_TRUE(stubborn.timedOut);
    EXPECT_EQ(stubborn.termination, Termination::signalled(SIGKILL));
}

TEST(ChildProcess, ExtremeTimeOutsSaturateAndNegativeOnesMeanNow) {
    // Added to the current time, the largest duration would overflow the clock's count and could
    // give a deadline in the past, ending the child at once.
    auto unlimited = run("/bin/true", {}, ChildProcess::Duration::max());
    EXPECT_FALSE(unlimited.timedOut);
    EXPECT_EQ(unlimited.termination, Termination::exited(0));

    for (auto timeout : {ChildProcess::Duration::min(), ChildProcess::Duration(-5s)}) {
        auto started = std::chrono::steady_clock::now();
        auto result = run(shell, {"-c", "exec sleep 30"}, timeout);
        EXPECT_TRUE(result.timedOut);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    }

    ChildProcess quick(shell, {"-c", "exit 0"});
    EXPECT_TRUE(quick.waitFor(ChildProcess::Duration::max()));
    // The counterpart of the quick child: the smallest duration is a deadline already passed, so
    // the child is killed instead of waited for.
    ChildProcess slow(shell, {"-c", "exec sleep 30"});
    EXPECT_FALSE(slow.waitFor(ChildProcess::Duration::min()));
    EXPECT_EQ(slow.termination(), Termination::signalled(SIGKILL));
    EXPECT_EQ(later(ChildProcess::Deadline::max(), 1s), ChildProcess::Deadline::max());
}

TEST(ChildProcess, WaitWithoutRunLoopReturnsWhenTheChildEnds) {
    // The child blocks in read until a line is written to this pipe, so the checks before that see
    // it running whatever the timing. O_CLOEXEC keeps the pipe's own descriptors out of the child,
    // which gets the read end as its standard input.
    int gate[2];
    ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
    ChildProcess child(shell, {"-c", "read line; exit 4"},
                       LaunchOptions{std::nullopt, Redirection::fileDescriptor(gate[0]),
                                     Redirection::nullDevice(), Redirection::nullDevice()});
    ::close(gate[0]);
    EXPECT_TRUE(child.isRunning());
    EXPECT_EQ(child.termination(), std::nullopt);

    // wait blocks until the child ends, so it needs a thread of its own: called here, it would
    // never let the test reach the write that releases the child.
    std::thread waiter([&] { child.wait(); });
    ASSERT_EQ(::write(gate[1], "go\n", 3), 3);
    waiter.join();
    ::close(gate[1]);

    EXPECT_FALSE(child.isRunning());
    EXPECT_EQ(child.termination(), Termination::exited(4));
    child.wait(); // an ended child returns at once
    EXPECT_TRUE(child.waitFor(0s));
}

TEST(ChildProcess, ClosePipesLeavesTheCallersDescriptorAlone) {
    int file = memfd_create("child-output", MFD_CLOEXEC);
    ASSERT_GE(file, 0);
    ChildProcess child(shell, {"-c", "echo to-file; echo to-pipe >&2"},
                       LaunchOptions{std::nullopt, Redirection::nullDevice(),
                                     Redirection::fileDescriptor(file), Redirection::capture()});
    // Waiting first matters: with the read end closed early, the child's echo to the pipe could
    // fail. The few bytes fit in the pipe, so the child ends without a reader.
    child.wait();
    child.closePipes();
    child.closePipes(); // twice is harmless

    // The pipe is closed, so nothing more is read; the file is still ours and open.
    auto output = child.readOutput();
    EXPECT_TRUE(output.complete);
    EXPECT_EQ(output.standardError, "");
    ASSERT_NE(fcntl(file, F_GETFD), -1);
    char buffer[32] = {};
    // "to-file" and its newline make 8 bytes. pread starts at offset 0 wherever the writing left
    // the file position.
    ASSERT_EQ(pread(file, buffer, sizeof buffer, 0), 8);
    EXPECT_EQ(std::string(buffer), "to-file\n");
    ::close(file);
}

TEST(ChildProcess, OnlyTheStandardStreamsReachTheChild) {
    int leaked = ::open("/dev/null", O_RDONLY); // deliberately without O_CLOEXEC
    // A number below 3 would be a standard stream, which the child has open in any case, and the
    // test would prove nothing.
    ASSERT_GE(leaked, 3);
    auto result = run(
        shell, {"-c", "if [ -e /proc/self/fd/" + std::to_string(leaked) + " ]; then echo open; fi"},
        patience);
    EXPECT_EQ(result.standardOutput, "");
    ::close(leaked);
}

TEST(ChildProcess, DestructionKillsAndReapsTheChild) {
    pid_t running = -1;
    {
        ChildProcess child(shell, {"-c", "exec sleep 30"});
        running = child.pid();
        EXPECT_TRUE(child.isRunning());
    }
    EXPECT_TRUE(isGone(running));

    // A child that ended but was never asked about is reaped too.
    pid_t ended = -1;
    {
        ChildProcess child(shell, {"-c", "exit 0"});
        ended = child.pid();
        siginfo_t info{};
        // Waits for the end without reaping, so that the destructor has to.
        ASSERT_EQ(waitid(P_PID, static_cast<id_t>(ended), &info, WEXITED | WNOWAIT), 0);
    }
    EXPECT_TRUE(isGone(ended));

    // A moved-from object leaves the child to its new owner.
    ChildProcess first(shell, {"-c", "exit 6"});
    ChildProcess second = std::move(first);
    second.wait();
    EXPECT_EQ(second.termination(), Termination::exited(6));
}

TEST(ChildProcess, AProgramThatCannotStartGivesATypedError) {
    struct Case {
        std::filesystem::path program;
        int code;
    };
    const Case cases[] = {
        {"/nonexistent/program", ENOENT},
        {"/dev/null", EACCES}, // not executable
        {"/", EACCES},         // a folder
    };
    for (const auto& test : cases) {
        try {
            ChildProcess child(test.program, {});
            // ADD_FAILURE records the failure and goes on, so the remaining programs are still
            // tried; FAIL would leave the test here.
            ADD_FAILURE() << test.program << " started";
        } catch (const LaunchError& error) {
            EXPECT_EQ(error.code(), test.code) << test.program;
            EXPECT_EQ(error.program(), test.program);
        }
    }
    try {
        run("/nonexistent/program", {}, patience);
        FAIL() << "run started a missing program";
    } catch (const LaunchError& error) {
        EXPECT_STREQ(error.what(),
                     "The program \"/nonexistent/program\" could not be started: No such file "
                     "or directory.");
    }
    EXPECT_THROW(Redirection::fileDescriptor(-1), std::invalid_argument);
    // The second field is the standard input. It is read by the child, so there is nothing to
    // capture, and the request is refused as a bad argument and not as a LaunchError.
    EXPECT_THROW(ChildProcess(shell, {}, LaunchOptions{std::nullopt, Redirection::capture()}),
                 std::invalid_argument);
}

TEST(ChildProcess, RunsInTheGivenWorkingFolder) {
    RunOptions options;
    options.workingDirectory = "/usr";
    auto result = run(shell, {"-c", "pwd"}, patience, options);
    EXPECT_EQ(result.standardOutput, "/usr\n");

    options.workingDirectory = "/no/such/folder";
    // A folder that cannot be entered fails the launch itself: the caller gets an exception and no
    // result, as with a missing program.
    EXPECT_THROW(run(shell, {"-c", "pwd"}, patience, options), LaunchError);
}

TEST(ChildProcess, TimeOutsInSecondsAreClamped) {
    using Duration = ChildProcess::Duration;
    EXPECT_EQ(durationFromSeconds(-1), Duration::zero());
    // NaN fails every ordered comparison, so a test for values below zero would not catch it.
    EXPECT_EQ(durationFromSeconds(std::nan("")), Duration::zero());
    EXPECT_EQ(durationFromSeconds(1e300), Duration::max());
    EXPECT_EQ(durationFromSeconds(1.5), std::chrono::milliseconds(1500));
}

} // namespace
} // namespace orvane::platform

/*
 * Checks the process table against live processes: children running sleep, and the test's own
 * process and a thread of it. Each test compares the table's answer with what it knows from having
 * started the process. The stop and continue test sends a signal and then asks the table
 * repeatedly through eventually(), because a sent signal says nothing yet about the state.
 */
#include "OrvaneMetrics/ProcessSampler/ProcessTable.hpp"
#include "Platform/ChildProcess.hpp"
#include "Support/TemporaryFolder.hpp"

#include <algorithm>
#include <csignal>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace orvane {
namespace {

using platform::ChildProcess;
using platform::LaunchOptions;
using platform::Redirection;

LaunchOptions quiet() {
    LaunchOptions options;
    options.standardOutput = Redirection::nullDevice();
    options.standardError = Redirection::nullDevice();
    return options;
}

// Polls the kernel's view until `wanted` holds; the state change is the kernel's, not
// a matter of time passing.
bool eventually(const std::function<bool()>& wanted) {
    // Up to 2000 tries with 5 ms between them, so about ten seconds, after which a state that
    // never comes fails the test instead of hanging it.
    for (int attempt = 0; attempt < 2000; ++attempt) {
        if (wanted()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(ProcessTable, FindsAChildWithItsNameExecutableAndStartTime) {
    ChildProcess child("/bin/sleep", {"30"}, quiet());
    auto process = ProcessTable::lookup(child.pid());
    ASSERT_TRUE(process);
    EXPECT_EQ(process->identity.pid, child.pid());
    EXPECT_EQ(process->identity, ProcessIdentity::of(child.pid())); // the shared formula
    EXPECT_EQ(process->parentPID, ::getpid());
    EXPECT_EQ(process->uid, ::geteuid());
    EXPECT_EQ(process->command, "sleep");
    EXPECT_FALSE(process->isStopped);
    EXPECT_EQ(ProcessTable::executablePath(child.pid()),
              std::filesystem::canonical("/bin/sleep").string());
    EXPECT_TRUE(ProcessTable::isAlive(process->identity));

    auto all = ProcessTable::all();
    EXPECT_NE(std::find(all.begin(), all.end(), *process), all.end());
    EXPECT_TRUE(std::none_of(all.begin(), all.end(),
                             [](const KernelProcess& listed) { return listed.identity.pid <= 0; }));

    // A recorded identity whose process id now belongs to a later process.
    ProcessIdentity older{child.pid(), process->identity.startTime - 1};
    // The pid is still running here, so the start time, one less than the real one, must be what
    // turns the answer to false.
    EXPECT_FALSE(ProcessTable::isAlive(older));

    child.kill();
    // Asked once, without eventually(): the test relies on the child being gone from the table by
    // the time kill() returns.
    EXPECT_EQ(ProcessTable::lookup(child.pid()), std::nullopt);
    EXPECT_FALSE(ProcessTable::isAlive(process->identity));
    EXPECT_EQ(ProcessTable::executablePath(child.pid()), std::nullopt);
}

TEST(ProcessTable, AStoppedProcessIsStoppedUntilContinued) {
    ChildProcess child("/bin/sleep", {"30"}, quiet());
    ASSERT_EQ(::kill(child.pid(), SIGSTOP), 0);
    EXPECT_TRUE(eventually([&] {
        auto process = ProcessTable::lookup(child.pid());
        return process && process->isStopped;
    }));
    ASSERT_EQ(::kill(child.pid(), SIGCONT), 0);
    EXPECT_TRUE(eventually([&] {
        auto process = ProcessTable::lookup(child.pid());
        // An empty lookup counts as not yet, so a child that vanished cannot pass for one that
        // continued.
        return process && !process->isStopped;
    }));
}

TEST(ProcessTable, CommandNamesAreKeptWholeOrRepaired) {
    testing::TemporaryFolder folder;
    struct Case {
        std::string fileName;
        std::string command;
    };
    // The third name has two bytes that are not valid UTF-8, and each becomes its own U+FFFD (EF
    // BF BD). The last has a space and parentheses, the characters Linux itself puts around the
    // name in /proc/PID/stat.
    const Case cases[] = {
        {"fifteen-bytes-x", "fifteen-bytes-x"},                 // the kernel's longest name
        {"sixteen-bytes-xy", "sixteen-bytes-x"},                // cut by the kernel, not here
        {"bad\xff\xfename", "bad\xEF\xBF\xBD\xEF\xBF\xBDname"}, // replaced, never dropped
        {"with (paren) x", "with (paren) x"},
    };
    for (const auto& test : cases) {
        // The kernel takes the command name from the file that is run, so a copy of sleep under
        // the wanted name sets it.
        auto copy = folder.path() / test.fileName;
        std::filesystem::copy_file("/bin/sleep", copy);
        ChildProcess child(copy, {"30"}, quiet());
        auto process = ProcessTable::lookup(child.pid());
        ASSERT_TRUE(process) << test.fileName;
        EXPECT_EQ(process->command, test.command);
    }
}

TEST(ProcessTable, AThreadIdIsNoProcess) {
    std::promise<pid_t> threadID;
    std::promise<void> done;
    std::thread thread([&] {
        threadID.set_value(static_cast<pid_t>(::syscall(SYS_gettid)));
        done.get_future().wait();
    });
    // Blocks until the thread runs. It then waits on `done`, so the empty lookup is about a living
    // thread, not one that has ended.
    pid_t tid = threadID.get_future().get();
    EXPECT_EQ(ProcessTable::lookup(tid), std::nullopt);
    EXPECT_TRUE(ProcessTable::lookup(::getpid()));
    // Must come before join(): the thread waits for this and would otherwise never end.
    done.set_value();
    thread.join();
    EXPECT_EQ(ProcessTable::lookup(0), std::nullopt);
    EXPECT_EQ(ProcessTable::lookup(-1), std::nullopt);
}

} // namespace
} // namespace orvane

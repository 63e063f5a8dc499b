/*
 * Runs the process sampler against live processes and checks its figures, names and grouping. A
 * sampler keeps counters from one sample to the next, so the first sample has totals and later
 * ones add rates; the caller passes the time, which lets tests choose the interval. The test
 * process serves as its own known subject, and copied system programs play applications in
 * bundles, with desktop entries, replaced on disk or run from memory. Pure helpers such as
 * outermostBundle and aggregate are tested on plain values at the end.
 */
#include "OrvaneMetrics/CPULimits/CPULimitRule.hpp"
#include "OrvaneMetrics/ProcessSampler/ProcessSampler.hpp"
#include "OrvaneMetrics/ProcessSampler/ProcessTable.hpp"
#include "Platform/ChildProcess.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Support/TemporaryFolder.hpp"

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvane {
namespace {

using platform::ChildProcess;

// The pointer leads into the vector, so keep the vector in a variable for as long as the result is
// used. A pid that is not there gives null.
const ProcessSample* find(const std::vector<ProcessSample>& samples, std::int32_t pid) {
    auto found = std::find_if(samples.begin(), samples.end(), [&](const ProcessSample& sample) {
        return sample.identity.pid == pid;
    });
    return found == samples.end() ? nullptr : &*found;
}

// Processor time of the whole process over its threads, not time on the wall, so it can be
// compared with what the sampler reads for this pid.
double processCPUSeconds() {
    timespec time{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// Spends `seconds` of processor time in this process.
void burn(double seconds) {
    // The end is set in processor time: on a busy machine the loop takes longer but still spends
    // the same amount.
    const double until = processCPUSeconds() + seconds;
    // Volatile, or the compiler could remove the loop as having no effect.
    volatile std::uint64_t sink = 0;
    while (processCPUSeconds() < until) {
        for (int step = 0; step < 10000; ++step) {
            sink = sink + static_cast<std::uint64_t>(step);
        }
    }
}

// The one process whose parent, program file and processor time the tests can learn independently
// of the sampler.
const std::int32_t self = static_cast<std::int32_t>(::getpid());

TEST(ProcessSampler, TheFirstSampleHasTotalsButNoRates) {
    ProcessSampler sampler(false);
    auto samples = sampler.sample(Date(1000));
    const auto* own = find(samples, self);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->identity, ProcessIdentity::of(self));
    EXPECT_EQ(own->parentPID, ::getppid());
    EXPECT_TRUE(own->cpuTimeSeconds);
    EXPECT_GT(own->memoryBytes.value_or(0), 0u);
    EXPECT_FALSE(own->memoryIsRSS);
    // A rate needs two readings. With none before it, the first sample must say "not known" and
    // not 0, which would look like an idle process.
    EXPECT_EQ(own->cpuPercent, std::nullopt);
    EXPECT_EQ(own->diskReadBytesPerSec, std::nullopt);
    EXPECT_EQ(own->intervalSeconds, 0);
    EXPECT_EQ(own->provenance, Provenance::publicAPI);
    EXPECT_TRUE(own->isOwnedByCurrentUser);
    EXPECT_EQ(own->name, std::filesystem::path(*own->executablePath).filename().string());
    // No energy counter exists here: absent, never 0; wake-ups need a second sample.
    EXPECT_EQ(own->powerMilliwatts, std::nullopt);
    EXPECT_EQ(own->wakeupsPerSec, std::nullopt);
    EXPECT_FALSE(ProcessSampler::selfEnergyIsPopulated());
    // Kernel threads and real processes have positive pids, so an entry at 0 or below would be a
    // parsing error.
    EXPECT_TRUE(std::none_of(samples.begin(), samples.end(),
                             [](const ProcessSample& sample) { return sample.identity.pid <= 0; }));
}

TEST(ProcessSampler, TheProcessorRateFollowsTheTimeBurned) {
    ProcessSampler sampler(false);
    // Read before the first sample and again after the second, so the difference covers all the
    // time the sampler can attribute to this process, its own work included.
    const double startedAt = processCPUSeconds();
    auto first = sampler.sample(Date(1000));
    const double burned = 0.3;
    burn(burned);
    // The burn takes about 0.3 s, but the sampler is told that two seconds passed, so 0.3 s of
    // processor time comes out as about 15 %. This shows that the rate uses the given dates and
    // not a clock of its own.
    auto second = sampler.sample(Date(1002)); // two seconds by the sampler's clock
    const double outerSpent = processCPUSeconds() - startedAt;
    const auto* before = find(first, self);
    const auto* after = find(second, self);
    ASSERT_TRUE(before && after);
    const double spent = *after->cpuTimeSeconds - *before->cpuTimeSeconds;
    // The kernel counts in clock ticks of 10 ms. The upper bound is what this process spent
    // around both samples, which walking every process of a busy machine adds to.
    EXPECT_GE(spent, burned - 0.02);
    EXPECT_LE(spent, outerSpent + 0.02);
    ASSERT_TRUE(after->cpuPercent);
    // The expected rate is computed from the totals in the two samples, so it is exact however
    // long the burn really took; the tolerance covers floating-point error alone.
    EXPECT_NEAR(*after->cpuPercent, spent / 2 * 100, 1e-9);
    EXPECT_EQ(after->intervalSeconds, 2);
    EXPECT_TRUE(after->diskReadBytesPerSec); // root reads its own /proc/<pid>/io
}

TEST(ProcessSampler, RatesNeedMoreThanAFiftiethOfASecond) {
    ProcessSampler sampler(false);
    sampler.sample(Date(1000));
    // After 0.05 s there is no rate yet: with counters that move in steps of 10 ms, so short a gap
    // would make a single tick look like a large load. At 1000.11 the rate is there.
    auto close = sampler.sample(Date(1000.05));
    EXPECT_EQ(find(close, self)->cpuPercent, std::nullopt);
    auto enough = sampler.sample(Date(1000.11));
    EXPECT_TRUE(find(enough, self)->cpuPercent);
}

TEST(ProcessSampler, NetworkRatesFromTheCallersCounters) {
    ProcessSampler sampler(false);
    // Received bytes come first in the pair, sent bytes second. The caller supplies these
    // counters, so the sampler reports no network rates in a sample that comes without them.
    sampler.sample(Date(10), NetworkBytesByPID{{self, {100, 1000}}});
    // Without counters the baseline carries over.
    auto without = sampler.sample(Date(11));
    EXPECT_EQ(find(without, self)->networkRxBytesPerSec, std::nullopt);
    auto with = sampler.sample(Date(12), NetworkBytesByPID{{self, {300, 900}}});
    const auto* own = find(with, self);
    EXPECT_EQ(own->networkRxBytesPerSec, 200.0);
    EXPECT_EQ(own->networkTxBytesPerSec, std::nullopt); // the counter went backwards
}

TEST(ProcessSampler, ChildrenBorrowTheirApplicationsName) {
    testing::TemporaryFolder folder;
    // One bundle nested in another, with the program in the inner one, to see which of the two
    // gives the application its name.
    const auto macOS = folder.path() / "Outer.app/Contents/Helpers/Inner.app/Contents/MacOS";
    std::filesystem::create_directories(macOS);
    std::filesystem::copy_file("/bin/sh", macOS / "launcher");
    platform::LaunchOptions options;
    options.standardOutput = platform::Redirection::nullDevice();
    options.standardError = platform::Redirection::nullDevice();
    // The sleep runs in the background and the shell waits for it. As the shell's last plain
    // command it might replace the shell itself, and there would be no child to examine.
    ChildProcess launcher(macOS / "launcher", {"-c", "/bin/sleep 30 & wait"}, options);

    std::optional<std::int32_t> sleeper;
    // Waits up to ten seconds. The command name is checked too because a freshly forked child
    // still goes by its parent's name until it has executed sleep.
    for (int attempt = 0; attempt < 2000 && !sleeper; ++attempt) {
        for (const auto& process : ProcessTable::all()) {
            if (process.parentPID == launcher.pid() && process.command == "sleep") {
                sleeper = process.identity.pid;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(sleeper);

    ProcessSampler sampler(false);
    auto samples = sampler.sample(Date(1));
    const auto* app = find(samples, launcher.pid());
    const auto* child = find(samples, *sleeper);
    ASSERT_TRUE(app && child);
    EXPECT_EQ(app->bundlePath, (folder.path() / "Outer.app").string()); // the outer bundle
    EXPECT_EQ(app->appName, "Outer");                                   // its folder name
    // The folder has no bundle metadata to read an id from, so the id stays absent and the name is
    // taken from the folder.
    EXPECT_EQ(app->bundleID, std::nullopt);
    EXPECT_EQ(app->name, "launcher");
    EXPECT_EQ(child->appName, "Outer");
    // The child takes the application's name from its parent but not the bundle path, as
    // /bin/sleep does not lie inside the bundle.
    EXPECT_EQ(child->bundlePath, std::nullopt);
    EXPECT_EQ(child->name, "sleep");

    auto byParent = ProcessSampler::childrenByParent(samples);
    ASSERT_EQ(byParent[launcher.pid()].size(), 1u);
    EXPECT_EQ(byParent[launcher.pid()][0].identity.pid, *sleeper);

    // Described on its own the process has the same bundle path and totals, but no rates, and its
    // appName is the program's own name, not "Outer" as in a sample.
    auto described = ProcessSampler::describe(launcher.pid());
    ASSERT_TRUE(described);
    EXPECT_EQ(described->bundlePath, app->bundlePath);
    EXPECT_EQ(described->appName, "launcher");
    EXPECT_TRUE(described->cpuTimeSeconds);
    EXPECT_EQ(described->cpuPercent, std::nullopt);
    launcher.kill();
    // A pid whose process has ended gives nullopt, not an empty description, so callers must check
    // before they use it.
    EXPECT_EQ(ProcessSampler::describe(launcher.pid()), std::nullopt);
    EXPECT_EQ(ProcessSampler::counters(launcher.pid()), std::nullopt);
}

// A package upgrade replaces a running program's file: the process keeps its name (and so
// its CPU limit), not "prog (deleted)"; a program run from memory goes by its command name.
TEST(ProcessSampler, AProgramWhoseFileWasReplacedKeepsItsName) {
    testing::TemporaryFolder folder;
    const auto program = folder.path() / "prog";
    std::filesystem::copy_file("/bin/sleep", program);
    platform::LaunchOptions options;
    options.standardOutput = platform::Redirection::nullDevice();
    options.standardError = platform::Redirection::nullDevice();
    ChildProcess running(program, {"30"}, options);
    // The upgrade: a new file renamed over the old one.
    std::filesystem::copy_file("/bin/sleep", folder.path() / "prog.new");
    std::filesystem::rename(folder.path() / "prog.new", program);
    // A file that really is named so keeps its name.
    const auto marked = folder.path() / "odd (deleted)";
    std::filesystem::copy_file("/bin/sleep", marked);
    ChildProcess odd(marked, {"30"}, options);

    ProcessSampler sampler(false);
    const auto samples = sampler.sample(Date(1));
    const auto* upgraded = find(samples, running.pid());
    ASSERT_NE(upgraded, nullptr);
    // The path is reported without the kernel's suffix, and a limit set for "prog" goes on
    // matching after the upgrade.
    EXPECT_EQ(upgraded->executablePath, program.string());
    EXPECT_EQ(upgraded->name, "prog");
    EXPECT_TRUE(CPULimitRule("prog", 20, true, Date(0)).matches(*upgraded));
    const auto* literal = find(samples, odd.pid());
    ASSERT_NE(literal, nullptr);
    EXPECT_EQ(literal->name, "odd (deleted)");

    // Removed altogether, the path is still the one it was started from.
    std::filesystem::remove(program);
    EXPECT_EQ(ProcessTable::executablePath(running.pid()), program.string());
}

// A program that an installed desktop entry starts belongs to that application, and so do the
// processes it starts: its id, its name and its entry (which names its icon); a CPU limit
// set by the application's id holds them. A process that sleeps and wakes again and again
// has wake-ups per second from the second sample on.
TEST(ProcessSampler, ProcessesOfADesktopApplicationCarryItAndTheirWakeUps) {
    testing::TemporaryFolder folder;
    const auto programFolder = folder.path() / "opt" / "notes";
    std::filesystem::create_directories(programFolder);
    const auto program = programFolder / "notes";
    std::filesystem::copy_file("/bin/sh", program);
    const auto entries = folder.path() / "applications";
    std::filesystem::create_directories(entries);
    const auto entry = entries / "org.example.Notes.desktop";
    // The Exec line holds the program's full path plus a field code, so linking the process to the
    // entry has to ignore the "%U".
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Notes\nIcon=notes\nExec="
                         << program.string() << " %U\n";
    int reads = 0;
    // The loader replaces the machine's installed entries with this one folder and counts how
    // often the sampler calls it.
    ProcessSampler sampler(false, [&] {
        ++reads;
        return platform::DesktopApplicationIndex::read({entries.string()}, {});
    });

    platform::LaunchOptions options;
    options.standardOutput = platform::Redirection::nullDevice();
    options.standardError = platform::Redirection::nullDevice();
    // Each round starts a sleep of 10 ms and waits for it, so the shell itself blocks and wakes
    // again and again while using little processor time.
    ChildProcess notes(program, {"-c", "while :; do /bin/sleep 0.01; done"}, options);
    // Leaves the shell time to start, so that the first sample already finds it and can serve as
    // the baseline for the second.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const auto first = sampler.sample(Date::now());
    // Real time has to pass here, unlike in the tests with made-up dates: wake-ups are counted by
    // the kernel, and 300 ms leaves room for up to about thirty rounds.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto second = sampler.sample(Date::now());
    const auto* app = find(second, notes.pid());
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->bundleID, "org.example.Notes");
    EXPECT_EQ(app->appName, "Notes");
    EXPECT_EQ(app->bundlePath, entry.string());
    EXPECT_EQ(app->name, "notes");
    // The id matches although its case differs from the entry's file name. The next rule shows
    // that the application's name works as well as its id.
    EXPECT_TRUE(CPULimitRule("org.example.notes", 50, true, Date(0)).matches(*app));
    EXPECT_TRUE(CPULimitRule("Notes", 50, true, Date(0)).matches(*app));
    // The shell waited for each sleep it started: it woke up dozens of times.
    ASSERT_TRUE(app->wakeupsPerSec);
    EXPECT_GT(*app->wakeupsPerSec, 0);
    EXPECT_EQ(find(first, notes.pid())->wakeupsPerSec, std::nullopt);

    // Its short-lived children belong to it through their parent.
    const auto children = ProcessSampler::childrenByParent(second);
    // At the moment of the sample the shell may be between two sleeps and have no child, so
    // finding none is no failure; a child that is found must carry the application.
    if (const auto found = children.find(notes.pid()); found != children.end()) {
        for (const auto& child : found->second) {
            EXPECT_EQ(child.appName, "Notes");
            EXPECT_EQ(child.bundleID, "org.example.Notes");
        }
    }
    // Described on its own, it carries its application as a sample does.
    const auto described = ProcessSampler::describe(notes.pid(), [&] {
        return platform::DesktopApplicationIndex::read({entries.string()}, {});
    });
    ASSERT_TRUE(described);
    EXPECT_EQ(described->bundleID, "org.example.Notes");
    EXPECT_EQ(described->appName, "Notes");
    EXPECT_EQ(described->bundlePath, entry.string());
    // A process of no application keeps its own name.
    const auto* own = find(second, self);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->bundleID, std::nullopt);
    // Without an application appName falls back to the process name, so it is filled for grouping
    // in either case.
    EXPECT_EQ(own->appName, own->name);
    // The entries are read once, not once a sample.
    EXPECT_EQ(reads, 1);
}

TEST(ProcessSampler, AProgramRunFromMemoryGoesByItsCommandName) {
    // Close-on-exec keeps the descriptor out of the new program. The kernel has opened the image
    // by then, so running it does not need the descriptor any more.
    const platform::FileDescriptor image(::memfd_create("in-memory", MFD_CLOEXEC));
    ASSERT_TRUE(image);
    {
        std::ifstream source("/bin/sleep", std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(source), {}};
        ASSERT_EQ(::write(image.get(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    // The child makes plain system calls alone until it executes the image, as only the forking
    // thread exists in it. If that fails it leaves through _exit, which skips the test program's
    // exit handlers and buffered output.
    const pid_t child = ::fork();
    if (child == 0) {
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        char* const arguments[] = {const_cast<char*>("sleep"), const_cast<char*>("30"), nullptr};
        char* const environment[] = {nullptr};
        ::fexecve(image.get(), arguments, environment);
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    // Once the child has executed the image, its exe link names the memory file.
    const auto exe = "/proc/" + std::to_string(child) + "/exe";
    // Until the image is executed the link still names the test program, and a sample taken then
    // would describe the wrong one. The loop gives up after about ten seconds.
    for (int attempt = 0; attempt < 2000; ++attempt) {
        std::error_code error;
        if (std::filesystem::read_symlink(exe, error).string().starts_with("/memfd:")) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Read while the child is alive. The expected name comes from the process table and is not
    // written out, since the kernel does not take the command name from the "sleep" passed as
    // first argument.
    const auto process = ProcessTable::lookup(child);
    ASSERT_TRUE(process);
    ProcessSampler sampler(false);
    const auto samples = sampler.sample(Date(1));
    const auto* fromMemory = find(samples, child);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child has been killed and reaped before these checks, so a failure here leaves no
    // process behind.
    ASSERT_NE(fromMemory, nullptr);
    // A memory file has no path on disk, so the path is absent and the name cannot be derived from
    // it.
    EXPECT_EQ(fromMemory->executablePath, std::nullopt);
    EXPECT_EQ(fromMemory->name, process->command);
    EXPECT_EQ(fromMemory->name.find("(deleted)"), std::string::npos);
}

TEST(ProcessSampler, OutermostBundle) {
    // The first folder ending in ".app" wins, so a helper nested in another bundle counts toward
    // the outer application. Something must follow that folder: the bundle's own path is not
    // inside it.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"/Applications/Mail.app/Contents/MacOS/Mail", "/Applications/Mail.app"},
        {"/A.app/Contents/B.app/Contents/MacOS/b", "/A.app"},
        {"/usr/bin/sleep", std::nullopt},
        {"/x/Name.APP/y", std::nullopt}, // case matters
        {"/x/Name.app", std::nullopt},   // not inside it
    };
    for (const auto& [path, bundle] : cases) {
        EXPECT_EQ(ProcessSampler::outermostBundle(path), bundle) << path;
    }
}

TEST(ProcessSampler, AggregateByApplication) {
    // Sets disk reads but no writes, so the expected disk figure also shows that an absent write
    // rate does not make the sum absent.
    auto sample = [](std::string app, std::optional<std::string> bundleID, double cpu,
                     std::optional<double> power, std::uint64_t memory) {
        ProcessSample result;
        result.appName = std::move(app);
        result.bundleID = std::move(bundleID);
        result.cpuPercent = cpu;
        result.powerMilliwatts = power;
        result.memoryBytes = memory;
        result.diskReadBytesPerSec = 1;
        return result;
    };
    // The two Mail samples are grouped by name although one of them has no bundle id; the group
    // takes the id from the one that has it.
    auto apps = ProcessSampler::aggregate({sample("Mail", std::nullopt, 1, 10, 5),
                                           sample("Shell", std::nullopt, 30, std::nullopt, 1),
                                           sample("Mail", "com.example.mail", 2, std::nullopt, 7)});
    ASSERT_EQ(apps.size(), 2u);
    // Busiest first: Shell with 30 % comes before Mail with 1 + 2 = 3 %, although Mail was seen
    // first.
    EXPECT_EQ(apps[0].name, "Shell");
    // Power is absent when no process of the group reports it. For Mail one value is known and the
    // sum is 10, with the unknown one left out.
    EXPECT_EQ(apps[0].powerMilliwatts, std::nullopt);
    EXPECT_EQ(apps[1].name, "Mail");
    EXPECT_EQ(apps[1].processCount, 2);
    EXPECT_EQ(apps[1].bundleID, "com.example.mail");
    EXPECT_EQ(apps[1].cpuPercent, 3);
    EXPECT_EQ(apps[1].memoryBytes, 12u);
    EXPECT_EQ(apps[1].powerMilliwatts, 10);
    EXPECT_EQ(apps[1].diskBytesPerSec, 2);
    EXPECT_TRUE(ProcessSampler::aggregate({}).empty());
}

} // namespace
} // namespace orvane

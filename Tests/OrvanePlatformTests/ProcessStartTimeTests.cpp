#include "Platform/ChildProcess.hpp"
#include "Platform/ProcessStartTime.hpp"
#include "Platform/SharedBootTime.hpp"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <unistd.h>

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto uint64Max = std::numeric_limits<std::uint64_t>::max();

// Fields 3 to 21 of a stat line, so that the next number is field 22.
const std::string fields3To21 = "S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18";

TEST(ProcessStartTime, StartTicksAreFieldTwentyTwoCountedAfterTheLastParenthesis) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::uint64_t> ticks;
    };
    const Case cases[] = {
        {"plain", "812 (sleep) " + fields3To21 + " 4242 19 20\n", 4242},
        {"spaces in the name", "812 (my app) " + fields3To21 + " 77 19\n", 77},
        {"parentheses in the name", "812 (a) b (c) ) " + fields3To21 + " 5 x\n", 5},
        {"name that mimics fields", "812 (x) S 1 2 3) " + fields3To21 + " 9\n", 9},
        {"last field without newline", "812 (s) " + fields3To21 + " 123", 123},
        {"largest value", "1 (s) " + fields3To21 + " 18446744073709551615\n", uint64Max},
        {"value beyond 64 bits", "1 (s) " + fields3To21 + " 18446744073709551616\n", {}},
        {"negative value", "1 (s) " + fields3To21 + " -5\n", {}},
        {"not a number", "1 (s) " + fields3To21 + " 12a\n", {}},
        {"too few fields", "1 (s) S 1 2 3\n", {}},
        {"no parenthesis", "1 s " + fields3To21 + " 12\n", {}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(startTicksFromProcessStat(c.text), c.ticks);
    }
}

TEST(ProcessStartTime, BootTimeIsTheBtimeLine) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::uint64_t> bootTime;
    };
    const Case cases[] = {
        {"among other lines", "cpu  1 2 3\nintr 5 6\nbtime 1700000000\nprocesses 9\n", 1700000000},
        {"last line without newline", "cpu 1\nbtime 42", 42},
        {"a line that only starts alike", "btimex 5\nbtime 7\n", 7},
        {"missing", "cpu 1\nprocesses 2\n", {}},
        {"not a number", "btime soon\n", {}},
        {"empty value", "btime \n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bootTimeFromSystemStat(c.text), c.bootTime);
    }
}

TEST(ProcessStartTime, MicrosecondsAreExactIntegerArithmetic) {
    struct Case {
        const char* name;
        std::uint64_t boot;
        std::uint64_t ticks;
        std::uint64_t rate;
        std::optional<std::uint64_t> microseconds;
    };
    const Case cases[] = {
        {"ticks of 100 Hz", 1700000000, 12345, 100, 1700000123450000},
        {"zero ticks", 1700000000, 0, 100, 1700000000000000},
        {"rate that does not divide a million", 10, 1, 3, 10333333},
        {"one tick short of a second at 1000 Hz", 0, 999, 1000, 999000},
        {"huge tick count does not overflow midway", 0, uint64Max / 1000, 1000000,
         uint64Max / 1000},
        {"huge rate", 0, uint64Max - 1, uint64Max, 999999},
        {"result beyond 64 bits", uint64Max / 1000000, 100, 100, {}},
        {"seconds beyond 64 bits", uint64Max, uint64Max, 1, {}},
        {"zero rate", 1, 1, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(startTimeMicroseconds(c.boot, c.ticks, c.rate), c.microseconds);
    }
}

// Now, in the reckoning of process start times. They count from the boot time first recorded
// in this boot, which stays put when the wall clock is stepped afterwards (a virtual
// machine's clock often is), so the step since that record is taken off.
std::uint64_t microsecondsNow() {
    const auto recorded = sharedBootTimeSeconds();
    const auto fresh = bootTimeSeconds();
    const std::int64_t step =
        recorded && fresh ? static_cast<std::int64_t>(*fresh) - static_cast<std::int64_t>(*recorded)
                          : 0;
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    return static_cast<std::uint64_t>(now - step * 1000000);
}

TEST(ProcessStartTime, OwnProcessIsStableAndInThePast) {
    const auto first = processStartTime(::getpid());
    ASSERT_TRUE(first);
    EXPECT_LE(*first, microsecondsNow());
    for (int call = 0; call < 20; ++call) {
        EXPECT_EQ(processStartTime(::getpid()), first);
    }
    const auto bootTime = sharedBootTimeSeconds();
    ASSERT_TRUE(bootTime);
    EXPECT_EQ(processStartTime(::getpid(), *bootTime), first);
    EXPECT_GE(*first, *bootTime * 1000000);
}

TEST(ProcessStartTime, ChildWithAnAwkwardNameStartsNowAndStaysTheSame) {
    // The kernel names a process after the file it executes, so a link with parentheses
    // and spaces in its name puts them into the real stat line.
    std::string pattern = (fs::temp_directory_path() / "start-time-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    const fs::path program = folder / "a) (b c";
    fs::create_symlink("/bin/sleep", program);

    const auto before = microsecondsNow();
    ChildProcess child(program, {"30"});
    const auto after = microsecondsNow();
    const auto start = processStartTime(child.pid());
    fs::remove_all(folder);
    ASSERT_TRUE(start);
    // The boot time is whole seconds, cut toward the past: up to a second early.
    EXPECT_GE(*start + 2000000, before);
    EXPECT_LE(*start, after + 1000000);
    for (int call = 0; call < 20; ++call) {
        EXPECT_EQ(processStartTime(child.pid()), start);
    }
    // Once reaped the id names nothing, or a later process with another start.
    child.kill();
    const auto afterExit = processStartTime(child.pid());
    EXPECT_TRUE(!afterExit || *afterExit != *start);
}

TEST(ProcessStartTime, NoProcessGivesNothing) {
    EXPECT_FALSE(processStartTime(0));
    EXPECT_FALSE(processStartTime(-1));
    EXPECT_FALSE(processStartTime(std::numeric_limits<pid_t>::max()));
}

} // namespace
} // namespace orvane::platform

/*
 * Checks how sleep, wake, boot and shutdown events are drawn from the systemd journal and combined
 * with files of the machine into a summary. The code under test takes a root folder and a tool
 * runner, so the tests can lay out their own proc, sys and var trees and let FakeJournal answer
 * for journalctl. Counts come from the journal when it is kept and lists a boot, else from the
 * kernel's suspend counter, else they stay absent. One last test runs against the real machine.
 */
#include "OrvaneMetrics/SystemHealth/PowerHistory.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace orvane {
namespace {

// Eight lines, of which six are events: the garbage line and the started session must be ignored.
// The sleep at .900000 shows whether fractions are cut or rounded.
const char* const journal =
    "1700000000.250000 host systemd[1]: systemd 252.38-1~deb12u1 running in system mode (+PAM)\n"
    "1700000100.900000 host systemd-sleep[10]: Entering sleep state 'suspend'...\n"
    "1700000200.100000 host systemd-sleep[10]: System returned from sleep state.\n"
    "1700000300.000000 host systemd-sleep[11]: Entering sleep state 'suspend'...\n"
    "1700000400.000000 host systemd-sleep[11]: System returned from sleep state.\n"
    "1700000500.000000 host systemd-logind[5]: System is rebooting.\n"
    "garbage line\n"
    "1700000600.000000 host systemd[1]: Started Session 3 of User u.\n";

// The journal this machine does not keep, answering as journalctl would.
struct FakeJournal {
    bool hasBoots = true;
    std::vector<std::vector<std::string>> calls;

    // The runner holds a pointer to this object, so the FakeJournal must outlive it. Each call is
    // recorded before it is answered, which lets a test check the arguments afterwards.
    PowerHistory::ToolRunner runner() {
        return [this](const std::filesystem::path& tool, const std::vector<std::string>& arguments,
                      double) -> std::optional<Tool::Result> {
            EXPECT_EQ(tool, "/usr/bin/journalctl");
            calls.push_back(arguments);
            if (arguments.front() == "--list-boots") {
                return Tool::Result{0, hasBoots ? " 0 abc Mon 2023-11-14 22:13:20 UTC\n" : ""};
            }
            // The same text whatever was asked: a count passed with "-n" is not honoured here, so
            // a limit must also hold in the code that reads the answer.
            return Tool::Result{0, journal};
        };
    }
};

TEST(PowerHistory, JournalLinesBecomeEvents) {
    auto events = PowerHistory::parseJournal(journal);
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].kind, PowerEvent::Kind::boot);
    EXPECT_EQ(events[0].time, Date(1700000000));
    EXPECT_EQ(events[1].kind, PowerEvent::Kind::sleep);
    // 1700000100.9 is cut to 1700000100; rounding would give 101.
    EXPECT_EQ(events[1].time, Date(1700000100)); // to the second
    EXPECT_EQ(events[1].reason, "Entering sleep state 'suspend'...");
    EXPECT_EQ(events[2].kind, PowerEvent::Kind::wake);
    EXPECT_EQ(events[5].kind, PowerEvent::Kind::restart);
    EXPECT_EQ(events[1].chargePercent, std::nullopt);

    // The reason is cut to 300 characters here as well, and the phrase at its start still decides
    // the kind.
    auto longReason = PowerHistory::parseJournal(
        "1.0 h systemd-logind[1]: System is powering down." + std::string(400, 'x') + "\n");
    ASSERT_EQ(longReason.size(), 1u);
    EXPECT_EQ(longReason[0].kind, PowerEvent::Kind::shutdown);
    EXPECT_EQ(longReason[0].reason.size(), 300u);
}

TEST(PowerHistory, SummaryFromTheBootTimeAndTheJournal) {
    testing::TemporaryFolder root;
    std::filesystem::create_directories(root.path() / "proc");
    // Ten seconds before the journal's first line, so the check on bootTime shows that it comes
    // from this file and not from the boot event.
    std::ofstream(root.path() / "proc/stat") << "btime 1699999990\n";
    std::filesystem::create_directories(root.path() / "var/log/journal/0123abcd");
    std::ofstream(root.path() / "var/log/journal/0123abcd/system.journal") << "LPKSHHRH";
    FakeJournal fake;
    auto summary = PowerHistory::summary(root.path(), fake.runner());
    EXPECT_EQ(summary.bootTime, Date(1699999990));
    EXPECT_EQ(summary.sleepCountSinceBoot, 2);
    EXPECT_EQ(summary.userWakeCountSinceBoot, 2);
    // Absent rather than 0, since these journal lines do not tell dark wakes from others.
    EXPECT_EQ(summary.darkWakeCountSinceBoot, std::nullopt);
    EXPECT_EQ(summary.lastSleep, Date(1700000300));
    EXPECT_EQ(summary.lastWake, Date(1700000400));

    // A journal that keeps nothing gives no counts rather than zeros.
    FakeJournal empty;
    // The fake would still return the sleep lines, so the missing counts follow from the empty
    // list of boots. The boot time does not depend on the journal and remains.
    empty.hasBoots = false;
    auto bare = PowerHistory::summary(root.path(), empty.runner());
    EXPECT_EQ(bare.bootTime, Date(1699999990));
    EXPECT_EQ(bare.sleepCountSinceBoot, std::nullopt);
    EXPECT_EQ(bare.lastSleep, std::nullopt);

    // A user who may not read the system's journal sees only the own entries, which hold no
    // sleep: the kernel's count where it keeps one, else nothing, never "0 times".
    std::filesystem::remove_all(root.path() / "var/log/journal");
    FakeJournal ownEntriesOnly;
    EXPECT_EQ(PowerHistory::summary(root.path(), ownEntriesOnly.runner()).sleepCountSinceBoot,
              std::nullopt);
    // The kernel counts successful suspends without their times. Each one also ended in a wake-up,
    // so 3 serves for both counts while lastSleep stays absent.
    std::filesystem::create_directories(root.path() / "sys/power/suspend_stats");
    std::ofstream(root.path() / "sys/power/suspend_stats/success") << "3\n";
    const auto counted = PowerHistory::summary(root.path(), ownEntriesOnly.runner());
    EXPECT_EQ(counted.sleepCountSinceBoot, 3);
    EXPECT_EQ(counted.userWakeCountSinceBoot, 3);
    EXPECT_EQ(counted.lastSleep, std::nullopt) << "when is the journal's to say";

    // With an empty root and a tool that cannot run, the summary equals a default one: each
    // missing source leaves its fields absent and nothing throws.
    testing::TemporaryFolder nothing;
    auto none = PowerHistory::summary(nothing.path(), [](auto&&...) { return std::nullopt; });
    EXPECT_EQ(none, PowerSummary{});
}

TEST(PowerHistory, DetailedEventsAskForTheClampedCount) {
    // The limit is clamped to 1 through 5000: 0 and -5 ask for 1, 10000 asks for 5000, and 200
    // passes unchanged.
    for (auto [limit, asked] : {std::pair{0, "1"}, {-5, "1"}, {10000, "5000"}, {200, "200"}}) {
        FakeJournal fake;
        auto events = PowerHistory::loadDetailedEvents(limit, fake.runner());
        ASSERT_TRUE(events);
        // One call in all, so the boots are not listed first as a summary does.
        ASSERT_EQ(fake.calls.size(), 1u);
        const auto& arguments = fake.calls[0];
        auto count = std::find(arguments.begin(), arguments.end(), "-n");
        ASSERT_NE(count, arguments.end());
        EXPECT_EQ(*(count + 1), asked) << limit;
        // The fake returns six events even when asked for one, so this holds only if the result is
        // trimmed after parsing.
        EXPECT_LE(events->size(), static_cast<std::size_t>(std::stoi(asked)));
    }
    // A tool that could not run gives nullopt, which callers can tell from an empty list of
    // events.
    EXPECT_EQ(PowerHistory::loadDetailedEvents(5, [](auto&&...) { return std::nullopt; }),
              std::nullopt);
}

TEST(PowerHistory, TheRealMachineAnswersWithoutFailing) {
    auto summary = PowerHistory::summary();
    EXPECT_TRUE(summary.bootTime);
    // Where journalctl is installed it has to give an answer, though possibly an empty one;
    // without it, having none is accepted.
    EXPECT_TRUE(PowerHistory::loadDetailedEvents(10).has_value() ||
                !Tool::isExecutable("/usr/bin/journalctl"));
}

} // namespace
} // namespace orvane

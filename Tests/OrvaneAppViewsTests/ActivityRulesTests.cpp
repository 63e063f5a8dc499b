/*
 * Pins down the texts and thresholds behind the Activity view: headline, metric cards, history
 * chart, process icons, core bars, interfaces and network ranking. Small builders make snapshots,
 * app usages and process samples with just the fields a rule reads, and several tests then walk a
 * table of inputs and expected results. The rules are called with plain values and no fixture, so
 * the tests share no state and need no order. Where the style of an amount is not the point, the
 * expected text is built with Format itself.
 */
#include "OrvaneApp/Views/Activity/ActivityRules.hpp"
#include "OrvaneApp/Views/Activity/ActivityText.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace orvane {
namespace {

// The date is fixed, so no reading depends on the clock. The value is passed on whatever the
// status, which lets a test pair a number with an unavailable status.
Reading watts(double value, MetricStatus status) {
    return Reading(value, "W", Provenance::publicAPI, std::move(status), Date(0));
}

// One full core counts as 100 in cpuPercent, so 250 reads as 2.5 cores in the headline. The bundle
// ID is left out unless a test gives one; the headline cases set it for the app that is spoken of
// as one despite its 12 processes.
AppUsage app(std::string name, double cpuPercent, std::int64_t processCount = 1,
             std::optional<std::string> bundleID = std::nullopt) {
    AppUsage usage;
    usage.name = std::move(name);
    usage.cpuPercent = cpuPercent;
    usage.processCount = processCount;
    usage.bundleID = std::move(bundleID);
    return usage;
}

// Stands for a machine that has been measured, unlike a default snapshot, for which the headline
// reports the first measurements. The 8 cores are the total named in the headline texts.
SystemSnapshot loaded(double cpu, MemoryPressureLevel pressure, std::vector<AppUsage> apps = {}) {
    SystemSnapshot snapshot;
    snapshot.cpu.intervalSeconds = 2;
    snapshot.cpu.totalPercent = cpu;
    snapshot.cpu.logicalCores = 8;
    snapshot.memory.pressure = pressure;
    snapshot.apps = std::move(apps);
    return snapshot;
}

// The rates stay optional so that a test can tell an unknown rate from a measured zero.
ProcessSample process(int pid, std::optional<double> rx, std::optional<double> tx) {
    ProcessSample sample;
    sample.identity.pid = pid;
    sample.name = "p" + std::to_string(pid);
    sample.networkRxBytesPerSec = rx;
    sample.networkTxBytesPerSec = tx;
    return sample;
}

// --- Headline --------------------------------------------------------------------------------

TEST(ActivityText, HeadlineFollowsLoadPressureAndTheTopApplication) {
    using enum MemoryPressureLevel;
    // The rows follow the precedence of the texts. A default snapshot gives the first-measurements
    // text and drops the limit count of 2. From 50% on, an app at 100 or more is named, even under
    // critical pressure. An app at 99 is not, and then tight memory speaks before the CPU figure.
    // With normal pressure and no app to name, 80% gives the spread-out text.
    const struct {
        SystemSnapshot snapshot;
        // From 1 upwards this adds a closing sentence with its own singular and plural; 0 adds
        // nothing.
        std::size_t limits;
        // The percentage is cut, not rounded: 49.99 is still calm and must read 49%, or the calm
        // text would show the very number at which the busy one starts. Of two apps tied at 250
        // the first in the list is named.
        std::string expected;
    } cases[] = {
        {SystemSnapshot{}, 2, "Taking the first measurements…"},
        {loaded(50, normal, {app("Editor", 100)}), 0,
         "The CPU is 50% busy. Editor alone uses 1.0 of the 8 cores."},
        {loaded(49.99, normal, {app("Editor", 100)}), 0,
         "Calm: the CPU is 49% busy and memory pressure is normal."},
        {loaded(80, normal), 0, "The CPU is 80% busy, spread over many processes."},
        {loaded(80, warning, {app("Editor", 99)}), 0,
         "Memory is tight, so the system compresses and swaps. The CPU is 80% busy."},
        {loaded(10, critical), 0,
         "Memory is tight, so the system compresses and swaps. The CPU is 10% busy."},
        {loaded(90, critical, {app("Build", 250), app("Other", 250)}), 0,
         "The CPU is 90% busy. Build alone uses 2.5 of the 8 cores."},
        {loaded(70, normal, {app("sh", 540, 31)}), 0,
         "The CPU is 70% busy. 31 sh processes together use 5.4 of the 8 cores."},
        {loaded(70, normal, {app("Firefox", 540, 12, "firefox-esr")}), 0,
         "The CPU is 70% busy. Firefox alone uses 5.4 of the 8 cores."},
        {loaded(3, unknown), 0, "Calm: the CPU is 3% busy and memory pressure is unknown."},
        {loaded(3, normal), 1,
         "Calm: the CPU is 3% busy and memory pressure is normal. 1 app is kept under a CPU "
         "limit."},
        {loaded(3, normal), 3,
         "Calm: the CPU is 3% busy and memory pressure is normal. 3 apps are kept under a CPU "
         "limit."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(activityHeadline(c.snapshot, c.limits), c.expected);
    }
}

// Only a rule whose program runs keeps anything under a limit: a stored rule for a program
// that is not running, or one switched off, is not counted in the headline.
TEST(ActivityHeadline, CountsTheLimitedProgramsThatRun) {
    // The process name and the app name differ on purpose: the rule called Firefox equals the app
    // name, not the name of the process.
    ProcessSample firefox;
    firefox.name = "firefox-esr";
    firefox.appName = "Firefox";
    // A second process of the same program. The count is of limited programs, not of processes, so
    // the two together still give 1.
    ProcessSample second = firefox;
    ProcessSample shell;
    shell.name = "bash";
    const CPULimitRule runs("Firefox", 50, true, Date{});
    const CPULimitRule notRunning("Blender", 50, true, Date{});
    // Its program runs in both rows that use this rule, so the false flag alone keeps it out of
    // the count.
    const CPULimitRule off("bash", 50, false, Date{});
    const struct {
        const char* name;
        std::vector<CPULimitRule> rules;
        std::vector<ProcessSample> processes;
        std::size_t running;
    } cases[] = {
        {"no rules", {}, {firefox, shell}, 0},
        {"a rule whose program runs", {runs}, {firefox, shell}, 1},
        {"its program in two processes", {runs}, {firefox, second}, 1},
        {"a program that is not running", {notRunning}, {firefox, shell}, 0},
        {"a rule switched off", {off}, {firefox, shell}, 0},
        {"all three", {runs, notRunning, off}, {firefox, shell}, 1},
        {"nothing runs", {runs, notRunning}, {}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(limitedAppsRunning(c.rules, c.processes), c.running) << c.name;
    }
}

// Limits and policies are added into one number, 2 and 1 giving 3, and a sum of zero leaves the
// bare label.
TEST(ActivityText, LimitsTabCountsLimitsAndPolicies) {
    EXPECT_EQ(limitsTabLabel(0, 0), "Limits");
    EXPECT_EQ(limitsTabLabel(1, 0), "Limits 1");
    EXPECT_EQ(limitsTabLabel(2, 1), "Limits 3");
}

// --- Metric cards ----------------------------------------------------------------------------

TEST(ActivityText, CardFiguresByMetricAndReading) {
    // No load has been measured here, so the CPU card shows a dash, yet the core count is known
    // without a measurement and is still given.
    SystemSnapshot first;
    first.cpu.logicalCores = 4;
    SystemSnapshot sampled = loaded(42.4, MemoryPressureLevel::warning);
    sampled.memory.usedBytes = 8'000'000'000;
    sampled.memory.totalBytes = 16'000'000'000;
    sampled.network.rxBytesPerSec = 1'200'000;
    sampled.network.txBytesPerSec = 0;
    // Carries 9 W together with an unavailable status. The status decides: the card must show a
    // dash and no unit, not the number.
    SystemSnapshot unavailable = sampled;
    unavailable.thermal.systemPowerWatts = watts(9, MetricStatus::unavailable("no sensor"));
    // A stale reading is still shown. 7.25 is exact in binary, so one decimal is a true tie, and
    // the expected 7.2 is the round-to-even result rather than 7.3.
    SystemSnapshot stale = sampled;
    stale.thermal.systemPowerWatts = watts(7.25, MetricStatus::stale());
    // These snapshots build on each other, so their order matters: this one keeps the stale 7.25 W
    // and adds a battery, the next one takes away the adapter. Without a battery the same power is
    // labelled as that of the whole computer.
    SystemSnapshot laptop = stale;
    laptop.battery.isPresent = true;
    laptop.battery.externalPowerConnected = true;
    SystemSnapshot onBattery = laptop;
    onBattery.battery.externalPowerConnected = false;

    const auto bytes = [](double count) { return Format::bytes(count); };
    // Number and unit sit in separate fields of the card, so formatted amounts are split at their
    // first space. If there were none, both helpers would return the whole text, as npos + 1 wraps
    // round to 0.
    const auto before = [](const std::string& text) { return text.substr(0, text.find(' ')); };
    const auto after = [](const std::string& text) { return text.substr(text.find(' ') + 1); };
    const struct {
        ActivityMetric metric;
        SystemSnapshot snapshot;
        CardFigures expected;
    } cases[] = {
        {ActivityMetric::cpu, first, {"—", "%", "4 cores"}},
        {ActivityMetric::cpu, sampled, {"42", "%", "8 cores"}},
        {ActivityMetric::memory,
         sampled,
         {before(bytes(8e9)), after(bytes(8e9)) + " of " + bytes(16e9), "pressure warning"}},
        {ActivityMetric::network,
         sampled,
         {before(bytes(1.2e6)), after(bytes(1.2e6)) + "/s down", bytes(0) + "/s up"}},
        {ActivityMetric::power, unavailable, {"—", "", "not measured"}},
        {ActivityMetric::power, stale, {"7.2", "W", "whole computer"}},
        {ActivityMetric::power, laptop, {"7.2", "W", "on adapter"}},
        {ActivityMetric::power, onBattery, {"7.2", "W", "on battery"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cardFigures(c.metric, c.snapshot), c.expected) << rawValue(c.metric);
    }
    EXPECT_EQ(cardAccessibleLabel(ActivityMetric::cpu, {"42", "%", "8 cores"}),
              "CPU: 42 %, 8 cores");
}

// The CPU threshold is inclusive: 80 warns and 79.9 does not. Network and power have no warning
// here, so a full CPU with critical memory must leave them unmarked.
TEST(ActivityRules, SparklinesWarnAtTheirThresholds) {
    using enum MemoryPressureLevel;
    EXPECT_TRUE(cardWarns(ActivityMetric::cpu, loaded(80, normal)));
    EXPECT_FALSE(cardWarns(ActivityMetric::cpu, loaded(79.9, normal)));
    EXPECT_TRUE(cardWarns(ActivityMetric::memory, loaded(1, warning)));
    EXPECT_TRUE(cardWarns(ActivityMetric::memory, loaded(1, critical)));
    EXPECT_FALSE(cardWarns(ActivityMetric::memory, loaded(1, normal)));
    EXPECT_FALSE(cardWarns(ActivityMetric::network, loaded(100, critical)));
    EXPECT_FALSE(cardWarns(ActivityMetric::power, loaded(100, critical)));
}

TEST(ActivityRules, MiniAreaBoundsNeverCollapse) {
    const double tiny = std::numeric_limits<double>::denorm_min();
    using Bounds = std::pair<double, double>;
    // Without a domain the area starts at 0, or at the lowest value if that is negative, and ends
    // a tenth above the highest: 10 gives 11, whether the lowest is 2 or -5. Empty or all-zero
    // values would leave no height at all, so the top becomes the smallest positive double. A
    // given domain is used unchanged.
    const struct {
        std::vector<double> values;
        std::optional<Bounds> domain;
        Bounds expected;
    } cases[] = {
        {{0, 0, 0}, std::nullopt, {0, tiny}}, {{}, std::nullopt, {0, tiny}},
        {{2, 10}, std::nullopt, {0, 11}},     {{-5, 10}, std::nullopt, {-5, 11}},
        {{2, 10}, Bounds{0, 100}, {0, 100}},
    };
    for (const auto& c : cases) {
        const auto [low, high] = miniAreaBounds(c.values, c.domain);
        EXPECT_DOUBLE_EQ(low, c.expected.first);
        EXPECT_DOUBLE_EQ(high, c.expected.second);
        // This check is needed beside the two above: EXPECT_DOUBLE_EQ accepts a difference of 4
        // ULPs, and 0 is just one away from the smallest double, so a collapsed range would pass
        // them.
        EXPECT_GT(high, low);
    }
}

// The last part of the key is a whole-number division of the last argument: 39 and 40 over 20 give
// 1 and 2 for the cards, 59 and 60 over 30 give 1 and 2 for the chart. A key so stays equal within
// a window and changes at its end, or at once with the range.
TEST(ActivityRules, ReloadKeysChangeWithRangeAndTheirWindow) {
    EXPECT_EQ(cardsReloadKey("1 h", 39), "1 h|1");
    EXPECT_EQ(cardsReloadKey("1 h", 40), "1 h|2");
    EXPECT_NE(cardsReloadKey("1 h", 40), cardsReloadKey("7 d", 40));
    EXPECT_EQ(chartReloadKey(ActivityMetric::power, "24 h", 59), "power|24 h|1");
    EXPECT_EQ(chartReloadKey(ActivityMetric::power, "24 h", 60), "power|24 h|2");
}

// --- History chart ---------------------------------------------------------------------------

TEST(ActivityText, ChartTextsByMetric) {
    EXPECT_EQ(chartTitle(ActivityMetric::power), "Power and heat");
    EXPECT_EQ(mostInRangeHeading("Week"), "Most in this week");
    // The level is rounded to the nearest step, so 1.4 falls to 1 and 1.5 rises to 2. Levels
    // outside 0 to 3 have no word and give an empty text.
    const struct {
        double level;
        const char* word;
    } heat[] = {{0, "Nominal"},  {1.4, "Fair"}, {1.5, "Serious"},
                {3, "Critical"}, {4, ""},       {-1, ""}};
    for (const auto& c : heat) {
        EXPECT_EQ(heatLabel(c.level), c.word) << c.level;
    }
    // Ranked power is given in thousandths of a watt, hence 2500 reads as 2.5 W, while the CPU
    // value is already a percentage.
    EXPECT_EQ(rankedValueText(ActivityMetric::power, 2500), "2.5 W");
    EXPECT_EQ(rankedValueText(ActivityMetric::cpu, 42), Format::percent(42, 0));
    EXPECT_EQ(chartValueText(ActivityMetric::network, 1000), Format::bytes(1000.0) + "/s");
    // Network has no ranked series, so a caller must test the result before dereferencing it as
    // the next line does.
    EXPECT_FALSE(rankedSeries(ActivityMetric::network));
    EXPECT_EQ(*rankedSeries(ActivityMetric::power), "app.power");

    CPUSnapshot cpu;
    EXPECT_EQ(waitingToRunText(cpu), "—");
    // The first of the averages is the one shown, rounded to one decimal; with no averages at all
    // the text is a dash.
    cpu.loadAverage = {1.26, 0.5};
    EXPECT_EQ(waitingToRunText(cpu), "1.3");

    MemorySnapshot memory;
    memory.pressure = MemoryPressureLevel::critical;
    // Searching for fragments leaves the rest of the note free to be reworded.
    EXPECT_NE(memoryNote(memory).find("(critical now)"), std::string::npos);
    EXPECT_NE(memoryNote(memory).find("the system keeps swapping out"), std::string::npos);
}

// --- Icons, cores and interfaces -------------------------------------------------------------

TEST(ActivityRules, ProcessSymbolFollowsWhoRunsTheProcessNotItsFolder) {
    // A process in a system unit gets the gear, and so does one with a uid below 1000: 999 still
    // counts as a system account. Others get the terminal, also when they belong to another person
    // (1001) or their path cannot be read. Programs under /usr appear with both symbols, which
    // shows that the folder does not decide.
    const struct {
        const char* name;
        std::optional<std::string> executable;
        std::uint32_t uid;
        bool own;
        bool inSystemUnit;
        const char* symbol;
    } cases[] = {
        {"the user's editor from /usr", "/usr/share/code/code", 1000, true, false, "terminal"},
        {"the user's browser from /usr", "/usr/lib/firefox-esr/firefox-esr", 1000, true, false,
         "terminal"},
        {"the user's build tool", "/home/me/.cargo/bin/cargo", 1000, true, false, "terminal"},
        {"root's service", "/usr/sbin/NetworkManager", 0, false, true, "gearshape"},
        {"root outside any unit", "/usr/bin/sh", 0, false, false, "gearshape"},
        {"a system account's daemon", "/usr/sbin/avahi-daemon", 107, false, false, "gearshape"},
        {"a service unit run as the user", "/usr/bin/helper", 1000, true, true, "gearshape"},
        {"another person's program", "/usr/bin/vim", 1001, false, false, "terminal"},
        {"the last system account", "/opt/tool", 999, false, false, "gearshape"},
        {"a kernel thread", std::nullopt, 0, false, false, "gearshape"},
        {"the user's unreadable program", std::nullopt, 1000, true, false, "terminal"},
        {"another person's unreadable program", std::nullopt, 1001, false, false, "terminal"},
    };
    for (const auto& c : cases) {
        ProcessSample sample;
        sample.executablePath = c.executable;
        sample.uid = c.uid;
        sample.isOwnedByCurrentUser = c.own;
        sample.inSystemUnit = c.inSystemUnit;
        EXPECT_EQ(processSymbol(sample), c.symbol) << c.name;
    }
}

TEST(ActivityRules, CoreBarsFillAndWarn) {
    // An idle core keeps a bar of height 1 so that it stays visible; otherwise the height is the
    // share of the full one, 50% of 40 being 20.
    EXPECT_DOUBLE_EQ(coreFillHeight(40, 0), 1);
    EXPECT_DOUBLE_EQ(coreFillHeight(40, 50), 20);
    EXPECT_FALSE(coreWarns(89.9));
    EXPECT_TRUE(coreWarns(90));
    // Cores are indexed from 0 but shown from 1, so index 7 is Core 8.
    EXPECT_EQ(coreToolTip(0, 42), "Core 1: " + Format::percent(42, 0));
    EXPECT_EQ(coreAccessibleLabel(7, 42), "Core 8, " + Format::percent(42, 0));
    EXPECT_EQ(coreCountText(8, 4, 4), "8 cores: 4 for performance, 4 for efficiency.");
    // The sentence needs both kinds of core; with either count unknown there is no text, rather
    // than half of one.
    EXPECT_EQ(coreCountText(8, 4, std::nullopt), std::nullopt);
    EXPECT_EQ(coreCountText(8, std::nullopt, 4), std::nullopt);
}

TEST(ActivityRules, OnlyUpCountedInterfacesWithTrafficAreListed) {
    const auto rate = [](std::string name, bool up, bool counted, std::uint64_t rx,
                         std::uint64_t tx) {
        InterfaceRate interface;
        interface.name = std::move(name);
        interface.isUp = up;
        interface.countedInTotal = counted;
        interface.rxTotalBytes = rx;
        interface.txTotalBytes = tx;
        return interface;
    };
    NetworkSnapshot network;
    // Each rejected entry fails one condition: eth0 has no traffic, eth1 is down, lo is not
    // counted in the total. Traffic in one direction is enough, as wlan0 and eth2 show, and the
    // listed ones keep their input order.
    network.interfaces = {rate("eth0", true, true, 0, 0), rate("wlan0", true, true, 0, 5),
                          rate("eth1", false, true, 9, 9), rate("lo", true, false, 9, 9),
                          rate("eth2", true, true, 7, 0)};
    const auto listed = listedInterfaces(network);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "wlan0");
    EXPECT_EQ(listed[1].name, "eth2");
    EXPECT_TRUE(listedInterfaces(NetworkSnapshot{}).empty());

    // The display name replaces wlan0 in the row. The rate was never set and reads as zero, while
    // the totals come from the byte counters, 0 and 5.
    const auto row = interfaceRowText(listed[0], "Wi-Fi");
    EXPECT_EQ(row.name, "Wi-Fi");
    EXPECT_EQ(row.download, "↓ " + Format::bytes(0.0) + "/s");
    EXPECT_EQ(row.totals,
              Format::bytes(0.0) + " down, " + Format::bytes(5.0) + " up since start-up");
}

// --- Network use by process ------------------------------------------------------------------

TEST(ActivityRules, NetworkRankingKeepsTheEightBusiestStably) {
    std::vector<ProcessSample> processes;
    // The rates run from 10 to 90, so the eight busiest are pids 9 down to 2, and pid 1 falls off
    // the end.
    for (int pid = 1; pid <= 9; ++pid) {
        processes.push_back(process(pid, pid * 10.0, std::nullopt));
    }
    processes.push_back(process(20, 0, 0));
    processes.push_back(process(21, std::nullopt, std::nullopt));
    const auto ranked = networkRanking(processes);
    ASSERT_EQ(ranked.size(), 8u);
    EXPECT_EQ(ranked.front().identity.pid, 9);
    EXPECT_EQ(ranked.back().identity.pid, 2);

    // Ranking goes by the sum of both directions, with a missing rate taken as zero. Pid 6 leads
    // with 11; the other three tie at 10 and must keep their input order 5, 3, 4, which sorting by
    // pid would break.
    const auto ties = networkRanking({process(5, 10, 0), process(3, std::nullopt, 10),
                                      process(4, 5, 5), process(6, 11, std::nullopt)});
    ASSERT_EQ(ties.size(), 4u);
    EXPECT_EQ(ties[0].identity.pid, 6);
    EXPECT_EQ(ties[1].identity.pid, 5);
    EXPECT_EQ(ties[2].identity.pid, 3);
    EXPECT_EQ(ties[3].identity.pid, 4);

    EXPECT_EQ(processNetworkText(process(1, 2000, std::nullopt)),
              "↓ " + Format::bytes(2000.0) + "/s  ↑ " + Format::bytes(0.0) + "/s");
}

// Without a source the card says so, with the probe's reason, instead of finding no process.
TEST(ActivityRules, NetworkUnavailableOnlyWhenTheProbeFoundNoSource) {
    EXPECT_EQ(networkUnavailableReason(std::nullopt), std::nullopt) << "not probed yet";
    CapabilityReport report;
    EXPECT_EQ(networkUnavailableReason(report), std::nullopt) << "row missing: level unknown";
    const struct {
        SupportLevel level;
        std::optional<std::string> reason;
    } cases[] = {
        {SupportLevel::partial, std::nullopt},
        {SupportLevel::supported, std::nullopt},
        {SupportLevel::unsupported, "No diagnostics here."},
    };
    for (const auto& c : cases) {
        // The same reason is stored at each level, so the level alone decides whether it is
        // returned: partial support still counts as having a source.
        report.capabilities = {
            Capability{CapabilityID::perProcessNetwork, c.level, {}, "No diagnostics here."}};
        EXPECT_EQ(networkUnavailableReason(report), c.reason);
    }
}

} // namespace
} // namespace orvane

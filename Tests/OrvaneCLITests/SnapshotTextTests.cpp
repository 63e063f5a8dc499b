/*
 * Checks the text the command line prints for readings, system snapshots, the engine's own cost
 * and the charge state. The snapshot cases share one parameterised test: each starts from an empty
 * snapshot, changes the fields it is about and compares one of the eight lines. Small builders
 * above the cases make the records they need, so a case shows just the values that decide its
 * text.
 */
#include "OrvaneCLI/ReadingText.hpp"
#include "OrvaneCLI/SnapshotText.hpp"
#include "OrvaneCharge/ChargeStateText.hpp"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace orvane::cli {
namespace {

// Stands for a measurement that is no number; the fan and busiest-application cases use it.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Builds a reading with a value and then takes the value away, so that the status alone decides
// what is printed. The unit and provenance given here do not show up in the expected texts.
Reading withoutValue(MetricStatus status) {
    Reading reading(0, "%", Provenance::derived, MetricStatus::ok(), Date(0));
    reading.value.reset();
    reading.status = std::move(status);
    return reading;
}

// A value is shown with one decimal, its unit and its provenance, even when its status is stale:
// 3.14159 becomes "3.1 W [estimated]". Without a value the reason from the status is shown, and a
// status that carries none, such as ok or estimated, gives "?".
TEST(ReadingText, ShowsTheValueOrWhyThereIsNone) {
    const std::pair<Reading, std::string> cases[] = {
        {Reading(45, "°C", Provenance::undocumentedSMC, MetricStatus::ok(), Date(0)),
         "45.0 °C [undocumentedSMC]"},
        {Reading(3.14159, "W", Provenance::estimated, MetricStatus::stale(), Date(0)),
         "3.1 W [estimated]"},
        {withoutValue(MetricStatus::unsupported("No sensor")), "n/a (No sensor)"},
        {withoutValue(MetricStatus::unavailable("Not yet")), "n/a (Not yet)"},
        {withoutValue(MetricStatus::ok()), "n/a (?)"},
        {withoutValue(MetricStatus::estimated()), "n/a (?)"},
    };
    for (const auto& [reading, expected] : cases) {
        EXPECT_EQ(r(reading), expected);
    }
}

AppUsage app(std::string name, double cpuPercent) {
    AppUsage usage;
    usage.name = std::move(name);
    usage.cpuPercent = cpuPercent;
    return usage;
}

// One process of each app with a processor share, as a second process sample has them.
std::vector<ProcessSample> measured(const std::vector<AppUsage>& apps) {
    // The applications' names and shares are copied one to one, so the process count in the
    // expected line equals the number of applications passed in.
    std::vector<ProcessSample> processes;
    for (const AppUsage& usage : apps) {
        ProcessSample process;
        process.appName = usage.name;
        process.cpuPercent = usage.cpuPercent;
        processes.push_back(std::move(process));
    }
    return processes;
}

// The speed is taken as it is, including negative and not-a-number values, which the fan case
// relies on.
FanReading fan(std::int64_t index, double rpm) {
    FanReading reading;
    reading.index = index;
    reading.rpm = rpm;
    return reading;
}

// One change to an empty snapshot and the line it should produce. The line is a zero-based index
// into the result of snapshotLines, and fields the change does not touch keep their values from
// the empty snapshot.
struct LineCase {
    // Becomes part of the test's name, so it has to be unique in the suite and made of letters and
    // digits.
    std::string name;
    std::function<void(SystemSnapshot&)> change;
    std::size_t line;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the
// structure's raw bytes.
void PrintTo(const LineCase& parameter, std::ostream* stream) {
    *stream << parameter.name;
}

class SnapshotLinesTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(SnapshotLinesTest, WritesTheLineFromItsRecord) {
    SystemSnapshot snapshot = SystemSnapshot::empty();
    GetParam().change(snapshot);
    const auto lines = snapshotLines(snapshot);
    // Asserted first because the index below is not bounds-checked.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[GetParam().line], GetParam().expected);
}

// Kept at namespace scope so that the lambdas below can name it without capturing anything, as
// their empty brackets require.
const auto ok = MetricStatus::ok();

INSTANTIATE_TEST_SUITE_P(
    Records, SnapshotLinesTest,
    ::testing::Values(
        LineCase{"Processor",
                 [](SystemSnapshot& s) {
                     // The share is rounded to a whole number, 12.6 to 13, while the loads keep
                     // the decimals they have and show at least one, as in 2.0.
                     s.cpu.totalPercent = 12.6;
                     s.cpu.logicalCores = 8;
                     s.cpu.loadAverage = {2.0, 1.75, 0.1};
                 },
                 0, "cpu 13% of 8 cores, load [2.0, 1.75, 0.1]"},
        LineCase{"ProcessorBeforeAnyPass", [](SystemSnapshot&) {}, 0, "cpu 0% of 0 cores, load []"},
        LineCase{"Memory",
                 [](SystemSnapshot& s) {
                     // Sizes use decimal units and three significant digits: 4,350,000,000 bytes
                     // are 4.35 GB, and 25,300,000,000 are 25.3 GB. Below a thousand the plain
                     // byte count stays.
                     s.memory.usedBytes = 4'350'000'000;
                     s.memory.totalBytes = 25'300'000'000;
                     s.memory.pressure = MemoryPressureLevel::warning;
                     s.memory.swapUsedBytes = 512;
                 },
                 1, "memory 4.35 GB / 25.3 GB, pressure Warning, swap 512 B"},
        LineCase{"Heat",
                 [](SystemSnapshot& s) {
                     s.thermal.state = ThermalStateLevel::serious;
                     // 71.25 is held exactly in binary, so it lies right between two one-decimal
                     // values; the expected text has the even digit, 71.2.
                     s.thermal.cpuTemperature =
                         Reading(71.25, "°C", Provenance::undocumentedHID, ok, Date(0));
                     s.thermal.cpuPeakTemperature =
                         Reading(80, "°C", Provenance::undocumentedHID, ok, Date(0));
                     s.thermal.gpuTemperature = withoutValue(MetricStatus::unsupported("No GPU"));
                     s.thermal.ssdTemperature = withoutValue(ok);
                     s.thermal.systemPowerWatts =
                         Reading(9.5, "W", Provenance::derived, ok, Date(0));
                 },
                 2,
                 "thermal Serious, cpu avg 71.2 °C [undocumentedHID] peak 80.0 °C "
                 "[undocumentedHID], gpu n/a (No GPU), ssd n/a (?), power 9.5 W [derived]"},
        LineCase{
            "HeatWithoutAPeak",
            [](SystemSnapshot& s) {
                // No peak reading at all gives a bare "n/a", unlike a reading without a value,
                // which adds its reason or "?" in parentheses.
                s.thermal.cpuPeakTemperature.reset();
                s.thermal.cpuTemperature = withoutValue(MetricStatus::unavailable("x"));
                s.thermal.gpuTemperature = withoutValue(ok);
                s.thermal.ssdTemperature = withoutValue(ok);
                s.thermal.systemPowerWatts = withoutValue(ok);
            },
            2,
            "thermal Nominal, cpu avg n/a (x) peak n/a, gpu n/a (?), ssd n/a (?), power n/a (?)"},
        LineCase{"FansWithSpeeds",
                 [](SystemSnapshot& s) {
                     // Speeds are cut to whole numbers, not rounded: 1200.9 gives 1200. A speed
                     // that is no number gives "?", and -0.4 gives 0 without a minus sign.
                     s.thermal.fans = {fan(0, 1200.9), fan(1, notANumber), fan(2, -0.4)};
                 },
                 3, "fans: 1200 rpm, ? rpm, 0 rpm"},
        LineCase{"NoFansWithAReason",
                 [](SystemSnapshot& s) {
                     s.thermal.fans.clear();
                     // With no fans in the list, the reason from the fan status takes the place of
                     // the speeds.
                     s.thermal.fanStatus = MetricStatus::unsupported("This machine has no fans");
                 },
                 3, "fans: This machine has no fans"},
        LineCase{"NoFansWithoutAReason",
                 [](SystemSnapshot& s) {
                     s.thermal.fans.clear();
                     // A stale status carries no reason, so the line falls back to "none".
                     s.thermal.fanStatus = MetricStatus::stale();
                 },
                 3, "fans: none"},
        LineCase{"Graphics",
                 [](SystemSnapshot& s) {
                     s.gpu.utilizationPercent =
                         Reading(37, "%", Provenance::ioRegistry, ok, Date(0));
                 },
                 4, "gpu 37.0 % [ioRegistry]"},
        LineCase{"Battery",
                 [](SystemSnapshot& s) {
                     s.battery.chargePercent = Reading(64, "%", Provenance::publicAPI, ok, Date(0));
                     s.battery.cycleCount =
                         Reading(120, "cycles", Provenance::ioRegistry, ok, Date(0));
                     // Each of the readings is judged by itself: a missing health value does not
                     // hide the charge or the cycles.
                     s.battery.healthPercent = withoutValue(MetricStatus::unavailable("No design"));
                     s.battery.state = ChargingState::onACNotCharging;
                 },
                 5,
                 "battery 64.0 % [publicAPI], cycles 120.0 cycles [ioRegistry], health n/a (No "
                 "design), state onACNotCharging"},
        LineCase{"Network",
                 [](SystemSnapshot& s) {
                     // Rates follow the decimal units of the sizes: 1500 becomes 1.50 KB/s, and 12
                     // stays in bytes.
                     s.network.rxBytesPerSec = 1500;
                     s.network.txBytesPerSec = 12;
                 },
                 6, "network down 1.50 KB/s up 12 B/s"},
        LineCase{"NoApplications", [](SystemSnapshot&) {}, 7, "processes 0, top: "},
        LineCase{"FewerThanThreeApplications",
                 [](SystemSnapshot& s) {
                     // Given in ascending order on purpose for the check: Music comes first in the
                     // text because 30.6 is above 1.4. The shares are rounded to 31 and 1.
                     s.apps = {app("Mail", 1.4), app("Music", 30.6)};
                     s.processes = measured(s.apps);
                 },
                 7, "processes 2, top: Music 31%, Mail 1%"},
        // A first process sample has no shares: not 0 %, but none.
        LineCase{"FirstProcessSample",
                 [](SystemSnapshot& s) {
                     // These processes have a name but no share, and that decides the text: the
                     // zeros in the applications below are printed as n/a, not as 0%.
                     s.processes.resize(2);
                     s.processes[0].appName = "Mail";
                     s.processes[1].appName = "Music";
                     s.apps = {app("Mail", 0), app("Music", 0)};
                 },
                 7, "processes 2, top: Mail n/a, Music n/a"},
        // Highest first, ties in their order, a share that is no number last.
        LineCase{"TheThreeBusiestApplications",
                 [](SystemSnapshot& s) {
                     // B leads with 50, A and C tie at 5 and keep their order, and D with 1 is cut
                     // as the fourth. Odd stands first in the input, so it would show up if it
                     // were not moved behind the numbers; the count still includes all five.
                     s.apps = {app("Odd", notANumber), app("A", 5), app("B", 50), app("C", 5),
                               app("D", 1)};
                     s.processes = measured(s.apps);
                 },
                 7, "processes 5, top: B 50%, A 5%, C 5%"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST(OverheadText, ShowsTheRequestedSecondsAndTheEnginesCost) {
    // The share keeps two decimals, 0.3456 to 0.35, and the sample time one, 140.64 to 140.6. The
    // 60 seconds are passed separately, since they are not part of the overhead record.
    const SelfOverhead overhead{
        .cpuPercent = 0.3456, .residentBytes = 235'000'000, .lastSampleMilliseconds = 140.64};
    EXPECT_EQ(overheadLine(60, overhead),
              "engine ran 60 s: 0.35% of one core, 235 MB resident, last sample 140.6 ms");
}

TEST(ChargeStateText, NamesTheCaseAndItsValues) {
    using State = ChargeControlState;
    using Verification = ChargeHardwareVerification;
    // The text names the case and labels its values, with strings in quotes and inner quotes
    // escaped. BuiltInLimit is printed as macOSLimit, so the printed name cannot be derived from
    // the type's.
    const std::pair<State, std::string> cases[] = {
        {State{State::Unsupported{"No battery."}}, R"(unsupported(reason: "No battery."))"},
        {State{State::Conflict{"AlDente", true}},
         R"(conflict(limiter: "AlDente", daemonInstalled: true))"},
        {State{State::NotInstalled{Verification{Verification::KeysPresentUnverified{}}}},
         "notInstalled(verification: keysPresentUnverified)"},
        {State{State::NeedsUpdate{Verification{Verification::BuiltInLimit{{80, 90}}}}},
         "needsUpdate(verification: macOSLimit(limits: [80, 90]))"},
        {State{State::InstalledNotRunning{Verification{Verification::Verified{"say \"hi\""}}}},
         R"(installedNotRunning(verification: verified(note: "say \"hi\"")))"},
    };
    for (const auto& [state, expected] : cases) {
        EXPECT_EQ(describe(state), expected);
    }
    // The running case embeds the daemon's status as a JSON object. The test pins its start, its
    // end and the state member, and leaves the other members and their order open.
    ChargeDaemonStatus status;
    status.version = 2;
    status.state = "holding";
    const State running{
        State::Running{status, Verification{Verification::KeysPresentUnverified{}}}};
    const std::string text = describe(running);
    EXPECT_TRUE(text.starts_with("running(status: {")) << text;
    EXPECT_NE(text.find(R"("state":"holding")"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("}, verification: keysPresentUnverified)")) << text;
}

} // namespace
} // namespace orvane::cli

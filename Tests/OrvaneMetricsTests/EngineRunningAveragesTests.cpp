/*
 * Checks how RunningAverages turns snapshots into the samples that get stored. Each added value
 * goes into a sum kept by metric and entity, and averages() divides that sum by the number of
 * values the series received. Most tests take the plain snapshot from machine(), change one part,
 * add it and look the result up through the averages() helper. The rest cover the ranking of
 * application series and the trimming done by BoundedHistory.
 */
#include "OrvaneMetrics/Engine/BoundedHistory.hpp"
#include "OrvaneMetrics/Engine/MetricSeries.hpp"
#include "OrvaneMetrics/Engine/RunningAverages.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <map>

namespace orvane {
namespace {

// The averaged value of each series, by metric and entity.
std::map<std::pair<std::string, std::string>, double> averages(const RunningAverages& sums) {
    std::map<std::pair<std::string, std::string>, double> result;
    for (const auto& sample : sums.averages()) {
        // A second sample with the same metric and entity would overwrite the first here, so a
        // test that must rule out duplicates has to look at the sample list itself.
        result[{sample.metric, sample.entity}] = sample.value;
    }
    return result;
}

SystemSnapshot machine() {
    auto snapshot = SystemSnapshot::empty();
    snapshot.memory.totalBytes = 1000;
    snapshot.memory.usedBytes = 600;
    // An interval above zero is what lets the CPU percentage count; with 0 the pass adds nothing
    // to that series.
    snapshot.cpu.intervalSeconds = 2;
    snapshot.cpu.totalPercent = 10;
    snapshot.cpu.loadAverage = {0.5, 0.4, 0.3};
    return snapshot;
}

Reading measured(double value, const std::string& unit) {
    return Reading(value, unit, Provenance::publicAPI, MetricStatus::ok(), Date(0));
}

struct PressureCase {
    MemoryPressureLevel level;
    // Empty means that the series must be absent, which is not the same as being written as 0.
    std::optional<double> written;
};

// Also the case's test name.
void PrintTo(const PressureCase& pressure, std::ostream* stream) {
    *stream << label(pressure.level);
    if (pressure.written) {
        *stream << "_WrittenAs" << *pressure.written;
    } else {
        *stream << "_NotWritten";
    }
}

class EngineRunningAveragesPressure : public ::testing::TestWithParam<PressureCase> {};

// With a single pass the average is the level's own number. Critical is written as 4, not 3, so
// the numbers are not a plain count of the levels. An unknown level leaves no sample, since a
// made-up number would pull down the average of the passes that did know it.
TEST_P(EngineRunningAveragesPressure, WrittenAsTheLevelsOwnNumber) {
    auto snapshot = machine();
    snapshot.memory.pressure = GetParam().level;
    RunningAverages sums;
    sums.add(snapshot);
    const auto values = averages(sums);
    const auto found = values.find({MetricSeries::memPressure, ""});
    if (GetParam().written) {
        ASSERT_NE(found, values.end());
        EXPECT_EQ(found->second, *GetParam().written);
    } else {
        EXPECT_EQ(found, values.end());
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, EngineRunningAveragesPressure,
                         ::testing::Values(PressureCase{MemoryPressureLevel::unknown, {}},
                                           PressureCase{MemoryPressureLevel::normal, 1},
                                           PressureCase{MemoryPressureLevel::warning, 2},
                                           PressureCase{MemoryPressureLevel::critical, 4}),
                         ::testing::PrintToStringParamName());

// The divisor belongs to the series, not to the number of passes. Passes 0 and 1 carry 10 and 20
// percent but no interval, so they are left out; dividing the remaining 120 by all five passes
// would give 24 instead of 40. Memory is present on every pass and averages over all five.
TEST(EngineRunningAverages, SeriesMissingOnSomePassesAverageTheOthers) {
    RunningAverages sums;
    for (int pass = 0; pass < 5; ++pass) {
        auto snapshot = machine();
        snapshot.cpu.totalPercent = 10.0 * (pass + 1);
        snapshot.cpu.intervalSeconds = pass < 2 ? 0 : 2; // first passes have no interval
        sums.add(snapshot);
    }
    const auto values = averages(sums);
    EXPECT_EQ(values.at({MetricSeries::cpuTotal, ""}), 40); // (30 + 40 + 50) / 3
    EXPECT_EQ(values.at({MetricSeries::memUsed, ""}), 600);
    // With an empty entity the key is the metric name followed by the byte 1. `n` counts the
    // values taken in, here three of five passes.
    EXPECT_EQ(sums.entries().at(std::string(MetricSeries::cpuTotal) + '\x01').n, 3);
}

// The fan's index, written as text, is the entity that keeps the fans apart. An infinite speed
// leaves out that fan alone; the other two are still written.
TEST(EngineRunningAverages, FansAreEntitiesByIndex) {
    auto snapshot = machine();
    snapshot.thermal.fans = {FanReading{0, 1000, {}, {}}, FanReading{1, 2000, {}, {}},
                             FanReading{2, std::numeric_limits<double>::infinity(), {}, {}}};
    RunningAverages sums;
    sums.add(snapshot);
    const auto values = averages(sums);
    EXPECT_EQ(values.at({MetricSeries::fanRPM, "0"}), 1000);
    EXPECT_EQ(values.at({MetricSeries::fanRPM, "1"}), 2000);
    EXPECT_FALSE(values.contains({MetricSeries::fanRPM, "2"}));
}

// Without a battery the battery's own series stay absent instead of being written as 0.
// Temperature and system power are still written, because the thermal part of the snapshot can
// supply them.
TEST(EngineRunningAverages, NoBatteryWritesNoBatterySeriesButThermalFallbacks) {
    auto snapshot = machine();
    snapshot.battery = BatterySnapshot::noBattery();
    snapshot.thermal.batteryTemperature = measured(31, "\u00B0C");
    snapshot.thermal.systemPowerWatts = measured(12, "W");
    RunningAverages sums;
    sums.add(snapshot);
    const auto values = averages(sums);
    for (const auto* metric : {MetricSeries::batteryPercent, MetricSeries::batteryPower,
                               MetricSeries::batteryHealth, MetricSeries::batteryCycles}) {
        EXPECT_FALSE(values.contains({metric, ""})) << metric;
    }
    EXPECT_EQ(values.at({MetricSeries::tempBattery, ""}), 31);
    EXPECT_EQ(values.at({MetricSeries::powerSystem, ""}), 12);
}

TEST(EngineRunningAverages, UnitsAreThoseOfTheStoredFormat) {
    auto snapshot = machine();
    snapshot.thermal.cpuTemperature = measured(50, "\u00B0C");
    snapshot.memory.pressure = MemoryPressureLevel::normal;
    RunningAverages sums;
    sums.add(snapshot);
    std::map<std::string, std::string> units;
    for (const auto& sample : sums.averages()) {
        units[sample.metric] = sample.unit;
    }
    // The literal is split because a hex escape takes in as many hex digits as follow, and C is
    // one: written together, the last escape would be read as B0C.
    EXPECT_EQ(units.at(MetricSeries::tempCPU), "\xC2\xB0"
                                               "C");
    EXPECT_EQ(units.at(MetricSeries::memPressure), "level");
    EXPECT_EQ(units.at(MetricSeries::load1), "");
    EXPECT_EQ(units.at(MetricSeries::thermalState), "level");
}

// 100 - 150 would be negative, or a huge number in unsigned arithmetic, so the used size stops at
// 0. The available size is stored as reported, even above the total.
TEST(EngineRunningAverages, RootVolumeWithMoreFreeThanTotalWritesZeroUsed) {
    auto snapshot = machine();
    VolumeInfo root;
    root.mountPoint = "/";
    root.isRoot = true;
    root.totalBytes = 100;
    root.availableBytes = 150;
    snapshot.disk.volumes = {root};
    RunningAverages sums;
    sums.add(snapshot);
    const auto values = averages(sums);
    EXPECT_EQ(values.at({MetricSeries::diskUsed, ""}), 0);
    EXPECT_EQ(values.at({MetricSeries::diskAvailable, ""}), 150);
}

// NaN is left out of both the sum and the count: (4 + 6) / 2 is 5, while counting it would give 10
// / 3 and adding it would turn the whole average into NaN. The unit stays the one given first, so
// the later "B" neither changes it nor opens a second series.
TEST(EngineRunningAverages, NonFiniteValuesNeverEnterASum) {
    RunningAverages sums;
    sums.add("x", "", "%", std::nan(""));
    sums.add("x", "", "%", 4);
    sums.add("x", "", "B", 6);
    const auto samples = sums.averages();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].value, 5);
    EXPECT_EQ(samples[0].unit, "%");
}

AppUsage app(const std::string& name, double cpu, std::uint64_t memory,
             std::optional<double> power) {
    AppUsage usage;
    usage.name = name;
    usage.cpuPercent = cpu;
    usage.memoryBytes = memory;
    usage.powerMilliwatts = power;
    return usage;
}

// Each metric is ranked by itself and cut to three, and what remains must still reach that
// metric's floor. By CPU the first three are B, C and D, which drops A. By memory C leads with
// 300, then B and D with 100 each. By power only B and C have a value, and C's 0.5 is under the
// floor. Equal values come out in the order of the input, which here is also that of the names.
TEST(EngineRunningAverages, ApplicationSeriesRankThenDropBelowTheirFloor) {
    const std::vector<AppUsage> apps{app("A", 0.5, 0, {}), app("B", 30, 100, 5),
                                     app("C", 30, 300, 0.5), app("D", 2, 100, {})};
    const auto samples = RunningAverages::applicationSamples(apps, 3);
    std::vector<std::string> written;
    for (const auto& sample : samples) {
        written.push_back(sample.metric + " " + sample.entity);
    }
    EXPECT_EQ(written,
              (std::vector<std::string>{"app.cpu B", "app.cpu C", "app.cpu D", "app.memory C",
                                        "app.memory B", "app.memory D", "app.power B"}));
    // Ranked within the top one, the idle application is not written at all.
    EXPECT_TRUE(RunningAverages::applicationSamples({app("A", 0.5, 0, {})}, 8).empty());
}

// 721 points go into room for 720, so exactly one is dropped, and it must be point 0: the front is
// then 1 and the back 720.
TEST(EngineBoundedHistory, KeepsTheNewestUpToTheLimit) {
    std::vector<TimedValue> history;
    for (int point = 0; point < 721; ++point) {
        BoundedHistory::push(history, {Date(point), double(point)}, 720);
    }
    ASSERT_EQ(history.size(), 720u);
    EXPECT_EQ(history.front().value, 1);
    EXPECT_EQ(history.back().value, 720);
}

} // namespace
} // namespace orvane

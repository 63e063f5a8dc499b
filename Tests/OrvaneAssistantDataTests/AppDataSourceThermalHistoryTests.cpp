/*
 * Checks temperatureHistory(), which turns recorded time series into a summary of thermal states,
 * temperature, fan speed, busy apps and recording gaps. The tests write samples at chosen
 * distances before the fixture's fixed now, then ask for a window in hours that ends there.
 * Figures come from the store, and the snapshot is consulted only to explain what was not
 * recorded. With no samples at all the answer shrinks to a reason and the window used, so several
 * tests record one thermal state just to get the full answer.
 */
#include "DataSourceFixture.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace orvane {
namespace {

using testing::DataSourceFixture;
using testing::member;
using testing::names;

// Records one value of a series `secondsAgo` before the fixture's now.
void record(DataSourceFixture& fixture, const std::string& metric, double secondsAgo, double value,
            const std::string& entity = "") {
    // The entity tells apart series that share a metric, such as the fans by number and the apps
    // by name. It stays empty for metrics with a single series.
    fixture.store->record({TimeSeriesStore::Sample(metric, value, "", entity)},
                          fixture.now.addingSeconds(-secondsAgo));
}

// The window is held between 0.25 and 720 hours, which is 30 times 24, and the answer names the
// value used and not the one asked for. NaN needs care: its comparisons are all false, so a plain
// clamp would let it through, yet 0.25 is expected.
TEST(AppDataSourceThermalHistory, TheWindowIsKeptBetweenAQuarterHourAndThirtyDays) {
    const struct {
        double asked;
        double used;
    } cases[] = {
        {0, 0.25},
        {-5, 0.25},
        {0.25, 0.25},
        {0.3, 0.3},
        {1000, 720},
        {std::numeric_limits<double>::infinity(), 720},
        {std::numeric_limits<double>::quiet_NaN(), 0.25},
    };
    DataSourceFixture fixture;
    auto source = fixture.source();
    for (const auto& testCase : cases) {
        const auto answer = source->temperatureHistory(testCase.asked, {});
        EXPECT_EQ(answer, JSONValue::object({
                              {"available", false},
                              {"hours", testCase.used},
                              {"reason", "Kestrin has no recorded thermal history for this "
                                         "period (it records only while running)"},
                          }))
            << testCase.asked;
    }
}

// Values are rounded and held to the scale 0 to 3, so -1 counts as nominal and 7 as critical. The
// last point has no successor and counts 10 s, not the 270 s up to now. Critical time is 60 + 10 =
// 70 s, or 1.17 minutes, written as 1.2; nominal time is 10 s, written as 0.2.
TEST(AppDataSourceThermalHistory, RawPointsLastUntilTheNextOneAtMostTwoMinutes) {
    DataSourceFixture fixture;
    record(fixture, "thermal.state", 1000, 0);  // 5 s nominal
    record(fixture, "thermal.state", 995, -1);  // 5 s nominal: below the scale
    record(fixture, "thermal.state", 990, 1);   // 600 s to the next, counted as 120 s
    record(fixture, "thermal.state", 390, 2.4); // 60 s serious
    record(fixture, "thermal.state", 330, 2.5); // 60 s critical: halves round up
    record(fixture, "thermal.state", 270, 7);   // the last point, 10 s critical
    const auto answer = fixture.source()->temperatureHistory(1, {});
    EXPECT_EQ(member(answer, "hours"), JSONValue(1));
    EXPECT_EQ(member(answer, "thermal_state_minutes"),
              JSONValue::parse(R"({"nominal": 0.2, "fair": 2, "serious": 1, "critical": 1.2})"));
}

// The maximum of the bucket decides, not its mean: five zeros and one 2 average 0.33, which would
// round to nominal, yet all 60 minutes count as serious.
TEST(AppDataSourceThermalHistory, ABucketCountsItsWholeLengthAtItsWorstState) {
    DataSourceFixture fixture;
    // One hour, ten hours ago, mostly nominal with one serious moment.
    const double hourStart = 36'000;
    // The six points run forward from the start of the hour to its fiftieth minute, so they share
    // one hourly bucket.
    for (int minute = 0; minute < 60; minute += 10) {
        record(fixture, "thermal.state", hourStart - minute * 60, minute == 20 ? 2 : 0);
    }
    // The samples have to be stored before this call, since it builds the buckets from what is
    // there.
    fixture.store->rollup(fixture.now);
    const auto answer = fixture.source()->temperatureHistory(48, {});
    EXPECT_EQ(member(answer, "thermal_state_minutes"),
              JSONValue::parse(R"({"nominal": 0, "fair": 0, "serious": 60, "critical": 0})"));
}

// Averages are taken before rounding: 40.4, 50 and 61.5 average 50.63, written as 51. Each app has
// two samples, c and 2c, so its average is 1.5c and its peak 2c; for Firefox, 80.25 gives 120.375,
// written as 120.4, and 160.5. Editor and Files have the lowest averages and miss the five places.
TEST(AppDataSourceThermalHistory, SummarisesTemperatureFanAndTheBusiestAppsOfThePeriod) {
    DataSourceFixture fixture;
    record(fixture, "thermal.state", 600, 0);
    record(fixture, "temp.cpu", 600, 40.4);
    record(fixture, "temp.cpu", 300, 50);
    record(fixture, "temp.cpu", 10, 61.5);
    record(fixture, "fan.rpm", 600, 2000, "0");
    record(fixture, "fan.rpm", 300, 3001, "0");
    // Only fan 0 counts: 2000 and 3001 average 2500.5, written as 2501. Including this sample
    // would pull the average down to 2000.
    record(fixture, "fan.rpm", 600, 1000, "1");
    const std::vector<std::pair<std::string, double>> apps = {
        {"Editor", 1},   {"Firefox", 80.25}, {"Slack", 20},  {"Terminal", 2},
        {"Music", 5.05}, {"Files", 0.5},     {"Mail", 10.5},
    };
    for (const auto& [name, cpu] : apps) {
        record(fixture, "app.cpu", 600, cpu, name);
        record(fixture, "app.cpu", 300, cpu * 2, name);
    }
    // Recorded before the window: not part of it.
    record(fixture, "app.cpu", 7200, 500, "Old");

    const auto answer = fixture.source()->temperatureHistory(1, {});
    EXPECT_EQ(member(answer, "cpu_temperature"),
              JSONValue::parse(R"({"min_c": 40, "avg_c": 51, "max_c": 62,
                                   "provenance": "publicAPI"})"));
    EXPECT_EQ(member(answer, "fan"), JSONValue::parse(R"({"avg_rpm": 2501, "max_rpm": 3001})"));
    const auto& correlated = member(answer, "correlated_processes");
    EXPECT_EQ(names(correlated),
              (std::vector<std::string>{"Firefox", "Slack", "Mail", "Music", "Terminal"}));
    EXPECT_EQ((*correlated.arrayValue())[0],
              JSONValue::parse(R"({"name": "Firefox", "avg_cpu_percent": 120.4,
                                   "peak_cpu_percent": 160.5})"));
    EXPECT_EQ(member(answer, "correlation_note"),
              JSONValue("apps with the highest average CPU in the same period; correlation, not "
                        "proven cause. Ambient temperature is not measurable."));
    EXPECT_EQ(member(answer, "gaps"), JSONValue::array({}));
    // The snapshot is read only for the reasons of what was not recorded.
    EXPECT_EQ(fixture.snapshotReads, 0);
}

// A status of ok carries no reason, so a general text is used; otherwise the reason in the
// snapshot's status is passed on. Temperature and fan each fetch the snapshot for themselves,
// hence two reads.
TEST(AppDataSourceThermalHistory, WhatWasNotRecordedIsExplainedFromTheLatestSnapshot) {
    const struct {
        MetricStatus temperature;
        MetricStatus fans;
        JSONValue cpu;
        JSONValue fan;
    } cases[] = {
        {MetricStatus::ok(), MetricStatus::ok(),
         AppDataSource::missing("no CPU temperature was recorded in this period"),
         AppDataSource::missing("no fan speed was recorded")},
        {MetricStatus::unsupported("no sensors here"), MetricStatus::unavailable("no fan access"),
         AppDataSource::missing("no sensors here"), AppDataSource::missing("no fan access")},
    };
    for (const auto& testCase : cases) {
        DataSourceFixture fixture;
        // The reading holds a current value of 50, which must not stand in for the missing
        // history. The status is overwritten afterwards because ok() sets it as well.
        fixture.snapshot.thermal.cpuTemperature = DataSourceFixture::ok(50);
        fixture.snapshot.thermal.cpuTemperature.status = testCase.temperature;
        fixture.snapshot.thermal.fanStatus = testCase.fans;
        record(fixture, "thermal.state", 60, 1);
        const auto answer = fixture.source()->temperatureHistory(1, {});
        EXPECT_EQ(member(answer, "cpu_temperature"), testCase.cpu);
        EXPECT_EQ(member(answer, "fan"), testCase.fan);
        EXPECT_EQ(member(answer, "correlated_processes"), JSONValue::array({}));
        EXPECT_EQ(fixture.snapshotReads, 2);
    }
}

TEST(AppDataSourceThermalHistory, ListsTheSixEarliestGapsOfTheWindow) {
    DataSourceFixture fixture;
    record(fixture, "thermal.state", 60, 0);
    // Gaps are stored latest first, so the expected order shows that the answer sorts them by
    // start. Seven lie in the window, and the limit of six drops gap 6, the latest.
    for (int index = 6; index >= 0; --index) {
        const Date start = fixture.now.addingSeconds(-3000 + index * 300);
        fixture.store->recordGap(start, start.addingSeconds(100), "gap " + std::to_string(index));
    }
    fixture.store->recordGap(fixture.now.addingSeconds(-9000), fixture.now.addingSeconds(-8000),
                             "before the window");
    const auto gaps = member(fixture.source()->temperatureHistory(1, {}), "gaps");
    // ASSERT stops the test here if the size is wrong, because the lines below index up to element
    // 5.
    ASSERT_EQ(gaps.arrayValue()->size(), 6u);
    EXPECT_EQ((*gaps.arrayValue())[0], JSONValue::parse(R"({"from": "2027-01-15T07:10:00Z",
                                                            "to": "2027-01-15T07:11:40Z",
                                                            "reason": "gap 0"})"));
    EXPECT_EQ(member((*gaps.arrayValue())[5], "reason"), JSONValue("gap 5"));
}

// Losing the gap table empties only the gaps; the state minutes are still counted, with 10 s for
// the single point, written as 0.2.
TEST(AppDataSourceThermalHistory, AFailingStoreCountsAsNothingRecorded) {
    DataSourceFixture fixture;
    record(fixture, "thermal.state", 60, 3);
    fixture.db->execute("DROP TABLE ts_gap");
    auto answer = fixture.source()->temperatureHistory(1, {});
    EXPECT_EQ(member(answer, "gaps"), JSONValue::array({}));
    EXPECT_EQ(member(answer, "thermal_state_minutes"),
              JSONValue::parse(R"({"nominal": 0, "fair": 0, "serious": 0, "critical": 0.2})"));

    // A source without a store gives the same answer as an empty one, so a null store is a valid
    // argument.
    AppDataSource withoutStore([] { return SystemSnapshot::empty(); }, nullptr, nullptr, nullptr);
    EXPECT_EQ(withoutStore.temperatureHistory(1, {}),
              JSONValue::object({
                  {"available", false},
                  {"hours", 1},
                  {"reason", "Kestrin has no recorded thermal history for this period (it "
                             "records only while running)"},
              }));
}

} // namespace
} // namespace orvane

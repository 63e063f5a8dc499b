/*
 * Runs the built tool's `history` command as a child process and checks its exit status and the
 * JSON document it prints. Where a test needs samples, it first writes them through
 * `TimeSeriesStore` into the SQLite file of a session's data folder, and the child then reads that
 * same file, so recording has to come before the run. The command's window counts back from the
 * present, so samples are placed relative to the clock and not at fixed dates.
 */
#include "KestrinSession.hpp"
#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneCore/Stores/TimeSeriesStore.hpp"

#include <gtest/gtest.h>
#include <numeric>

namespace orvane::testing {
namespace {

// Records `values` of `series` in the data folder of `session`, one second apart, the last a
// minute ago; windows up to fifty minutes read them as raw points.
void record(const KestrinSession& session, const std::string& series,
            const std::vector<double>& values) {
    // The store is local to this call, so it is gone before a test starts the tool on the same
    // file.
    TimeSeriesStore store(Database::open(session.dataFolder() + "/orvane.sqlite"));
    const Date last = Date::now().addingSeconds(-60);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Seconds before the newest sample: three values land 62, 61 and 60 seconds ago, oldest
        // first. The unsigned subtraction cannot wrap, because `i` stays below the size.
        const auto back = static_cast<double>(values.size() - 1 - i);
        store.record({TimeSeriesStore::Sample(series, values[i])}, last.addingSeconds(-back));
    }
}

// GoogleTest builds a new fixture object for each test, so no samples carry over from one test to
// the next.
class HistoryCommandTest : public ::testing::Test {
protected:
    void record(const std::string& series, const std::vector<double>& values) const {
        // The qualifier is needed: a plain `record` would find this member, which hides the free
        // function.
        testing::record(session, series, values);
    }

    KestrinSession session;
};

TEST_F(HistoryCommandTest, AMissingOrUnknownMetricListsTheMetricWords) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"history"}, {"history", "cpu-temperature"}}) {
        const auto result = session.run(arguments);
        // A usage error still prints its document on standard output, which is what `json()`
        // parses.
        EXPECT_EQ(result.status, 64);
        EXPECT_EQ(*result.json()["error"]->stringValue(), "usage: history <metric> [hours]");
        std::vector<std::string> words;
        for (const auto& word : *result.json()["metrics"]->arrayValue()) {
            words.push_back(*word.stringValue());
        }
        // Vectors compare in order, so a new metric word must also appear at its alphabetical
        // place.
        EXPECT_EQ(words, (std::vector<std::string>{"battery", "battery-temp", "cpu", "cpu-temp",
                                                   "disk-free", "gpu", "gpu-temp", "load", "memory",
                                                   "net-down", "net-up", "power", "ssd-temp",
                                                   "swap", "thermal-state"}));
    }
}

TEST_F(HistoryCommandTest, HoursAreDefaultedAndClampedWhenNothingWasRecorded) {
    // Numbers outside 0.25 to 2160 hours (15 minutes to 90 days) move to the nearer bound, while
    // text that gives no usable number falls back to 6. "nan" has its own row because common
    // parsers accept it as a number and comparisons with it are false, so a range check alone can
    // let it through.
    const struct {
        std::vector<std::string> arguments;
        double hours;
    } cases[] = {
        {{"history", "cpu"}, 6},
        {{"history", "cpu", "0"}, 0.25},
        {{"history", "cpu", "10000"}, 2160},
        {{"history", "cpu", "abc"}, 6},
        {{"history", "cpu", "nan"}, 6},
        {{"history", "cpu", "1.5"}, 1.5},
    };
    for (const auto& c : cases) {
        const auto result = session.run(c.arguments);
        // An empty period is an answer and not a failure, hence status 0.
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(*result.json()["hours"]->numberValue(), c.hours) << c.arguments.back();
        EXPECT_EQ(*result.json()["available"]->boolValue(), false);
        EXPECT_EQ(*result.json()["metric"]->stringValue(), "cpu");
        EXPECT_EQ(*result.json()["reason"]->stringValue(),
                  "nothing recorded for this period (Kestrin records only while its app runs, "
                  "and a sensor may not exist on this computer)");
    }
}

TEST_F(HistoryCommandTest, ASinglePointIsSteadyWithoutSlope) {
    // 42.04 shows the rounding to one decimal. With one sample the start and end averages are the
    // same point, and no time passes between them, so the slope must come out as 0 and not as a
    // division by zero.
    record("temp.cpu", {42.04});
    const auto result = session.run({"history", "cpu-temp", "0.5"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto& document = result.json();
    EXPECT_EQ(*document["unit"]->stringValue(), "\u00b0C");
    EXPECT_EQ(*document["samples"]->numberValue(), 1);
    EXPECT_EQ(*document["latest"]->numberValue(), 42.0);
    const auto& trend = *document["trend"];
    EXPECT_EQ(*trend["direction"]->stringValue(), "steady");
    EXPECT_EQ(*trend["start_average"]->numberValue(), 42.0);
    EXPECT_EQ(*trend["end_average"]->numberValue(), 42.0);
    EXPECT_EQ(*trend["per_hour"]->numberValue(), 0);
    EXPECT_EQ(document["gaps"]->arrayValue()->size(), 0u);
}

TEST_F(HistoryCommandTest, TheTrendComparesTheFirstAndLastFifthAgainstTheLevel) {
    // Rows two and three lie on either side of five percent of the mean: 82 - 78 = 4 is 5% of 80,
    // while 81.9 - 78 = 3.9 is just under 5% of 79.975. In row one the rise of 0.04 is small
    // beside a mean of 4.76, though it is 8% of the first value. In the last row the ends average
    // 20 and 5.
    const struct {
        std::string metric;
        std::string series;
        std::vector<double> values;
        std::string direction;
    } cases[] = {
        // Four points compare the first and last value alone.
        {"cpu-temp", "temp.cpu", {0.5, 9, 9, 0.54}, "steady"},
        {"cpu-temp", "temp.cpu", {78, 80, 80, 82}, "rising"},
        {"cpu-temp", "temp.cpu", {78, 80, 80, 81.9}, "steady"},
        // Ten points compare the means of two.
        {"gpu", "gpu.util", {10, 30, 50, 50, 50, 50, 50, 50, 6, 4}, "falling"},
    };
    for (const auto& c : cases) {
        // Three rows write the same series at nearly the same times, so in a shared session the
        // earlier values would fall into the later windows.
        KestrinSession fresh;
        testing::record(fresh, c.series, c.values);
        const auto result = fresh.run({"history", c.metric, "0.5"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(*(*result.json()["trend"])["direction"]->stringValue(), c.direction)
            << c.values.back();
    }
}

TEST_F(HistoryCommandTest, ScalesBinaryAndDecimalGigabytes) {
    // Memory is divided by 2^30 and disk space by 10^9. The divisors must not be swapped: 7e9
    // bytes would then read as about 6.5 and not 7.0.
    record("mem.used", {2.0 * 1'073'741'824, 3.0 * 1'073'741'824});
    record("disk.available", {5e9, 7e9});
    const auto memory = session.run({"history", "memory", "0.5"});
    ASSERT_EQ(memory.status, 0) << memory.err;
    EXPECT_EQ(*memory.json()["min"]->numberValue(), 2.0);
    EXPECT_EQ(*memory.json()["max"]->numberValue(), 3.0);
    EXPECT_EQ(*memory.json()["average"]->numberValue(), 2.5);
    EXPECT_EQ(*memory.json()["unit"]->stringValue(), "GB");
    const auto disk = session.run({"history", "disk-free", "0.5"});
    ASSERT_EQ(disk.status, 0) << disk.err;
    EXPECT_EQ(*disk.json()["latest"]->numberValue(), 7.0);
    // The slope follows the time between the samples, not the length of the window: 2 GB in one
    // second is 7200 GB per hour.
    EXPECT_EQ(*(*disk.json()["trend"])["per_hour"]->numberValue(), 2.0 * 3600);
}

TEST_F(HistoryCommandTest, ThinsLongSeriesToAboutAHundredAndTwentyPoints) {
    const struct {
        std::size_t recorded;
        std::size_t printed;
    } cases[] = {{119, 119}, {120, 120}, {240, 120}};
    for (const auto& c : cases) {
        KestrinSession fresh;
        std::vector<double> values(c.recorded);
        // Each value equals its position, so a printed value tells which sample was kept.
        std::iota(values.begin(), values.end(), 0.0);
        testing::record(fresh, "cpu.total", values);
        const auto result = fresh.run({"history", "cpu", "0.5"});
        ASSERT_EQ(result.status, 0) << result.err;
        // `samples` counts what was recorded, even when fewer points are printed.
        EXPECT_EQ(*result.json()["samples"]->numberValue(), static_cast<double>(c.recorded));
        const auto& points = *result.json()["points"]->arrayValue();
        ASSERT_EQ(points.size(), c.printed);
        // With 240 samples the step is 240 / 120 = 2, so the second point is sample 2 itself; an
        // average of samples 2 and 3 would give 2.5. The shorter series keep a step of 1.
        EXPECT_EQ(*points[1]["v"]->numberValue(), static_cast<double>(c.recorded / c.printed));
        EXPECT_TRUE(points[0]["t"]->stringValue()->ends_with("Z"));
    }
}

TEST_F(HistoryCommandTest, ListsRecordingGapsInTheWindow) {
    record("load.1m", {1.25, 1.5});
    {
        TimeSeriesStore store(Database::open(session.dataFolder() + "/orvane.sqlite"));
        // The gap runs from 20 to 15 minutes ago, inside the half-hour window and well before the
        // two samples.
        store.recordGap(Date::now().addingSeconds(-1200), Date::now().addingSeconds(-900),
                        "app not running");
    }
    const auto result = session.run({"history", "load", "0.5"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto& gaps = *result.json()["gaps"]->arrayValue();
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(*gaps[0]["reason"]->stringValue(), "app not running");
    EXPECT_TRUE(gaps[0]["from"]->stringValue()->ends_with("Z"));
    // 1.25 is exact in binary, so this is a true tie; rounding half to even would give 1.2.
    EXPECT_EQ(*result.json()["min"]->numberValue(), 1.3); // 1.25 rounds half away from zero
}

} // namespace
} // namespace orvane::testing

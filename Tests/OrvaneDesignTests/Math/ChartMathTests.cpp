/*
 * Checks the arithmetic behind the charts: where a line is cut, which ranges the axes span, which
 * sample a pointer reads and where ticks fall. Most tests are tables of named cases built from
 * bare sample times by two helpers. The functions build on one another: the gap inferred from a
 * series is the default threshold for cutting its runs, and also the default hover tolerance.
 * Empty, single, equal, negative and non-finite inputs are covered throughout.
 */
#include "OrvaneApp/Design/Math/AxisTicks.hpp"
#include "OrvaneApp/Design/Math/ChartDomains.hpp"
#include "OrvaneApp/Design/Math/ChartGaps.hpp"
#include "OrvaneApp/Design/Math/NearestSample.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace orvane::design {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Builds a sample without band bounds. The value defaults to 1 for tests in which only the time
// matters.
SamplePoint at(double time, double value = 1) {
    return SamplePoint(Date(time), value, std::nullopt, std::nullopt, 1);
}

std::vector<SamplePoint> atTimes(std::initializer_list<double> times) {
    std::vector<SamplePoint> points;
    for (const double time : times) {
        points.push_back(at(time));
    }
    return points;
}

// Needs at least two gaps, otherwise the result is infinite and nothing is ever cut. Steps of 1
// give 3.5, which the floor lifts to 5. Gaps 10, 20 and 30 have the median 20 and give 70. One gap
// of 170 among three of 10 leaves the median at 10, hence 35.
TEST(ChartGaps, InferredGapIsThreeAndAHalfMediansWithAFloor) {
    struct Case {
        const char* name;
        std::vector<SamplePoint> points;
        double expected;
    };
    const Case cases[] = {
        {"empty", {}, infinity},
        {"one point", atTimes({0}), infinity},
        {"two points", atTimes({0, 100}), infinity},
        {"every second", atTimes({0, 1, 2, 3, 4}), 5},
        {"upper middle of an even count", atTimes({0, 10, 20, 30, 200}), 35},
        {"odd count", atTimes({0, 10, 30, 60}), 70},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(inferredGap(testCase.points), testCase.expected) << testCase.name;
    }
}

// An expected run reads as series index, run number within that series, index of its first sample
// and number of samples: {0, 1, 4, 1} is the second run of the first series, holding only sample
// 4.
struct RunsCase {
    const char* name;
    std::vector<SamplePoint> points;
    std::optional<double> maxGap;
    std::vector<SeriesRun> expected;
};

// The comparison is strict. With steps of one second the threshold is 5, so a pause of 5 (3 to 8)
// stays joined and one of 6 (3 to 9) is cut. A given maximum of 9 replaces the inferred one and
// cuts every step of 10.
TEST(ChartGaps, RunsAreCutOnlyByGapsLargerThanTheThreshold) {
    std::vector<SamplePoint> withNaN = atTimes({0, 1, 2, 3, 4});
    // The sample at index 2 belongs to no run: the first run ends at index 1 and the next starts
    // at 3, although the times are evenly spaced.
    withNaN[2].value = nan;
    const RunsCase cases[] = {
        {"no points", {}, std::nullopt, {}},
        {"one point", atTimes({5}), std::nullopt, {{0, 0, 0, 1}}},
        {"two points never split", atTimes({0, 1000}), std::nullopt, {{0, 0, 0, 2}}},
        {"pause of exactly the gap", atTimes({0, 1, 2, 3, 8}), std::nullopt, {{0, 0, 0, 5}}},
        {"pause of six seconds",
         atTimes({0, 1, 2, 3, 9}),
         std::nullopt,
         {{0, 0, 0, 4}, {0, 1, 4, 1}}},
        {"a late sample",
         atTimes({0, 10, 20, 30, 200}),
         std::nullopt,
         {{0, 0, 0, 4}, {0, 1, 4, 1}}},
        {"max gap given",
         atTimes({0, 10, 20, 30}),
         9.0,
         {{0, 0, 0, 1}, {0, 1, 1, 1}, {0, 2, 2, 1}, {0, 3, 3, 1}}},
        {"a value that is not a number cuts the run",
         withNaN,
         std::nullopt,
         {{0, 0, 0, 2}, {0, 1, 3, 2}}},
    };
    for (const RunsCase& testCase : cases) {
        const SeriesPoints series[] = {testCase.points};
        EXPECT_EQ(seriesRuns(series, testCase.maxGap), testCase.expected) << testCase.name;
    }
}

TEST(ChartGaps, RunsOfSeveralSeriesFollowTheSeriesOrder) {
    const auto first = atTimes({0, 1, 2});
    const std::vector<SamplePoint> empty;
    const auto third = atTimes({0, 100});
    const SeriesPoints series[] = {first, empty, third};
    // The empty series yields no run but still takes up its index, so the third series is reported
    // as 2. Run numbers start again at 0 for each series.
    const std::vector<SeriesRun> expected{{0, 0, 0, 3}, {2, 0, 0, 2}};
    EXPECT_EQ(seriesRuns(series, std::nullopt), expected);
}

TEST(ChartDomains, AutoDomainIncludesZeroWithHeadroom) {
    struct Case {
        const char* name;
        std::vector<double> values;
        bool band;
        ClosedRange expected;
    };
    // The lower end is the smaller of zero and the least value, and the upper end is the greatest
    // value plus 8% of the span: 80 gives 86.4, and -10 to -5 gives -5 + 0.4 = -4.6. A span of
    // zero becomes 1, so -3 alone gives -3 to -2.
    const Case cases[] = {
        {"no values", {}, false, {0, 1.08}},
        {"all zero", {0, 0, 0}, false, {0, 1}},
        {"one value", {50}, false, {0, 54}},
        {"all equal", {50, 50}, false, {0, 54}},
        {"twenty to eighty", {20, 80, 40}, false, {0, 86.4}},
        {"not a number skipped", {nan, 50, infinity}, false, {0, 54}},
        {"all negative and equal", {-3, -3}, false, {-3, -2}},
        {"all negative stays valid", {-10, -5}, false, {-10, -4.6}},
    };
    for (const Case& testCase : cases) {
        std::vector<SamplePoint> points;
        for (const double value : testCase.values) {
            points.push_back(at(points.size(), value));
        }
        const SeriesPoints series[] = {points};
        const ClosedRange domain = autoDomain(series, testCase.band);
        EXPECT_NEAR(domain.lower, testCase.expected.lower, 1e-9) << testCase.name;
        EXPECT_NEAR(domain.upper, testCase.expected.upper, 1e-9) << testCase.name;
        // The range must never be empty or reversed, even for equal or negative values.
        EXPECT_LT(domain.lower, domain.upper) << testCase.name;
    }
}

TEST(ChartDomains, TheBandWidensTheAutoDomainEvenWithTwoSeries) {
    // The sample's value is 50 but its band reaches 100. With the band counted the top is 100 *
    // 1.08 = 108, without it 50 * 1.08 = 54; the second series has no band and must not switch the
    // first one's off.
    const std::vector<SamplePoint> first{SamplePoint(Date(0), 50, 10, 100, 4)};
    const std::vector<SamplePoint> second{at(1, 20)};
    const SeriesPoints series[] = {first, second};
    EXPECT_NEAR(autoDomain(series, true).upper, 108, 1e-9);
    EXPECT_NEAR(autoDomain(series, false).upper, 54, 1e-9);
}

TEST(ChartDomains, DataTimeDomainSpansTheSamples) {
    const std::vector<SamplePoint> none;
    const auto single = atTimes({1000});
    const auto spread = atTimes({1000, 1500});
    const SeriesPoints noSeries[] = {none};
    const SeriesPoints singleSeries[] = {single};
    const SeriesPoints spreadSeries[] = {single, spread};
    // The given date matters only without samples, where the domain is the 60 seconds before it. A
    // single sample gets 30 seconds on either side, and several samples give the earliest and
    // latest time over all series.
    EXPECT_EQ(dataXDomain(noSeries, Date(5000)), (ClosedRange{4940, 5000}));
    EXPECT_EQ(dataXDomain(singleSeries, Date(5000)), (ClosedRange{970, 1030}));
    EXPECT_EQ(dataXDomain(spreadSeries, Date(5000)), (ClosedRange{1000, 1500}));
}

TEST(NearestSample, ReadsTheCloserNeighbourWithinTheTolerance) {
    const auto points = atTimes({0, 10, 20, 30});
    struct Case {
        const char* name;
        double time;
        double tolerance;
        std::optional<std::size_t> expected;
    };
    // A tie goes to the earlier sample, and the tolerance itself still counts: 40 is exactly 10
    // from the sample at 30 and is found, while 45 is 15 away and is not.
    const Case cases[] = {
        {"on a sample", 10, 35, 1},           {"midway selects the earlier", 15, 35, 1},
        {"just after midway", 15.5, 35, 2},   {"before the first", -3, 35, 0},
        {"after the last", 31, 35, 3},        {"beyond the tolerance", 45, 10, std::nullopt},
        {"exactly the tolerance", 40, 10, 3}, {"not a number", nan, 35, std::nullopt},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(nearestSample(points, testCase.time, testCase.tolerance), testCase.expected)
            << testCase.name;
    }
    EXPECT_EQ(nearestSample({}, 0, 100), std::nullopt);
}

TEST(NearestSample, ToleranceFallsBackToTwoPercentOfTheAxis) {
    const auto one = atTimes({1000});
    const auto many = atTimes({0, 1, 2, 3});
    // A given gap wins, then the inferred one, which for steps of one second is the floor of 5.
    // One sample has no finite gap, so 2% of the 60-second axis is used: 1.2.
    EXPECT_DOUBLE_EQ(hoverTolerance(one, std::nullopt, {970, 1030}), 1.2);
    EXPECT_DOUBLE_EQ(hoverTolerance(one, 7.0, {970, 1030}), 7);
    EXPECT_DOUBLE_EQ(hoverTolerance(many, std::nullopt, {0, 3}), 5);
    // A single sample is found within 1.2 s of it and not beyond.
    EXPECT_EQ(nearestSample(one, 1001.1, 1.2), std::optional<std::size_t>(0));
    EXPECT_EQ(nearestSample(one, 1001.3, 1.2), std::nullopt);
}

TEST(AxisTicks, ValueTicksAreRoundAndInside) {
    // The count is a target rather than a limit: asking for 4 gives five ticks in steps of 20. The
    // next, 100, would lie beyond 86.4.
    EXPECT_EQ(valueTicks({0, 86.4}, 4), (std::vector<double>{0, 20, 40, 60, 80}));
    const auto unit = valueTicks({0, 1}, 4);
    const double expectedUnit[] = {0, 0.2, 0.4, 0.6, 0.8, 1};
    // Stops the test on a wrong count, since the loop below indexes both lists by the same
    // position.
    ASSERT_EQ(unit.size(), std::size(expectedUnit));
    for (std::size_t index = 0; index < unit.size(); ++index) {
        EXPECT_NEAR(unit[index], expectedUnit[index], 1e-12);
    }
    // A range without width or with an end that is not finite has no usable step and must give no
    // ticks.
    EXPECT_TRUE(valueTicks({0, 0}, 4).empty());
    EXPECT_TRUE(valueTicks({0, nan}, 4).empty());
    const TimeTicks hour = timeTicks({0, 3600}, 5);
    // 3600 / 900 is 4 steps, which makes five ticks because both ends of the range are included.
    EXPECT_EQ(hour.step, 900);
    EXPECT_EQ(hour.times.size(), 5u);
    EXPECT_TRUE(timeTicks({0, infinity}, 5).times.empty());
}

} // namespace
} // namespace orvane::design

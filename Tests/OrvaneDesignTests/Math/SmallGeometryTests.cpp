/*
 * Checks small calculations that turn numbers into drawing sizes and texts: percent texts, bar
 * widths, sparkline points and the fixed list of history ranges. Much of it feeds in values that
 * real data can bring by accident, such as NaN, infinities, negatives and empty lists, and pins
 * the finite result or the placeholder text that must come out.
 */
#include "OrvaneApp/Design/Math/BarGeometry.hpp"
#include "OrvaneApp/Design/Math/HistoryRange.hpp"
#include "OrvaneApp/Design/Math/Saturating.hpp"
#include "OrvaneApp/Design/Math/SparklineGeometry.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace orvane::design {
namespace {

// NaN compares false with every number, so a clamp written with plain comparisons can let it
// through. That is why it gets its own cases below.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(Saturating, PercentTextTruncatesAndNeverCastsNonFiniteValues) {
    const struct {
        double fraction;
        const char* expected;
    } cases[] = {
        {0.426, "42 percent"}, {0.999, "99 percent"}, {1, "100 percent"}, {0, "0 percent"},
        {-0.2, "-20 percent"}, {2.5, "250 percent"},  {nan, "—"},         {infinity, "—"},
        {-infinity, "—"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(percentValueText(testCase.fraction), testCase.expected) << testCase.fraction;
    }
    // Converting a double that does not fit into an integer type is undefined in C++, so values
    // out of range must stop at the limits of the 64-bit type. Fractions are cut towards zero,
    // hence -2 and not -3.
    EXPECT_EQ(truncatedWhole(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(truncatedWhole(-1e300), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(truncatedWhole(-2.7), -2);
}

TEST(BarGeometry, ProgressFillClampsAndKeepsADot) {
    const struct {
        double fraction;
        double fill;
    } cases[] = {{0, 10},   {1, 200},        {1.7, 200},      {-0.5, 10},
                 {nan, 10}, {infinity, 200}, {-infinity, 10}, {0.5, 100}};
    // With a track of 200 and a minimum of 10, a fraction of 0.5 gives 100, and anything that
    // would fall below 10, NaN included, gives 10.
    for (const auto& testCase : cases) {
        EXPECT_DOUBLE_EQ(BarGeometry::progressFillWidth(testCase.fraction, 200, 10), testCase.fill)
            << testCase.fraction;
    }
    // The sheen starts just outside the fill's leading edge and the sweep rests in the middle
    // with reduced motion.
    EXPECT_DOUBLE_EQ(BarGeometry::sheenOffset(100, 0), -40);
    // A sweep 28 wide is centred in 100 at (100 - 28) / 2 = 36, whatever the phase. With motion it
    // starts at -28, wholly outside the bar.
    EXPECT_DOUBLE_EQ(BarGeometry::sweepOffset(100, 0.3, true), 36);
    EXPECT_DOUBLE_EQ(BarGeometry::sweepOffset(100, 0, false), -28);
}

TEST(BarGeometry, MeterSegmentsAndRankedBars) {
    EXPECT_EQ(BarGeometry::meterFraction(-0.2), 0);
    EXPECT_EQ(BarGeometry::meterFraction(1.5), 1);
    EXPECT_EQ(BarGeometry::meterFraction(0.5), 0.5);
    // NaN gives a full meter, unlike the progress bar above, where it gives the smallest fill.
    EXPECT_EQ(BarGeometry::meterFraction(nan), 1);
    EXPECT_EQ(percentValueText(BarGeometry::meterFraction(nan)), "100 percent");

    const double oneAndThree[] = {1, 3};
    // Each segment gets its share of the whole width less 2: 202 * 1/4 - 2 = 48.5 and 202 * 3/4 -
    // 2 = 149.5. Negative and NaN weights count as zero, and a zero share stays at 0 instead of
    // going to -2.
    EXPECT_EQ(BarGeometry::segmentWidths(oneAndThree, 202), (std::vector<double>{48.5, 149.5}));
    const double zeros[] = {0, 0};
    EXPECT_EQ(BarGeometry::segmentWidths(zeros, 202), (std::vector<double>{0, 0}));
    const double odd[] = {-4, nan, 2};
    EXPECT_EQ(BarGeometry::segmentWidths(odd, 102), (std::vector<double>{0, 0, 100}));

    const double values[] = {10, 5, 0, -3};
    // Without a given maximum the largest value sets the scale, so 5 of 10 fills half of 300. Zero
    // and negative values keep a sliver of 2, and an empty list yields a scale of 1, which can be
    // divided by.
    const double scale = BarGeometry::rankedScale(values, std::nullopt);
    EXPECT_EQ(scale, 10);
    EXPECT_EQ(BarGeometry::rankedWidth(10, scale, 300), 300);
    EXPECT_EQ(BarGeometry::rankedWidth(5, scale, 300), 150);
    EXPECT_EQ(BarGeometry::rankedWidth(0, scale, 300), 2);
    EXPECT_EQ(BarGeometry::rankedWidth(-3, scale, 300), 2);
    EXPECT_EQ(BarGeometry::rankedWidth(50, BarGeometry::rankedScale(values, 20.0), 300), 300);
    EXPECT_EQ(BarGeometry::rankedScale({}, std::nullopt), 1);
}

TEST(SparklineGeometry, MapsValuesOntoTheRectangle) {
    const QSizeF size(100, 20);
    // The same values set the range and give the points. The y axis points down, so the top of the
    // range is y = 0 and the bottom is y = 20.
    const auto pointsOf = [&](std::vector<double> values,
                              std::optional<std::pair<double, double>> domain = std::nullopt) {
        return SparklineGeometry::forValues(values, domain).points(values, size);
    };
    EXPECT_TRUE(pointsOf({}).empty());
    EXPECT_TRUE(pointsOf({4}).empty());
    EXPECT_EQ(pointsOf({0, 0}), (std::vector<QPointF>{{0, 20}, {100, 20}}));
    EXPECT_EQ(pointsOf({5, 5}), (std::vector<QPointF>{{0, 0}, {100, 0}}));
    EXPECT_EQ(pointsOf({-2, 2}), (std::vector<QPointF>{{0, 20}, {100, 0}}));
    // Values outside a given domain are held at its edges: 150 lands on the top and -5 on the
    // bottom.
    EXPECT_EQ(pointsOf({150, -5}, std::pair(0.0, 100.0)),
              (std::vector<QPointF>{{0, 0}, {100, 20}}));
    // All equal and negative: the range is empty, so the line runs along the middle.
    EXPECT_EQ(pointsOf({-3, -3}), (std::vector<QPointF>{{0, 10}, {100, 10}}));
    // NaN is dropped before x is spread out, so the two values left lie at 0 and 100, with no hole
    // in the middle.
    EXPECT_EQ(pointsOf({1, nan, 1}), (std::vector<QPointF>{{0, 0}, {100, 0}}));
}

TEST(HistoryRange, RawValuesLabelsAndSeconds) {
    const struct {
        HistoryRange range;
        const char* raw;
        const char* label;
        double seconds;
    } cases[] = {
        {HistoryRange::hour, "1 h", "Hour", 3600},
        {HistoryRange::day, "24 h", "Day", 86400},
        {HistoryRange::week, "7 d", "Week", 604800},
        {HistoryRange::month, "30 d", "Month", 2592000},
        {HistoryRange::year, "1 y", "Year", 31536000},
    };
    // The loop indexes both lists by the size of the table, so a shorter list of ranges must stop
    // the test here. A new range needs a row in the table, in the same position.
    ASSERT_EQ(allHistoryRanges.size(), std::size(cases));
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const auto& testCase = cases[index];
        EXPECT_EQ(allHistoryRanges[index], testCase.range);
        EXPECT_EQ(rawValue(testCase.range), testCase.raw);
        EXPECT_EQ(label(testCase.range), testCase.label);
        EXPECT_EQ(seconds(testCase.range), testCase.seconds);
        EXPECT_EQ(historyRange(testCase.raw), testCase.range);
    }
    // The lookup takes the exact raw text only: a missing space, another case or a leading space
    // gives no range.
    for (const char* unknown : {"30d", "1 H", "", " 1 h"}) {
        EXPECT_EQ(historyRange(unknown), std::nullopt) << unknown;
    }
}

} // namespace
} // namespace orvane::design

/*
 * Drives the chart as a user would: it builds series from small hand-made samples, shows the
 * widget, moves the mouse to a chosen time and reads back the tooltip, legend values and markers.
 * Tests that need a plot area show the chart first, because pointer positions are worked out from
 * the plot rectangle and time axis the chart reports. Others ask an unshown chart about its runs
 * and axes. Sample times are offsets in seconds from one fixed start, which keeps the expected
 * dates constant.
 */
#include "OrvaneApp/Design/TimeSeriesChart.hpp"

#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace orvane::design {
namespace {

constexpr double start = 1'700'000'000;

// A point that sums up `count` raw samples, with their minimum and maximum.
SamplePoint sample(double offset, double value, double min, double max, std::int64_t count) {
    return SamplePoint(Date(start + offset), value, min, max, count);
}

// A single reading: a count of 1 and no minimum or maximum.
SamplePoint raw(double offset, double value) {
    return SamplePoint(Date(start + offset), value, std::nullopt, std::nullopt, 1);
}

// A chart shown at a fixed size, so that its plot has a place on screen.
std::unique_ptr<TimeSeriesChart> shownChart(std::vector<ChartSeries> series,
                                            TimeSeriesChart::Options options) {
    auto chart = std::make_unique<TimeSeriesChart>(std::move(series), std::move(options));
    chart->resize(400, chart->heightForWidth(400));
    chart->show();
    // The ASSERT macros return without a value, so a helper that returns the chart has to use
    // EXPECT.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(chart.get()));
    return chart;
}

// The widget position of a time inside the plot, half way down.
QPoint pointAt(const TimeSeriesChart& chart, double offset) {
    const QRectF plot = chart.plotRect();
    const ClosedRange axis = chart.timeDomain();
    // Linear mapping from time to x. On an axis from start - 30 to start + 30, offset 0 gives
    // 30/60, the middle of the plot. Rounding to a whole pixel then shifts the time slightly.
    const double x = plot.left() + (start + offset - axis.lower) / axis.length() * plot.width();
    return QPointF(x, plot.center().y()).toPoint();
}

TEST(TimeSeriesChart, EmptySeriesShowTheNoticeAndNoPlot) {
    TimeSeriesChart::Options options;
    options.height = 200;
    // Two ways to be empty: no series at all, and a series without points. Both must give the same
    // notice.
    for (auto series : {std::vector<ChartSeries>{},
                        std::vector<ChartSeries>{{QStringLiteral("CPU"), {}, Theme::series[0]}}}) {
        auto chart = shownChart(std::move(series), options);
        EXPECT_TRUE(chart->isEmpty());
        ASSERT_NE(chart->emptyNotice(), nullptr);
        EXPECT_TRUE(chart->emptyNotice()->isVisible());
        EXPECT_GE(chart->emptyNotice()->minimumHeight(), 120);
        EXPECT_TRUE(chart->plotRect().isEmpty());
    }
}

TEST(TimeSeriesChart, RunsAreNamedAfterTheirSeriesAndNeverJoinAcrossGaps) {
    TimeSeriesChart chart({{QStringLiteral("Charge"),
                            {raw(0, 1), raw(10, 2), raw(20, 3), raw(30, 4), raw(200, 5)},
                            Theme::series[0]}},
                          {});
    // The step from 30 to 200 is far longer than the 10 seconds between the other points, so the
    // last point forms a run of its own. Runs are numbered from zero, hence the suffix #1 for the
    // second.
    ASSERT_EQ(chart.runs().size(), 2u);
    EXPECT_EQ(chart.runs()[1].count, 1u);
    EXPECT_EQ(TimeSeriesChart::runId(QStringLiteral("Charge"), chart.runs()[1].index),
              QStringLiteral("Charge#1"));
    EXPECT_EQ(chart.accessibleName(), QStringLiteral("Charge over time"));
    // One point: the time axis runs 30 seconds either side.
    TimeSeriesChart single({{QStringLiteral("Charge"), {raw(0, 50)}, Theme::series[0]}}, {});
    EXPECT_EQ(single.timeDomain(), (ClosedRange{start - 30, start + 30}));
    // The value axis starts at 0 and leaves room above the highest value, here 4 above 50.
    EXPECT_EQ(single.valueDomain(), (ClosedRange{0, 54}));
}

// Charts stacked on one time axis: the narrower labels take the wider gutter, so both plots
// start at the same x.
TEST(TimeSeriesChart, AlignedChartsShareOneValueGutter) {
    TimeSeriesChart::Options watts;
    watts.unit = QStringLiteral(" W");
    TimeSeriesChart::Options heat;
    heat.yDomain = ClosedRange{0, 3};
    auto power = shownChart(
        {{QStringLiteral("System"), {raw(0, 1200), raw(30, 1800)}, Theme::series[0]}}, watts);
    auto level =
        shownChart({{QStringLiteral("Heat"), {raw(0, 1), raw(30, 2)}, Theme::series[1]}}, heat);
    // With equal gutters to begin with, the comparison after alignment would prove nothing.
    ASSERT_NE(power->plotRect().left(), level->plotRect().left()) << "the fixture's gutters differ";
    // Read before alignPlots, which changes the label width of the narrower chart.
    const double wider = std::max(power->valueLabelWidth(), level->valueLabelWidth());
    TimeSeriesChart::alignPlots({power.get(), level.get()});
    EXPECT_EQ(power->plotRect().left(), level->plotRect().left());
    EXPECT_EQ(power->valueLabelWidth(), wider);
}

TEST(TimeSeriesChart, HoverOverOneSeriesShowsRuleTooltipAndMarker) {
    TimeSeriesChart::Options options;
    options.unit = QStringLiteral("%");
    options.showBand = true;
    auto chart = shownChart({{QStringLiteral("CPU"),
                              {sample(0, 10, 5, 20, 6), sample(60, 40, 30, 55, 6),
                               sample(120, 30, 28, 31, 1), sample(180, 20, 10, 30, 6)},
                              Theme::series[0]}},
                            options);
    EXPECT_FALSE(chart->hoverTime());

    QTest::mouseMove(chart.get(), pointAt(*chart, 61));
    ASSERT_TRUE(chart->hoverTime());
    // The tolerance of one second absorbs the rounding to a whole pixel in pointAt.
    EXPECT_NEAR(*chart->hoverTime(), start + 61, 1.0);
    const QStringList lines = chart->tooltipLines();
    // The date comes first, then the value and the range of the nearest point, the one at 60.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1], QStringLiteral("40%"));
    EXPECT_EQ(lines[2], QStringLiteral("min 30%  max 55%"));
    EXPECT_EQ(chart->hoverMarkers().size(), 1u);
    // A single series shows no legend.
    EXPECT_EQ(chart->legendValueText(0), QStringLiteral("40%"));

    // A point that stands for one raw sample has no minimum and maximum line.
    QTest::mouseMove(chart.get(), pointAt(*chart, 119));
    // The point at 120 does carry a minimum of 28 and a maximum of 31; its count of 1 is what
    // drops the line.
    EXPECT_EQ(chart->tooltipLines().size(), 2);

    // At either end of the plot the tooltip stays inside it.
    for (const double offset : {0.0, 180.0}) {
        QTest::mouseMove(chart.get(), pointAt(*chart, offset));
        const QRectF tooltip = chart->tooltipRect();
        ASSERT_FALSE(tooltip.isEmpty());
        EXPECT_GE(tooltip.left(), chart->plotRect().left());
        EXPECT_LE(tooltip.right(), chart->plotRect().right() + 0.5);
    }

    // Sending the event directly clears the hover without depending on where the real pointer
    // goes.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(chart.get(), &leave);
    EXPECT_FALSE(chart->hoverTime());
    EXPECT_TRUE(chart->tooltipLines().isEmpty());
    EXPECT_TRUE(chart->hoverMarkers().empty());
}

TEST(TimeSeriesChart, HoverOverAGapShowsTheDateButNoValue) {
    TimeSeriesChart::Options options;
    options.maxGap = 15;
    auto chart = shownChart({{QStringLiteral("Power"),
                              {raw(0, 5), raw(10, 6), raw(20, 7), raw(300, 8), raw(310, 9)},
                              Theme::series[1]}},
                            options);
    // The nearest points, at 20 and 300, are 130 and 150 seconds away, well past the maxGap of 15.
    // The hover time stays set, but only the date line remains.
    QTest::mouseMove(chart.get(), pointAt(*chart, 150));
    ASSERT_TRUE(chart->hoverTime());
    EXPECT_EQ(chart->tooltipLines().size(), 1);
    EXPECT_TRUE(chart->hoverMarkers().empty());
}

TEST(TimeSeriesChart, SeveralSeriesShowTheirValuesInTheLegend) {
    TimeSeriesChart::Options options;
    options.unit = QStringLiteral(" W");
    options.maxGap = 30;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto chart =
        shownChart({{QStringLiteral("System"), {raw(0, 12), raw(60, 14)}, Theme::series[0]},
                    {QStringLiteral("GPU"), {raw(0, 3), raw(60, nan)}, Theme::series[1]},
                    {QStringLiteral("Fans"), {raw(200, 1)}, Theme::series[2]}},
                   options);
    EXPECT_EQ(chart->accessibleName(), QStringLiteral("System, GPU, Fans over time"));
    // Without a hover there is no value to show beside the name.
    EXPECT_TRUE(chart->legendValueText(0).isEmpty());

    QTest::mouseMove(chart.get(), pointAt(*chart, 58));
    EXPECT_EQ(chart->legendValueText(0), QStringLiteral("14 W"));
    // A value that is not a number reads as a dash and draws no marker.
    EXPECT_EQ(chart->legendValueText(1), QStringLiteral("— W"));
    // The only Fans point is at 200, 142 seconds from the pointer and beyond the maxGap of 30, so
    // its value is left blank. That differs from the dash, which marks a point that is there but
    // has no number.
    EXPECT_TRUE(chart->legendValueText(2).isEmpty());
    // With several series the values go to the legend, and the tooltip keeps just the date.
    EXPECT_EQ(chart->tooltipLines().size(), 1);
    EXPECT_EQ(chart->hoverMarkers().size(), 1u);
}

TEST(TimeSeriesChart, DefaultFormatAndTooltipDate) {
    EXPECT_EQ(TimeSeriesChart::defaultFormat(42.6), QStringLiteral("43"));
    EXPECT_EQ(TimeSeriesChart::defaultFormat(std::numeric_limits<double>::infinity()),
              QStringLiteral("—"));
    // The start value is 22:13:20 on that day in UTC; the text drops the seconds.
    EXPECT_EQ(TimeSeriesChart::tooltipDateText(start), QStringLiteral("Nov 14, 2023, 10:13 PM"));
}

} // namespace
} // namespace orvane::design

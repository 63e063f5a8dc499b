// A hover over a chart of 1,200 points: the pointer moves, the chart finds the nearest samples
// and repaints (the cached plot layer plus the rule, markers and tooltip). Budget: under 2 ms.
// The first paint, which fills the plot layer, is measured apart.
#include "OrvaneApp/Design/TimeSeriesChart.hpp"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

using orvane::Date;
using orvane::SamplePoint;
using orvane::design::ChartSeries;
using orvane::design::Theme;
using orvane::design::TimeSeriesChart;

std::vector<ChartSeries> series(int points, int count) {
    std::vector<ChartSeries> result;
    for (int index = 0; index < count; ++index) {
        ChartSeries one{QStringLiteral("Series %1").arg(index), {}, Theme::series[index % 7]};
        for (int point = 0; point < points; ++point) {
            const double value = 50 + 30 * std::sin(point / 40.0 + index);
            one.points.emplace_back(Date(1'700'000'000 + point * 2.0), value, value - 5, value + 5,
                                    3);
        }
        result.push_back(std::move(one));
    }
    return result;
}

// Paints the chart as the window would, into an image of its size.
void paint(TimeSeriesChart& chart, QImage& target) {
    chart.render(&target);
    benchmark::DoNotOptimize(target.constBits());
}

void hover(TimeSeriesChart& chart, double x, QImage& target) {
    const QPointF local(x, chart.plotRect().center().y());
    QMouseEvent move(QEvent::MouseMove, local, chart.mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&chart, &move);
    paint(chart, target);
}

void BM_ChartHoverRepaint(benchmark::State& state) {
    TimeSeriesChart::Options options;
    options.unit = QStringLiteral("%");
    options.showBand = state.range(1) == 1;
    TimeSeriesChart chart(
        series(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))), options);
    chart.resize(720, chart.heightForWidth(720));
    QImage target(chart.size(), QImage::Format_ARGB32_Premultiplied);
    paint(chart, target);
    const QRectF plot = chart.plotRect();
    double x = plot.left();
    for (auto _ : state) {
        x = x + 7 > plot.right() ? plot.left() : x + 7;
        hover(chart, x, target);
    }
}
BENCHMARK(BM_ChartHoverRepaint)->Args({1200, 1})->Args({1200, 3})->Unit(benchmark::kMillisecond);

void BM_ChartFirstPaint(benchmark::State& state) {
    const auto data = series(static_cast<int>(state.range(0)), 1);
    for (auto _ : state) {
        TimeSeriesChart::Options options;
        options.showBand = true;
        TimeSeriesChart chart(data, options);
        chart.resize(720, chart.heightForWidth(720));
        QImage target(chart.size(), QImage::Format_ARGB32_Premultiplied);
        paint(chart, target);
    }
}
BENCHMARK(BM_ChartFirstPaint)->Arg(1200)->Unit(benchmark::kMillisecond);

} // namespace

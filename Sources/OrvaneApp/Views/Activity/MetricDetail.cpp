/*
 * Shows one metric's stored history together with its live figures. Each refresh() derives a
 * reload key from the metric, the range and the current second; a changed key starts load(), whose
 * answer reaches loaded(), which stores the data in members and rebuilds the charts and the
 * ranking. The live figures take a shorter path: refresh() rebuilds them from the latest snapshot
 * each time. The order of the series in load() is the contract that loaded() indexes by, so the
 * two switches must change together.
 */
#include "OrvaneApp/Views/Activity/MetricDetail.hpp"

#include "OrvaneApp/Design/KeyValueRow.hpp"
#include "OrvaneApp/Design/RankedBars.hpp"
#include "OrvaneApp/Design/SegmentBar.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TimeSeriesChart.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/SystemFacts/SystemFactsModel.hpp"
#include "OrvaneApp/Views/Activity/ActivityText.hpp"
#include "OrvaneApp/Views/Activity/CoreBars.hpp"
#include "OrvaneApp/Views/Activity/NetworkByProcess.hpp"
#include "OrvaneApp/Views/Activity/NetworkInterfaces.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace orvane {

using namespace design;

namespace {

TokenLabel* note(const QString& text, DynamicColour colour, QWidget* parent) {
    auto* label = new TokenLabel(text, uiFont(12), colour, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Builds the fixed frame: a row whose left column, main_, stretches and holds the charts above the
// figures. showRanking() adds the right-hand column only when there is something to rank.
// refresh() has to come last, since it adds widgets to main_.
MetricDetail::MetricDetail(AppModel& model, ActivityMetric metric, HistoryRange range,
                           QWidget* parent)
    : Card(toQString(chartTitle(metric)), 22, parent), model_(model), metric_(metric),
      range_(range), refresh_(new RefreshScheduler([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("metricDetail-") + toQString(rawValue(metric)));
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("detailBody"));
    row_ = new QHBoxLayout(body);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(28);
    main_ = new QVBoxLayout;
    main_->setSpacing(12);
    row_->addLayout(main_, 1);
    content().addWidget(body);
    refresh_->follow(&model_.live(), &LiveModel::snapshotDidChange);
    // The core bars and the per-process network list read the capabilities while being built, so a
    // change in them needs new figures even when no new snapshot arrives.
    refresh_->follow(&model_.systemFacts(), &SystemFactsModel::capabilitiesDidChange);
    refresh();
}

void MetricDetail::setRange(HistoryRange range) {
    range_ = range;
    refresh();
}

void MetricDetail::refresh() {
    const auto now = static_cast<std::int64_t>(std::floor(model_.clock().now().secondsSince1970));
    const auto key = chartReloadKey(metric_, rawValue(range_), now);
    // The key is stored before the load starts, so further refreshes with the same key neither
    // repeat nor cancel a load that is still running.
    if (key != loadedKey_) {
        loadedKey_ = key;
        load();
    }
    // With no charts yet, one is built from whatever series_ holds, even nothing, so the card has
    // its chart area before data arrives. Memory also rebuilds when the total differs from the one
    // its axis was drawn for, for example when it goes from 0 to a real size; that needs no new
    // load.
    if (!charts_ || (metric_ == ActivityMetric::memory &&
                     model_.live().snapshot().memory.totalBytes != chartTotalBytes_)) {
        showCharts();
    }
    showFigures();
}

void MetricDetail::load() {
    ++loads_;
    HistoryRequest request;
    request.span = seconds(range_);
    request.maxPoints = chartPoints;
    request.rankingLimit = 6;
    switch (metric_) {
    case ActivityMetric::cpu:
        request.series = {{"cpu.total", {}}};
        break;
    case ActivityMetric::memory:
        request.series = {{"mem.used", {}}};
        break;
    case ActivityMetric::network:
        // Download first, upload second: loaded() takes them as lines[0] and lines[1].
        request.series = {{"net.rx", {}}, {"net.tx", {}}};
        break;
    case ActivityMetric::power:
        // The heat levels travel as a second line of the same request, but loaded() puts them in
        // extra_ so that they get a chart and an axis of their own.
        request.series = {{"power.system", {}}, {"thermal.state", {}}};
        break;
    }
    // At most one ranking is requested, which is why loaded() looks only at the first entry and
    // treats an empty list as no ranking.
    if (const auto ranked = rankedSeries(metric_)) {
        request.rankings = {std::string(*ranked)};
    }
    // A newer window, metric or range supersedes the load under way; the card keeps its last
    // values meanwhile.
    loading_.cancel();
    loading_ = model_.loadHistory(std::move(request), this,
                                  [this](HistoryResult result) { loaded(std::move(result)); });
}

// Relies on result.series having as many lines as load() asked for, in the same order, since they
// are taken by index without looking at names.
void MetricDetail::loaded(HistoryResult result) {
    // A failed read is an empty line, and a failed ranking hides the right-hand column.
    auto& lines = result.series;
    std::vector<ChartSeries> series;
    std::vector<SamplePoint> extra;
    switch (metric_) {
    case ActivityMetric::cpu:
        series = {{QStringLiteral("CPU"), std::move(lines[0]), Theme::series[0]}};
        break;
    case ActivityMetric::memory:
        series = {{QStringLiteral("Memory used"), std::move(lines[0]), Theme::series[0]}};
        break;
    case ActivityMetric::network:
        series = {{QStringLiteral("Download"), std::move(lines[0]), Theme::series[0]},
                  {QStringLiteral("Upload"), std::move(lines[1]), Theme::series[1]}};
        break;
    case ActivityMetric::power:
        series = {{QStringLiteral("Whole computer"), std::move(lines[0]), Theme::series[0]}};
        extra = std::move(lines[1]);
        break;
    }
    // The members are set before the builders run: showCharts() reads resolution_, series_ and
    // extra_, and showRanking() reads top_.
    resolution_ = result.resolution;
    series_ = std::move(series);
    extra_ = std::move(extra);
    top_ = result.rankings.empty() ? std::vector<HistoryRanking>{} : std::move(result.rankings[0]);
    showCharts();
    showRanking();
}

// Replaces the whole chart block from the stored members. series_ and extra_ are not moved from
// here, so the block can be built again without a load.
void MetricDetail::showCharts() {
    // The read-out of a hovered chart stays where the pointer is.
    const auto hovered = chart_ ? chart_->hoverTime() : std::nullopt;
    // chart_ lives inside charts_, so its hover time had to be read above. The delete also clears
    // both guarded pointers, and does nothing on the first run, when charts_ is null.
    delete charts_.data();
    auto* charts = new QWidget;
    charts->setObjectName(QStringLiteral("charts"));
    auto* column = new QVBoxLayout(charts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    const double now = model_.clock().now().secondsSince1970;
    // The time axis ends at the moment of building: with now at 10000 and a range of 3600 seconds
    // it runs from 6400 to 10000, even if the stored points cover less.
    period_ = ClosedRange{now - seconds(range_), now};
    chartTotalBytes_ = model_.live().snapshot().memory.totalBytes;
    TimeSeriesChart::Options options;
    options.height = 180;
    options.showBand = resolution_ != HistoryResolution::raw;
    options.xDomain = period_;
    const auto metric = metric_;
    options.format = [metric](double value) {
        return QString::fromStdString(chartValueText(metric, value));
    };
    switch (metric_) {
    case ActivityMetric::cpu:
        options.unit = QStringLiteral("%");
        options.yDomain = ClosedRange{0, 100};
        break;
    case ActivityMetric::memory:
        // A total of 0 would give an axis without height; the floor of 1 makes it 0 to 1 instead,
        // until refresh() sees the total change and rebuilds.
        options.yDomain = ClosedRange{0, std::max(1.0, static_cast<double>(chartTotalBytes_))};
        break;
    case ActivityMetric::network:
        break;
    case ActivityMetric::power:
        options.unit = QStringLiteral(" W");
        break;
    }
    auto* chart = new TimeSeriesChart(series_, options, charts);
    chart->setObjectName(QStringLiteral("historyChart"));
    column->addWidget(chart);
    if (metric_ == ActivityMetric::power && !extra_.empty()) {
        TimeSeriesChart::Options heat;
        // A fixed axis of 0 to 3 keeps a steady low level from being stretched over the full
        // height.
        heat.yDomain = ClosedRange{0, 3};
        heat.height = 70;
        heat.xDomain = period_;
        heat.format = [](double value) { return QString::fromStdString(heatLabel(value)); };
        auto* heatChart =
            new TimeSeriesChart({{QStringLiteral("Heat"), extra_, Theme::series[1]}}, heat, charts);
        heatChart->setObjectName(QStringLiteral("heatChart"));
        column->addWidget(heatChart);
        // One time axis for both: the plots start where the wider value labels end.
        TimeSeriesChart::alignPlots({chart, heatChart});
    }
    // Index 0 keeps the charts above the figures, which may already be in the column. Adding the
    // widget also gives it a parent, as it was created without one.
    main_->insertWidget(0, charts);
    charts_ = charts;
    chart_ = chart;
    if (hovered && !chart->isEmpty()) {
        chart->setHoverTime(hovered);
    }
}

// Runs on every refresh, so it is kept apart from the charts. The new block goes to the end of
// main_, below them.
void MetricDetail::showFigures() {
    delete figures_.data();
    auto* block = figures();
    main_->addWidget(block);
    figures_ = block;
}

// With nothing ranked, the old column is removed and none takes its place, so main_ fills the row.
void MetricDetail::showRanking() {
    delete ranking_.data();
    if (!top_.empty()) {
        auto* column = ranking();
        row_->addWidget(column, 0, Qt::AlignTop);
        ranking_ = column;
    }
}

QWidget* MetricDetail::figures() {
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("figures"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const auto& snapshot = model_.live().snapshot();
    switch (metric_) {
    case ActivityMetric::cpu: {
        auto* keys = new QWidget(block);
        keys->setMaximumWidth(520);
        auto* row = new QHBoxLayout(keys);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(28);
        row->addWidget(new KeyValueRow(
            QStringLiteral("Apps"),
            QString::fromStdString(Format::percent(snapshot.cpu.userPercent, 0)), false, keys));
        row->addWidget(new KeyValueRow(
            QStringLiteral("System"),
            QString::fromStdString(Format::percent(snapshot.cpu.systemPercent, 0)), false, keys));
        auto* waiting =
            new KeyValueRow(QStringLiteral("Waiting to run"),
                            QString::fromStdString(waitingToRunText(snapshot.cpu)), false, keys);
        waiting->setObjectName(QStringLiteral("waitingToRun"));
        row->addWidget(waiting);
        column->addWidget(keys);
        if (!snapshot.cpu.perCore.empty()) {
            column->addWidget(
                new CoreBars(snapshot.cpu.perCore, model_.systemFacts().capabilities(), block));
        }
        break;
    }
    case ActivityMetric::memory: {
        const auto& memory = snapshot.memory;
        const auto segment = [](const char* label, std::uint64_t bytes, DynamicColour colour) {
            SegmentBar::Segment part;
            part.label = QString::fromUtf8(label);
            part.value = static_cast<double>(bytes);
            part.colour = colour;
            part.detail = QString::fromStdString(Format::bytes(static_cast<double>(bytes)));
            return part;
        };
        column->addWidget(
            new SegmentBar({segment("Apps", memory.appBytes, Theme::series[0]),
                            segment("System", memory.wiredBytes, Theme::series[1]),
                            segment("Compressed", memory.compressedBytes, Theme::series[2]),
                            segment("Cached files", memory.cachedBytes, Theme::seriesOther),
                            segment("Free", memory.freeBytes, Theme::well)},
                           10, block));
        column->addWidget(
            note(QString::fromStdString(memoryNote(memory)), Theme::inkSecondary, block));
        break;
    }
    case ActivityMetric::network:
        column->addWidget(new NetworkInterfaces(snapshot.network, block));
        {
            // The inner braces end the scope of byProcess before the power case, since a jump to
            // that label may not cross its initialisation.
            auto* byProcess = new NetworkByProcess(model_, block);
            // Switching the measuring on or off changes the model without a new snapshot, so the
            // widget reports it here. The signal goes to the scheduler and not to refresh()
            // itself, because refresh() deletes the block that holds the sender.
            connect(byProcess, &NetworkByProcess::measuringDidChange, refresh_,
                    &RefreshScheduler::schedule);
            column->addWidget(byProcess);
        }
        break;
    case ActivityMetric::power:
        column->addWidget(
            note(QString::fromUtf8(ActivityText::powerNote), Theme::inkSecondary, block));
        break;
    }
    return block;
}

// Lists top_ in the order the load returned it. Each row's value and main text come from the
// average; the peak is only added as text.
QWidget* MetricDetail::ranking() {
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("mostInRange"));
    column->setFixedWidth(280);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    const auto rangeLabel = label(range_);
    layout->addWidget(new TokenLabel(QString::fromStdString(mostInRangeHeading(rangeLabel)),
                                     uiFont(12, QFont::DemiBold), Theme::inkSecondary, column));
    std::vector<RankedBars::Row> rows;
    for (const auto& entry : top_) {
        const QString entity = QString::fromStdString(entry.entity);
        rows.push_back({entity, entity, entry.average,
                        QString::fromStdString(rankedValueText(metric_, entry.average)),
                        QStringLiteral("peak ") +
                            QString::fromStdString(rankedValueText(metric_, entry.peak))});
    }
    layout->addWidget(new RankedBars(std::move(rows), Theme::series[0], std::nullopt, {}, column));
    layout->addStretch(1);
    return column;
}

} // namespace orvane

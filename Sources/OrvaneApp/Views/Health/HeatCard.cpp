/*
 * Shows the thermal state, the processor temperature with its chart, and the heat rows, above a
 * picker for the chart's period. rebuild() replaces all of body_ from the live snapshot, the
 * settings, range_ and temperatures_; it runs on each snapshot or settings change and after
 * setRange() and setTemperatures(). The card loads no history itself: it emits rangeChosen, and
 * its owner answers with setRange() and later with setTemperatures().
 */
#include "OrvaneApp/Views/Health/HeatCard.hpp"

#include "OrvaneApp/Design/KeyValueRow.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TimeSeriesChart.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Health/CardHeader.hpp"
#include "OrvaneApp/Views/Health/HeatText.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/SegmentedPicker.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {

using namespace design;

HeatCard::HeatCard(AppModel& model, QWidget* parent)
    : Card(std::nullopt, 20, parent), model_(model) {
    setObjectName(QStringLiteral("heatCard"));
    body_ = new QWidget(this);
    auto* layout = new QVBoxLayout(body_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    content().addWidget(body_);

    auto* pickerRow = new QHBoxLayout;
    pickerRow->addStretch(1);
    std::vector<QString> rangeLabels;
    for (const auto range : offeredRanges) {
        rangeLabels.push_back(toQString(label(range)));
    }
    // The picker belongs to the card and not to body_, so rebuild() does not delete it. It
    // survives a snapshot arriving while it is in use.
    picker_ = new SegmentedPicker(QString::fromUtf8(HeatText::rangeLabel), rangeLabels, this);
    picker_->setObjectName(QStringLiteral("rangePicker"));
    picker_->setCurrent(rangeIndex(range_));
    connect(picker_, &SegmentedPicker::chosen, this, [this](int index) {
        // range_ is left alone here; it changes only in setRange(). The picker was filled from
        // offeredRanges in order, so its index can be used directly.
        Q_EMIT rangeChosen(offeredRanges[static_cast<std::size_t>(index)]);
    });
    pickerRow->addWidget(picker_);
    content().addLayout(pickerRow);

    connect(&model_.live(), &LiveModel::snapshotDidChange, this, &HeatCard::rebuild);
    connect(&model_, &AppModel::settingsDidChange, this, &HeatCard::rebuild);
    rebuild();
}

int HeatCard::rangeIndex(HistoryRange range) {
    const auto offered = std::find(offeredRanges.begin(), offeredRanges.end(), range);
    // -1 stands for a range that is not offered. rangeButton() turns it into null and setRange()
    // ignores such a range.
    return offered == offeredRanges.end() ? -1 : static_cast<int>(offered - offeredRanges.begin());
}

QAbstractButton* HeatCard::rangeButton(HistoryRange range) const {
    const int index = rangeIndex(range);
    return index < 0 ? nullptr : picker_->segment(index);
}

void HeatCard::setRange(HistoryRange range) {
    if (const int index = rangeIndex(range); index >= 0) {
        range_ = range;
        picker_->setCurrent(index);
        // The chart is redrawn over the new period at once, still with the old points, until
        // setTemperatures() brings the matching ones.
        rebuild();
    }
}

void HeatCard::setTemperatures(std::vector<ChartSeries> temperatures) {
    // Kept as a member because each rebuild creates a new chart, which needs the series again
    // although no new history has come.
    temperatures_ = std::move(temperatures);
    rebuild();
}

void HeatCard::rebuild() {
    // The deletion below destroys the chart, and a new one is made only when there are both a
    // temperature and a history. Clearing the pointer first keeps it from dangling in the other
    // cases.
    chart_ = nullptr;
    // Direct children only, as each takes its own children with it; listing nested ones as well
    // would delete them twice.
    qDeleteAll(body_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    auto* layout = static_cast<QVBoxLayout*>(body_->layout());
    const ThermalSnapshot thermal = model_.live().snapshot().thermal;
    const auto state = heatHeader(thermal.state);
    header_ = new CardHeader(QString::fromUtf8(HeatText::title), state.ok, state.badge, body_);
    header_->setObjectName(QStringLiteral("heatHeader"));
    layout->addWidget(header_);

    // Three outcomes: a figure shows the temperature, no figure with sensor reading switched off
    // shows a hint with a button, and no figure with reading switched on shows neither.
    if (const auto figure = processorTemperatureText(thermal)) {
        auto* line = new QWidget(body_);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* value =
            new TokenLabel(toQString(*figure), uiFont(34, QFont::DemiBold), Theme::ink, line);
        value->setObjectName(QStringLiteral("processorTemperature"));
        row->addWidget(value, 0, Qt::AlignBaseline);
        auto* caption = new TokenLabel(toQString(processorCaption(thermal)), uiFont(12.5),
                                       Theme::inkSecondary, line);
        caption->setObjectName(QStringLiteral("processorCaption"));
        caption->setWordWrap(true);
        // The stretch gives the caption the width left over, within which it wraps; the shared
        // baseline lines its small text up with the large figure.
        row->addWidget(caption, 1, Qt::AlignBaseline);
        layout->addWidget(line);
        // History alone does not bring up a chart: this stands inside the branch for a known
        // processor temperature, so the chart goes when the figure does.
        if (!temperatures_.empty()) {
            const double now = model_.clock().now().secondsSince1970;
            TimeSeriesChart::Options options;
            options.unit = QStringLiteral("°");
            options.format = [](double value) { return QString::asprintf("%.0f", value); };
            options.height = 110;
            // The axis always spans the whole period and ends now, even when the points cover only
            // part of it. With now at 10,000 and a period of 3,600 seconds it runs from 6,400 to
            // 10,000, and it moves on with each rebuild.
            options.xDomain = ClosedRange{now - seconds(range_), now};
            chart_ = new TimeSeriesChart(temperatures_, options, body_);
            chart_->setObjectName(QStringLiteral("temperatureChart"));
            layout->addWidget(chart_);
        }
    } else if (!model_.settings().readUndocumentedSensors) {
        auto* line = new QWidget(body_);
        line->setObjectName(QStringLiteral("temperaturesNotRead"));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* text = new TokenLabel(QString::fromUtf8(HeatText::notRead), uiFont(12),
                                    Theme::inkSecondary, line);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        row->addSpacing(6);
        auto* read = new QuietButton(QString::fromUtf8(HeatText::readThem), line);
        read->setObjectName(QStringLiteral("readThemButton"));
        read->setButtonSize(ButtonSize::compact);
        // The button changes no setting; it only opens the settings section. Once the setting is
        // changed there, settingsDidChange rebuilds this card and the hint goes.
        connect(read, &QAbstractButton::clicked, this, [this] { model_.go(AppSection::settings); });
        row->addWidget(read);
        layout->addWidget(line);
    }

    auto* rows = new QWidget(body_);
    rows->setObjectName(QStringLiteral("heatRows"));
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    // The rows are added in each case, with or without a temperature above them, and sit in a
    // widget of their own so that their spacing of 9 can differ from the body's 12.
    for (const auto& row : heatRows(thermal)) {
        column->addWidget(new KeyValueRow(QString::fromStdString(row.key),
                                          QString::fromStdString(row.value), false, rows));
    }
    layout->addWidget(rows);
}

} // namespace orvane

/*
 * Lays out the Health page and keeps it in step with the model. Changes of the live snapshot, the
 * settings and the system facts go through one RefreshScheduler into refresh(), which writes the
 * summary sentence, adds or removes the diagnosis and sensors cards, and decides whether the
 * temperature history is due. load() fetches that history and hands the series to the heat card. A
 * range chosen there comes back through setRange(), so that this view's range_ decides what is
 * loaded.
 */
#include "OrvaneApp/Views/Health/HealthView.hpp"

#include "OrvaneApp/Design/PageHeader.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/SystemFacts/SystemFactsModel.hpp"
#include "OrvaneApp/Views/Health/DiagnosisCard.hpp"
#include "OrvaneApp/Views/Health/DriveCard.hpp"
#include "OrvaneApp/Views/Health/HealthText.hpp"
#include "OrvaneApp/Views/Health/HeatCard.hpp"
#include "OrvaneApp/Views/Health/MachineStrip.hpp"
#include "OrvaneApp/Views/Health/PowerLogCard.hpp"
#include "OrvaneApp/Views/Health/SensorsCard.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

namespace {

// An empty holder with a fixed place on the page. Cards that come and go are put inside it, so the
// order of the sections never has to be worked out again.
QWidget* slot(const QString& name, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(name);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    return widget;
}

} // namespace

HealthView::HealthView(AppModel& model, QWidget* parent)
    : Page(parent), model_(model), refresh_(new RefreshScheduler([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("healthView"));
    header_ = new PageHeader(QString::fromUtf8(HealthText::title), QString());
    header_->setObjectName(QStringLiteral("healthHeader"));
    sections().addWidget(header_);

    auto* pair = new QWidget(&column());
    auto* cards = new QHBoxLayout(pair);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(20);
    drive_ = new DriveCard(model_, pair);
    heat_ = new HeatCard(model_, pair);
    cards->addWidget(drive_, 1, Qt::AlignTop);
    cards->addWidget(heat_, 1, Qt::AlignTop);
    sections().addWidget(pair);
    powerLog_ = new PowerLogCard(model_, &column());
    sections().addWidget(powerLog_);
    diagnosisSlot_ = slot(QStringLiteral("diagnosisSlot"), &column());
    sections().addWidget(diagnosisSlot_);
    sensorsSlot_ = slot(QStringLiteral("sensorsSlot"), &column());
    sections().addWidget(sensorsSlot_);
    strip_ = new MachineStrip(model_, &column());
    sections().addWidget(strip_);
    sections().addStretch(1);

    // The heat card only reports the choice; its own range changes when setRange() calls back into
    // it.
    connect(heat_, &HeatCard::rangeChosen, this, &HealthView::setRange);
    refresh_->follow(&model_.live(), &LiveModel::snapshotDidChange);
    refresh_->follow(&model_, &AppModel::settingsDidChange);
    refresh_->follow(&model_.systemFacts(), &SystemFactsModel::storageHealthDidChange);
    refresh_->follow(&model_.systemFacts(), &SystemFactsModel::powerSummaryDidChange);
    refresh_->follow(&model_.systemFacts(), &SystemFactsModel::diagnosisDidChange);
    // Must come last: refresh() uses the header, the heat card and both slots, all of which are
    // created above. It also starts the first load, as identity_ is still empty and matches no
    // history identity.
    refresh();
}

DiagnosisCard* HealthView::diagnosisCard() const {
    return diagnosis_;
}

SensorsCard* HealthView::sensorsCard() const {
    return sensors_;
}

void HealthView::setRange(HistoryRange range) {
    // The heat card has no button for a range it does not offer, so a null button serves as the
    // test for a valid range.
    if (range == range_ || heat_->rangeButton(range) == nullptr) {
        return;
    }
    // Set before the card is told, so a rangeChosen sent for this same range would stop at the
    // check above. refresh() also needs the new value, because the range is part of the history
    // identity and its change is what triggers the load.
    range_ = range;
    heat_->setRange(range);
    refresh();
}

void HealthView::refresh() {
    const auto now = model_.clock().now();
    const auto& snapshot = model_.live().snapshot();
    header_->subtitleLabel()->setText(QString::fromStdString(
        healthStatus(model_.systemFacts().storageHealth(), snapshot.thermal.state,
                     model_.systemFacts().powerSummary(), now)));

    const auto& diagnosis = model_.systemFacts().diagnosis();
    // A diagnosis without hypotheses is still shown when the thermal state is above or otherwise
    // not nominal; with a nominal state and no hypotheses there is nothing to explain.
    const bool explains = diagnosis && (!diagnosis->hypotheses.empty() ||
                                        snapshot.thermal.state != ThermalStateLevel::nominal);
    // The card shows the one diagnosis it was built with, so it is replaced at each refresh.
    // Deleting resets the QPointer, which makes diagnosisCard() null when no new card follows;
    // deleting a null pointer does nothing.
    delete diagnosis_.data();
    if (explains) {
        diagnosis_ = new DiagnosisCard(*diagnosis, diagnosisSlot_);
        diagnosisSlot_->layout()->addWidget(diagnosis_);
    }
    diagnosisSlot_->setVisible(explains);

    const bool listsSensors =
        model_.settings().readUndocumentedSensors && !snapshot.thermal.sensors.empty();
    // Unlike the diagnosis card, this one gets the model itself, so it is created once and kept
    // for as long as there are sensors to list.
    if (listsSensors && !sensors_) {
        sensors_ = new SensorsCard(model_, sensorsSlot_);
        sensorsSlot_->layout()->addWidget(sensors_);
    } else if (!listsSensors) {
        delete sensors_.data();
    }
    // A layout skips hidden widgets, so an empty slot leaves no double gap between its neighbours.
    sensorsSlot_->setVisible(listsSensors);

    // A change of period reloads at once; otherwise at most once per 30-second step.
    auto identity = historyIdentity(rawValue(range_), now);
    if (identity != identity_) {
        // Stored before loading, so further refreshes within the same step and range find it equal
        // and do not load again.
        identity_ = std::move(identity);
        load();
    }
}

void HealthView::load() {
    ++loads_;
    HistoryRequest request;
    for (const TemperatureSeries& series : temperatureSeries) {
        // The order of the requests matters: the callback below matches results to labels and
        // colours by index alone.
        request.series.push_back({series.metric, {}});
    }
    request.span = seconds(range_);
    // A newer range supersedes the load under way; the chart keeps its last series meanwhile.
    loading_.cancel();
    loading_ = model_.loadHistory(std::move(request), this, [this](HistoryResult result) {
        std::vector<ChartSeries> temperatures;
        for (std::size_t index = 0; index < temperatureSeries.size(); ++index) {
            // A series without points is left out; the others keep their own colour.
            if (result.series[index].empty()) {
                continue;
            }
            const TemperatureSeries& series = temperatureSeries[index];
            // The colour comes from the series' own palette position, not from its place in the
            // shortened list. Without processor points, the graphics series still takes position
            // 1.
            temperatures.push_back(ChartSeries{QString::fromUtf8(series.label),
                                               std::move(result.series[index]),
                                               Theme::series[series.palette]});
        }
        heat_->setTemperatures(std::move(temperatures));
    });
}

} // namespace orvane

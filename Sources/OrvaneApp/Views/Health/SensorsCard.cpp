/*
 * Shows the temperature sensors either as one summary per group or as a full grid, switched by a
 * link in the card's header. The choice is kept in the card, and both a click and a new live
 * snapshot end in the same rebuild, so the view chosen survives the steady flow of readings. The
 * body holds one of the two views at a time; the note below it is built once and left alone.
 */
#include "OrvaneApp/Views/Health/SensorsCard.hpp"

#include "OrvaneApp/Design/ElidedLabel.hpp"
#include "OrvaneApp/Design/FlowLayout.hpp"
#include "OrvaneApp/Design/LinkButton.hpp"
#include "OrvaneApp/Design/PointerOnHover.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Health/HealthText.hpp"
#include "OrvaneApp/Views/QtText.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

namespace {

constexpr int cellWidth = 150;

// Cells of one width that wrap onto as many lines as the card's width needs.
QWidget* allSensors(const std::vector<SensorReading>& sensors, QWidget* parent) {
    auto* grid = new QWidget(parent);
    grid->setObjectName(QStringLiteral("allSensors"));
    auto* layout = new FlowLayout(12, 5, grid);
    layout->setContentsMargins(0, 0, 0, 0);
    // Cells are added hottest first, and the flow layout keeps that order as it wraps, so the
    // hottest sensors stay on the first line at any width.
    for (const auto& sensor : sensorsHottestFirst(sensors)) {
        auto* cell = new QWidget(grid);
        cell->setObjectName(toQString(sensor.id()));
        // The fixed width lines the cells up in columns from one line to the next. Inside a cell
        // the key takes the stretch and elides, so a long key does not squeeze out the
        // temperature.
        cell->setFixedWidth(cellWidth);
        auto* row = new QHBoxLayout(cell);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* key = new ElidedLabel(toQString(sensor.key), tokenFont(FontToken::micro),
                                    Theme::inkSecondary, Qt::ElideRight, cell);
        key->setObjectName(QStringLiteral("sensorKey"));
        row->addWidget(key, 1);
        row->addWidget(
            new TokenLabel(toQString(degreesText(sensor.celsius)), uiFont(11.5), Theme::ink, cell));
        layout->addWidget(cell);
    }
    return grid;
}

QWidget* groupSummaries(const std::vector<SensorReading>& sensors, QWidget* parent) {
    auto* summary = new QWidget(parent);
    summary->setObjectName(QStringLiteral("sensorGroups"));
    auto* row = new QHBoxLayout(summary);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(28);
    for (const auto& group : sensorSummaries(sensors)) {
        auto* column = new QWidget(summary);
        column->setObjectName(toQString(group.name));
        auto* lines = new QVBoxLayout(column);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(3);
        lines->addWidget(
            new TokenLabel(toQString(group.name), uiFont(12), Theme::inkSecondary, column));
        lines->addWidget(new TokenLabel(toQString(group.hottest), uiFont(18, QFont::DemiBold),
                                        Theme::ink, column));
        auto* detail =
            new TokenLabel(toQString(group.detail), uiFont(11), Theme::inkTertiary, column);
        detail->setObjectName(QStringLiteral("groupDetail"));
        lines->addWidget(detail);
        row->addWidget(column, 0, Qt::AlignTop);
    }
    // Takes up the spare width, so the groups stay together at the left and are not spread across
    // the card.
    row->addStretch(1);
    return summary;
}

} // namespace

SensorsCard::SensorsCard(AppModel& model, QWidget* parent)
    : Card(QString::fromUtf8(HealthText::sensorsTitle), 20, parent), model_(model) {
    setObjectName(QStringLiteral("sensorsCard"));
    toggle_ = new LinkButton(QString(), uiFont(12));
    toggle_->setObjectName(QStringLiteral("sensorsToggle"));
    PointerOnHover::attach(*toggle_);
    // Deleting the old view during the click is fine, because the toggle is the card's trailing
    // widget and not a child of the body that rebuild empties.
    connect(toggle_, &QAbstractButton::clicked, this, [this] {
        showAll_ = !showAll_;
        rebuild();
    });
    setTrailing(toggle_);
    body_ = new QWidget(this);
    auto* layout = new QVBoxLayout(body_);
    layout->setContentsMargins(0, 0, 0, 0);
    content().addWidget(body_);
    auto* note = new TokenLabel(QString::fromUtf8(HealthText::sensorsNote), uiFont(11),
                                Theme::inkTertiary, this);
    note->setWordWrap(true);
    content().addWidget(note);
    // The body must exist before rebuild runs, so the connection and the first call come last.
    // That first call also gives the toggle its text, which is empty until then.
    connect(&model_.live(), &LiveModel::snapshotDidChange, this, &SensorsCard::rebuild);
    rebuild();
}

// Reads the sensors anew from the current snapshot each time and keeps none of them in the card.
void SensorsCard::rebuild() {
    const auto& sensors = model_.live().snapshot().thermal.sensors;
    toggle_->setText(toQString(sensorsToggleText(showAll_, sensors.size())));
    // The new text may be wider or narrower than the old one; this asks the surrounding layout to
    // measure the link again.
    toggle_->updateGeometry();
    // Only the view itself is listed, as it deletes its own cells or columns; the body's layout
    // stays and receives the new view.
    qDeleteAll(body_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    body_->layout()->addWidget(showAll_ ? allSensors(sensors, body_)
                                        : groupSummaries(sensors, body_));
}

} // namespace orvane

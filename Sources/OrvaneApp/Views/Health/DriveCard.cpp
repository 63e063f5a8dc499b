/*
 * Shows the drive's storage health report as a column of widgets that is thrown away and built
 * anew at each storageHealthDidChange. The card keeps no copy of the report: rebuild() reads it
 * from the model and hands it to the functions of HealthText, which decide the wording and which
 * parts appear. Only body_ and its layout last between rebuilds; what stands in body_, header_
 * included, is replaced.
 */
#include "OrvaneApp/Views/Health/DriveCard.hpp"

#include "OrvaneApp/Design/BusyLabel.hpp"
#include "OrvaneApp/Design/KeyValueRow.hpp"
#include "OrvaneApp/Design/Meter.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/SystemFacts/SystemFactsModel.hpp"
#include "OrvaneApp/Views/Health/CardHeader.hpp"
#include "OrvaneApp/Views/Health/HealthText.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

namespace {

DynamicColour colourOf(MeterTint tint) {
    switch (tint) {
    case MeterTint::good:
        return Theme::good;
    case MeterTint::warn:
        return Theme::warn;
    case MeterTint::bad:
        break;
    }
    return Theme::bad;
}

} // namespace

DriveCard::DriveCard(AppModel& model, QWidget* parent)
    : Card(std::nullopt, 20, parent), model_(model) {
    setObjectName(QStringLiteral("driveCard"));
    body_ = new QWidget(this);
    auto* layout = new QVBoxLayout(body_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    content().addWidget(body_);
    connect(&model_.systemFacts(), &SystemFactsModel::storageHealthDidChange, this,
            &DriveCard::rebuild);
    // The signal only tells of later changes, so the first build is made here, once body_ and its
    // layout exist.
    rebuild();
}

void DriveCard::rebuild() {
    // Direct children only: each deletes its own children, so a recursive search would list nested
    // labels that are already gone by their turn. The layout is not a widget and stays, and
    // deleted widgets leave it by themselves. Pointers taken from header() earlier are dangling
    // from here on.
    qDeleteAll(body_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    auto* layout = static_cast<QVBoxLayout*>(body_->layout());
    const auto& report = model_.systemFacts().storageHealth();
    const auto state = driveHeader(report);
    header_ = new CardHeader(QString::fromUtf8(HealthText::driveTitle), state.ok, state.badge,
                             body_, state.tick);
    header_->setObjectName(QStringLiteral("driveHeader"));
    layout->addWidget(header_);
    if (!report) {
        auto* reading = new BusyLabel(QString::fromUtf8(HealthText::readingDrive), body_);
        reading->setObjectName(QStringLiteral("readingDrive"));
        layout->addWidget(reading);
        // Everything below dereferences the report, so without one the card ends at the header and
        // the busy line. The next storageHealthDidChange builds it again.
        return;
    }
    if (const auto unreported = driveUnreportedLine(*report)) {
        auto* label = new TokenLabel(QString::fromStdString(*unreported), uiFont(12.5),
                                     Theme::inkSecondary, body_);
        label->setObjectName(QStringLiteral("driveUnreported"));
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    // The life line and its meter come from one DriveLife, so figure, fill and colour agree. A
    // report without a used percentage gets neither.
    if (const auto life = driveLife(*report)) {
        auto* line = new QWidget(body_);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new TokenLabel(QString::fromUtf8(HealthText::ratedLifeUsed), uiFont(12.5),
                                      Theme::inkSecondary, line));
        row->addStretch(1);
        auto* value = new TokenLabel(QString::fromStdString(life->value),
                                     uiFont(12.5, QFont::DemiBold), Theme::ink, line);
        value->setObjectName(QStringLiteral("lifeValue"));
        row->addWidget(value);
        layout->addWidget(line);
        auto* meter = new Meter(life->fraction, colourOf(life->tint), 7, body_);
        meter->setObjectName(QStringLiteral("lifeMeter"));
        layout->addWidget(meter);
    }
    for (const auto& row : driveRows(*report)) {
        layout->addWidget(new KeyValueRow(QString::fromStdString(row.key),
                                          QString::fromStdString(row.value), false, body_));
    }
    if (const auto note = driveNote(*report)) {
        auto* label =
            new TokenLabel(QString::fromStdString(*note), uiFont(11), Theme::inkTertiary, body_);
        label->setObjectName(QStringLiteral("driveNote"));
        label->setWordWrap(true);
        layout->addWidget(label);
    }
}

} // namespace orvane

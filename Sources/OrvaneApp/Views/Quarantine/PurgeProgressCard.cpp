/*
 * Draws one fixed snapshot of a purge, in which just the line about the current item changes with
 * time. Headline, freed bytes and bar are computed once in the constructor; a timer then calls
 * tick(), which reads the model's quarantine list and clock again. New counts need a new card,
 * which QuarantinePanel makes on each rebuild while there is progress.
 */
#include "OrvaneApp/Views/Quarantine/PurgeProgressCard.hpp"

#include "OrvaneApp/Design/ProgressBar.hpp"
#include "OrvaneApp/Design/Spinner.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Quarantine/QuarantineRules.hpp"
#include "OrvaneApp/Views/Quarantine/QuarantineText.hpp"

#include <QHBoxLayout>
#include <algorithm>

namespace orvane {

using namespace design;

// The labels and the bar read progress_, not the moved-from parameter, so progress_ must stay
// declared before them. The bar's divisor is at least 1: 300 of 1200 bytes gives 0.25, and 0 of 0
// gives 0 instead of a division by zero.
PurgeProgressCard::PurgeProgressCard(AppModel& model, PurgeProgress progress, QWidget* parent)
    : Card(std::nullopt, 22, parent), model_(model), progress_(std::move(progress)),
      headline_(new TokenLabel(QString::fromStdString(QuarantineText::purgeHeadline(
                                   QuarantineRules::purgePosition(progress_), progress_.total)),
                               uiFont(14, QFont::DemiBold), Theme::ink)),
      freed_(new TokenLabel(QString::fromStdString(QuarantineText::purgeFreed(
                                progress_.doneBytes, progress_.totalBytes)),
                            uiFont(12.5), Theme::inkSecondary)),
      bar_(new ProgressBar(static_cast<double>(progress_.doneBytes) /
                           static_cast<double>(std::max<std::int64_t>(progress_.totalBytes, 1)))),
      now_(new TokenLabel(QString(), uiFont(12), Theme::inkTertiary)) {
    setObjectName(QStringLiteral("purgeProgressCard"));
    content().setSpacing(16);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    auto* spinner = new Spinner(16);
    row->addWidget(spinner);
    headline_->setObjectName(QStringLiteral("purgeHeadline"));
    row->addWidget(headline_);
    row->addStretch(1);
    freed_->setObjectName(QStringLiteral("purgeFreed"));
    row->addWidget(freed_);
    content().addLayout(row);
    content().addWidget(bar_);
    now_->setObjectName(QStringLiteral("purgeNow"));
    content().addWidget(now_);
    // The timer first fires after a second, so the line is filled once by hand.
    tick();
    ticker_.setInterval(1000);
    connect(&ticker_, &QTimer::timeout, this, &PurgeProgressCard::tick);
    ticker_.start();
}

QString PurgeProgressCard::headline() const {
    return headline_->text();
}

QString PurgeProgressCard::freed() const {
    return freed_->text();
}

// Reads the accessible name because the label's text may be shortened.
QString PurgeProgressCard::nowLine() const {
    return now_->isHidden() ? QString() : now_->accessibleName();
}

void PurgeProgressCard::tick() {
    const auto title =
        QuarantineRules::currentPurgeTitle(progress_, model_.quarantine().quarantine());
    now_->setVisible(title.has_value());
    if (title) {
        const QString line = QString::fromStdString(QuarantineText::purgeNow(
            *title, progress_.currentBytes,
            QuarantineRules::purgeSeconds(progress_, model_.clock().now())));
        // The width counts as at least 400, so a label still 100 wide before layout does not cut
        // the line down to almost nothing.
        now_->setText(
            now_->fontMetrics().elidedText(line, Qt::ElideMiddle, std::max(now_->width(), 400)));
        now_->setToolTip(line);
        now_->setAccessibleName(line);
    }
}

} // namespace orvane

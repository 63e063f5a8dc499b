/*
 * Lists processes by their network use, or offers to start measuring while that is off. The
 * constructor picks one of the two layouts from the model's switch and fills it from the latest
 * snapshot; the widget does not update itself afterwards. Its buttons set the switch and emit
 * measuringDidChange(), which MetricDetail answers by scheduling a refresh that builds a new
 * instance.
 */
#include "OrvaneApp/Views/Activity/NetworkByProcess.hpp"

#include "OrvaneApp/Design/LinkButton.hpp"
#include "OrvaneApp/Design/PointerOnHover.hpp"
#include "OrvaneApp/Design/RankedBars.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/SystemFacts/SystemFactsModel.hpp"
#include "OrvaneApp/Views/Activity/ActivityRules.hpp"
#include "OrvaneApp/Views/Activity/ActivityText.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

NetworkByProcess::NetworkByProcess(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("networkByProcess"));
    if (!model_.perProcessNetworkEnabled()) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* note = new TokenLabel(QString::fromUtf8(ActivityText::networkOff), uiFont(12),
                                    Theme::inkSecondary, this);
        note->setWordWrap(true);
        row->addWidget(note, 1);
        row->addSpacing(8);
        auto* measure = new QuietButton(QString::fromUtf8(ActivityText::measure), this);
        measure->setObjectName(QStringLiteral("measurePerProcess"));
        measure->setButtonSize(ButtonSize::compact);
        connect(measure, &QAbstractButton::clicked, this, [this] { setMeasuring(true); });
        row->addWidget(measure);
        // A widget has one top-level layout, so the off state ends here, before the column layout
        // is created.
        return;
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new TokenLabel(QString::fromUtf8(ActivityText::byProcess),
                                     uiFont(12, QFont::DemiBold), Theme::inkSecondary, this));
    const auto ranked = networkRanking(model_.live().snapshot().processes);
    // The reason is tested before the empty list: where measuring is unavailable the list may be
    // empty too, and the message that no process used the network would then mislead.
    if (const auto unavailable = networkUnavailableReason(model_.systemFacts().capabilities())) {
        auto* reason = new TokenLabel(QString::fromStdString(*unavailable), uiFont(12),
                                      Theme::inkTertiary, this);
        reason->setObjectName(QStringLiteral("networkUnavailable"));
        reason->setWordWrap(true);
        column->addWidget(reason);
    } else if (ranked.empty()) {
        auto* none = new TokenLabel(QString::fromUtf8(ActivityText::noProcessUsedNetwork),
                                    uiFont(12), Theme::inkTertiary, this);
        none->setObjectName(QStringLiteral("noNetworkProcess"));
        none->setWordWrap(true);
        column->addWidget(none);
    } else {
        std::vector<RankedBars::Row> rows;
        for (const auto& process : ranked) {
            // The identity's key leads the row and the name comes second, so two processes with
            // the same name still have different keys.
            rows.push_back({QString::fromStdString(process.identity.key()),
                            QString::fromStdString(process.name), networkRate(process),
                            QString::fromStdString(processNetworkText(process)), std::nullopt});
        }
        auto* bars = new RankedBars(std::move(rows), Theme::series[0], std::nullopt, {}, this);
        bars->setObjectName(QStringLiteral("networkProcesses"));
        column->addWidget(bars);
    }
    // Added after all three outcomes, so measuring can be switched off even when it is unavailable
    // or found nothing.
    auto* stop = new LinkButton(QString::fromUtf8(ActivityText::stopMeasuring), uiFont(11.5), this);
    stop->setObjectName(QStringLiteral("stopMeasuring"));
    PointerOnHover::attach(*stop);
    connect(stop, &QAbstractButton::clicked, this, [this] { setMeasuring(false); });
    column->addWidget(stop, 0, Qt::AlignLeft);
}

// The model is set before the signal is sent, because the next instance reads the switch in its
// constructor to choose its layout.
void NetworkByProcess::setMeasuring(bool on) {
    model_.setPerProcessNetworkEnabled(on);
    Q_EMIT measuringDidChange();
}

} // namespace orvane

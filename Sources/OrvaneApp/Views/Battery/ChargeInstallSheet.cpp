/*
 * Builds the dialog that comes before an installation and turns its answer into a call on the
 * charge model. The widgets are made once in the constructor and not refreshed, so the sheet shows
 * the model as it was on opening. Proceed starts the installation and accepts; Cancel and Escape
 * reject without touching the model.
 */
#include "OrvaneApp/Views/Battery/ChargeInstallSheet.hpp"

#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Charge/ChargeModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Battery/ChargeCardRules.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

ChargeInstallSheet::ChargeInstallSheet(AppModel& model, bool allowUnverified, QWidget* parent)
    : QDialog(parent), model_(model), allowUnverified_(allowUnverified) {
    setObjectName(QStringLiteral("chargeInstallSheet"));
    setWindowTitle(QString::fromUtf8(ChargeInstallText::title));
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);

    column->addWidget(new TokenLabel(QString::fromUtf8(ChargeInstallText::title),
                                     uiFont(16, QFont::DemiBold), Theme::ink, this));
    auto* explanation = new TokenLabel(QString::fromUtf8(ChargeInstallText::explanation),
                                       uiFont(12), Theme::inkSecondary, this);
    explanation->setWordWrap(true);
    column->addWidget(explanation);
    // Computed from the charge ceiling in the settings and the current charge state for display;
    // the limit itself is not passed to the installation call.
    const auto limit =
        installStartLimit(model_.settings().chargeCeilingPercent, model_.charge().chargeState());
    startLimit_ = new TokenLabel(QString::fromStdString(installStartText(limit)), uiFont(11),
                                 Theme::inkTertiary, this);
    startLimit_->setObjectName(QStringLiteral("startLimit"));
    startLimit_->setWordWrap(true);
    column->addWidget(startLimit_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    cancel_ = new QuietButton(QString::fromUtf8(ChargeInstallText::cancel), this);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    // Escape closes a dialog through reject(), which is the same as Cancel.
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel_);
    proceed_ = new PrimaryButton(QString::fromUtf8(ChargeInstallText::proceed), this);
    proceed_->setObjectName(QStringLiteral("proceedButton"));
    connect(proceed_, &QAbstractButton::clicked, this, [this] {
        // The opt-in was fixed when the sheet was created and is handed on unchanged. accept()
        // then closes the sheet without looking at a result, so the outcome has to show in the
        // model's state and not here.
        model_.charge().installChargeControl(allowUnverified_);
        accept();
    });
    buttons->addWidget(proceed_);
    column->addLayout(buttons);
}

} // namespace orvane

/*
 * Draws the card from the charge model and three choices held in members: limit_, discharge_ and
 * allowUnverified_. Model signals go through refresh_ to rebuild(), which deletes the content of
 * body_ and builds the widgets of the current presentation anew, so a choice must not live in a
 * widget alone. Edits of the limit and the discharge choice take a shorter path: they change a
 * member, and showLimitValue() brings the existing widgets in line. The service is affected when a
 * button calls an operation on the model. Live samples bypass the rebuild and touch one row
 * through showPowerRow().
 */
#include "OrvaneApp/Views/Battery/ChargeControlCard.hpp"

#include "OrvaneApp/Design/Badge.hpp"
#include "OrvaneApp/Design/BusyLabel.hpp"
#include "OrvaneApp/Design/Divider.hpp"
#include "OrvaneApp/Design/KeyValueRow.hpp"
#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Charge/ChargeModel.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Battery/ChargeInstallSheet.hpp"
#include "OrvaneApp/Views/CancelByDefault.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace orvane {

using namespace design;

namespace {

// There is no default label, so a compiler can warn when a tint is added without a colour; the
// return after the switch covers a value outside the named ones.
DynamicColour colourOf(ChargeTint tint) {
    switch (tint) {
    case ChargeTint::signal:
        return Theme::signal;
    case ChargeTint::inkTertiary:
        return Theme::inkTertiary;
    case ChargeTint::warn:
        return Theme::warn;
    case ChargeTint::good:
        return Theme::good;
    case ChargeTint::bad:
        return Theme::bad;
    }
    return Theme::inkTertiary;
}

TokenLabel* wrapping(const QString& text, const QFont& font, DynamicColour colour,
                     QWidget* parent) {
    auto* label = new TokenLabel(text, font, colour, parent);
    label->setWordWrap(true);
    // Takes the card's width: the card's content hugs the left at its natural width, and a
    // wrapped text narrower than the card would be measured for one width and shown at another.
    QSizePolicy policy = label->sizePolicy(); // keeps the height for width of wrapping
    policy.setHorizontalPolicy(QSizePolicy::Expanding);
    label->setSizePolicy(policy);
    return label;
}

// The widget must not have a layout yet, because Qt refuses to install a second one. Callers that
// drop the returned pointer reach the layout later through widget->layout(), as addButton() does.
QHBoxLayout* row(QWidget* widget, int spacing) {
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A label led by a symbol, both in one colour.
QWidget* symbolLabel(const QString& symbol, const QString& text, double size, DynamicColour colour,
                     QWidget* parent) {
    auto* widget = new QWidget(parent);
    auto* layout = row(widget, 6);
    layout->addWidget(new SymbolView(symbol, size, colour, QSize(16, 16), widget));
    auto* label = new TokenLabel(text, uiFont(size), colour, widget);
    label->setObjectName(QStringLiteral("symbolText"));
    layout->addWidget(label);
    layout->addStretch(1);
    return widget;
}

} // namespace

ChargeControlCard::ChargeControlCard(AppModel& model, QWidget* parent)
    : Card(QString::fromUtf8(ChargeCardText::title), 22, parent), model_(model),
      refresh_(new RefreshScheduler([this] { rebuild(); }, this)) {
    setObjectName(QStringLiteral("chargeControlCard"));
    // rebuild() deletes the direct child widgets of body_, so the content sits in a container of
    // its own, apart from the card's title and badge. The layout installed here survives.
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("chargeCardBody"));
    auto* layout = new QVBoxLayout(body_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    content().addWidget(body_);

    // These signals can change which widgets exist, so they lead to a full rebuild. They leave the
    // choices alone: an unapplied limit survives a change of the busy flag.
    refresh_->follow(&model_.charge(), &ChargeModel::chargeStartingDidChange);
    refresh_->follow(&model_.charge(), &ChargeModel::chargeStateDidChange);
    refresh_->follow(&model_.charge(), &ChargeModel::chargeApplyingDidChange);
    refresh_->follow(&model_.charge(), &ChargeModel::chargeBusyDidChange);
    refresh_->follow(&model_.charge(), &ChargeModel::chargeLimitStatusDidChange);
    refresh_->follow(&model_, &AppModel::settingsDidChange);
    // A re-read configuration moves the slider, also over a position that was not applied.
    connect(&model_.charge(), &ChargeModel::chargeConfigDidChange, this, [this] {
        sync();
        refresh_->schedule();
    });
    // Every sample would rebuild the slider under the pointer: only the power row follows it.
    connect(&model_.live(), &LiveModel::snapshotDidChange, this, &ChargeControlCard::showPowerRow);
    // The order matters: rebuild() places the slider and the checkbox from limit_ and discharge_,
    // which sync() fills first. slider_ is still null here, so sync() itself schedules nothing.
    sync();
    rebuild();
}

// Replaces both choices with values from the model, so one that was not applied is lost. The
// widgets are not touched directly; when a slider exists, a scheduled rebuild redraws it at the
// new position.
void ChargeControlCard::sync() {
    limit_ = syncedLimit(model_.charge().chargeState(), model_.charge().chargeConfig(),
                         model_.settings().chargeCeilingPercent);
    discharge_ = model_.charge().chargeConfig().dischargeToLimit;
    if (slider_) {
        refresh_->schedule();
    }
}

// Rounds to the nearest step counted from the lowest selectable limit, not from zero. With a
// lowest of 50 and a step of 5, 73 gives (73 - 50) / 5 = 4.6, rounded to 5 steps, so 75; 130 is
// clamped to 100 and 20 is raised to 50. std::clamp needs lowest to be at most 100.
void ChargeControlCard::setLimit(double limit) {
    const double lowest = static_cast<double>(lowestSelectableLimit(model_.charge().chargeState()));
    const double stepped =
        lowest + std::round((limit - lowest) / chargeLimitStep) * chargeLimitStep;
    limit_ = std::clamp(stepped, lowest, 100.0);
    showLimitValue();
}

// Deletes widgets at once, so it must not run inside a signal of a control it is about to delete.
// Handlers in this card change a member and go through refresh_ or showLimitValue() instead.
void ChargeControlCard::rebuild() {
    const bool starting = model_.charge().chargeStarting();
    const auto& state = model_.charge().chargeState();
    presentation_ = chargePresentation(starting, state);
    // Disables the controls inside the card too, so no second operation can be started from here
    // while one is busy.
    setEnabled(!model_.charge().chargeBusy());

    const auto badge = chargeBadge(starting, state, model_.charge().chargeApplying());
    // The badge lives outside body_ and is replaced when its text differs. On the first pass
    // badge_ is null, and deleting null does nothing.
    if (!badge_ || badge_->text() != toQString(badge.text)) {
        delete badge_;
        badge_ = new Badge(toQString(badge.text), colourOf(badge.tint));
        badge_->setObjectName(QStringLiteral("chargeBadge"));
        setTrailing(badge_);
    }

    // These point at widgets deleted just below. showPowerRow() and showLimitValue() test them for
    // null, so clearing them keeps later calls from reaching a deleted widget; outside the running
    // presentation they stay null.
    slider_ = nullptr;
    limitValue_ = nullptr;
    apply_ = nullptr;
    dischargeBox_ = nullptr;
    powerRow_ = nullptr;
    // Direct children are enough, since each takes its own descendants with it; a deeper search
    // would also list widgets already deleted by their parent.
    qDeleteAll(body_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));

    switch (presentation_) {
    case ChargePresentation::starting: {
        auto* busy = new BusyLabel(QString::fromUtf8(ChargeCardText::starting), body_);
        busy->setObjectName(QStringLiteral("startingRow"));
        body_->layout()->addWidget(busy);
        body_->layout()->addWidget(wrapping(QString::fromUtf8(ChargeCardText::startingDetail),
                                            uiFont(12), Theme::inkSecondary, body_));
        break;
    }
    // The cases that read the variant with std::get rely on chargePresentation() naming the
    // alternative that state really holds; with another one std::get throws.
    case ChargePresentation::unsupported:
        addUnsupported(std::get<ChargeControlState::Unsupported>(state.value).reason);
        break;
    case ChargePresentation::conflict:
        addConflict(std::get<ChargeControlState::Conflict>(state.value));
        break;
    case ChargePresentation::notInstalled: {
        const auto& verification =
            std::get<ChargeControlState::NotInstalled>(state.value).verification;
        addIntro(verification);
        auto* buttons = new QWidget(body_);
        row(buttons, 10);
        auto* setUp = addButton(true, ChargeCardText::setUp, buttons);
        setUp->setObjectName(QStringLiteral("setUpButton"));
        // With KeysPresentUnverified the button waits for the opt-in: ticking the box from
        // addIntro() sets allowUnverified_ and schedules a rebuild, which creates the button
        // enabled. With another verification it is enabled from the start.
        setUp->setEnabled(
            !std::holds_alternative<ChargeHardwareVerification::KeysPresentUnverified>(
                verification.value) ||
            allowUnverified_);
        connect(setUp, &QAbstractButton::clicked, this, &ChargeControlCard::showInstall);
        static_cast<QHBoxLayout*>(buttons->layout())->addStretch(1);
        body_->layout()->addWidget(buttons);
        break;
    }
    case ChargePresentation::needsUpdate: {
        addNotice(false, ChargeCardText::updateTitle, ChargeCardText::updateMessage);
        addIntro(std::get<ChargeControlState::NeedsUpdate>(state.value).verification);
        auto* buttons = new QWidget(body_);
        row(buttons, 10);
        auto* update = addButton(true, ChargeCardText::update, buttons);
        update->setObjectName(QStringLiteral("updateButton"));
        connect(update, &QAbstractButton::clicked, this, &ChargeControlCard::showInstall);
        static_cast<QHBoxLayout*>(buttons->layout())->addStretch(1);
        body_->layout()->addWidget(buttons);
        break;
    }
    case ChargePresentation::installedNotRunning: {
        addNotice(true, ChargeCardText::notRespondingTitle, ChargeCardText::notRespondingMessage);
        auto* buttons = new QWidget(body_);
        row(buttons, 10);
        auto* reinstall = addButton(true, ChargeCardText::reinstall, buttons);
        reinstall->setObjectName(QStringLiteral("reinstallButton"));
        connect(reinstall, &QAbstractButton::clicked, this, &ChargeControlCard::showInstall);
        auto* remove = addButton(false, ChargeCardText::remove, buttons);
        remove->setObjectName(QStringLiteral("removeButton"));
        connect(remove, &QAbstractButton::clicked, this, &ChargeControlCard::confirmRemove);
        static_cast<QHBoxLayout*>(buttons->layout())->addStretch(1);
        body_->layout()->addWidget(buttons);
        break;
    }
    case ChargePresentation::running:
        addRunning(std::get<ChargeControlState::Running>(state.value));
        break;
    }
}

void ChargeControlCard::addNotice(bool warning, const std::string& title,
                                  const std::string& message) {
    NoticeView::Content content;
    content.kind = warning ? NoticeKind::warning : NoticeKind::info;
    content.title = toQString(title);
    content.message = toQString(message);
    auto* notice = new NoticeView(std::move(content), body_);
    body_->layout()->addWidget(notice);
}

// The row must already have its layout from the helper row(), because the button is added through
// row->layout(). Inside this method the parameter hides that helper.
StyledButton* ChargeControlCard::addButton(bool primary, const char* text, QWidget* row) {
    StyledButton* button = primary
                               ? static_cast<StyledButton*>(new PrimaryButton(toQString(text), row))
                               : static_cast<StyledButton*>(new QuietButton(toQString(text), row));
    row->layout()->addWidget(button);
    return button;
}

void ChargeControlCard::addUnsupported(const std::string& reason) {
    NoticeView::Content content;
    content.kind = NoticeKind::unsupported;
    content.title = QString::fromUtf8(ChargeCardText::unsupportedTitle);
    content.message = toQString(reason);
    auto* notice = new NoticeView(std::move(content), body_);
    notice->setObjectName(QStringLiteral("unsupportedNotice"));
    body_->layout()->addWidget(notice);
    addAdvice();
}

void ChargeControlCard::addConflict(const ChargeControlState::Conflict& conflict) {
    NoticeView::Content content;
    content.kind = NoticeKind::warning;
    content.title = toQString(conflictTitle(conflict.limiter));
    content.message =
        toQString(conflictMessage(model_.charge().chargeLimitStatus(), conflict.limiter));
    auto* notice = new NoticeView(std::move(content), body_);
    notice->setObjectName(QStringLiteral("conflictNotice"));
    body_->layout()->addWidget(notice);
    // The notice stands alone unless the conflict reports an installed daemon, as there is
    // otherwise nothing to remove.
    if (conflict.daemonInstalled) {
        auto* buttons = new QWidget(body_);
        row(buttons, 10);
        auto* remove = addButton(false, ChargeCardText::removeOwnService, buttons);
        remove->setObjectName(QStringLiteral("removeButton"));
        connect(remove, &QAbstractButton::clicked, this, &ChargeControlCard::confirmRemove);
        static_cast<QHBoxLayout*>(buttons->layout())->addStretch(1);
        body_->layout()->addWidget(buttons);
    }
}

// Shared by the first installation and the update. After the two texts a verified model gets a
// seal and the method ends, while an unverified one gets a warning and the opt-in checkbox.
void ChargeControlCard::addIntro(const ChargeHardwareVerification& verification) {
    const auto intro = chargeIntro(verification);
    auto* summary = wrapping(toQString(intro.summary), uiFont(12), Theme::inkSecondary, body_);
    summary->setObjectName(QStringLiteral("introSummary"));
    body_->layout()->addWidget(summary);
    body_->layout()->addWidget(
        wrapping(toQString(intro.howItWorks), uiFont(11), Theme::inkTertiary, body_));
    if (intro.kind != ChargeIntro::Kind::unverified) {
        auto* seal = symbolLabel(QStringLiteral("checkmark.seal"), toQString(intro.seal), 11,
                                 Theme::good, body_);
        seal->setObjectName(QStringLiteral("sealLabel"));
        body_->layout()->addWidget(seal);
        return;
    }
    addNotice(true, ChargeCardText::unverifiedTitle, ChargeCardText::unverifiedMessage);
    auto* optIn = new QCheckBox(QString::fromUtf8(ChargeCardText::unverifiedOptIn), body_);
    optIn->setObjectName(QStringLiteral("allowUnverifiedBox"));
    optIn->setFont(uiFont(12));
    // Restored before the connection is made. On a new box setChecked(true) emits toggled, so with
    // the order reversed each rebuild with the opt-in given would schedule the next one.
    optIn->setChecked(allowUnverified_);
    connect(optIn, &QCheckBox::toggled, this, [this](bool checked) {
        allowUnverified_ = checked;
        // A direct rebuild() here would delete this box while it is still emitting toggled.
        refresh_->schedule();
    });
    body_->layout()->addWidget(optIn);
}

void ChargeControlCard::addAdvice() {
    auto* advice = new QWidget(body_);
    advice->setObjectName(QStringLiteral("advice"));
    auto* layout = new QVBoxLayout(advice);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(new TokenLabel(QString::fromUtf8(ChargeCardText::adviceTitle),
                                     uiFont(12, QFont::DemiBold), Theme::ink, advice));
    layout->addWidget(wrapping(QString::fromUtf8(ChargeCardText::advice), uiFont(12),
                               Theme::inkSecondary, advice));
    if (const auto detail = adviceDetail(model_.charge().chargeLimitStatus())) {
        layout->addWidget(wrapping(toQString(*detail), uiFont(11), Theme::inkTertiary, advice));
    }
    body_->layout()->addWidget(advice);
}

// end and canDischarge are worked out once and steer the rest: end picks between the travel label
// with its end button and the two start buttons, canDischarge decides whether the checkbox exists.
// The two notices are checked independently and can appear together.
void ChargeControlCard::addRunning(const ChargeControlState::Running& running) {
    const auto& status = running.status;
    const auto end = travelEnd(model_.charge().chargeConfig(), model_.clock().now());
    const bool canDischarge = canRunFromBattery(status);
    if (const auto notice = runningStatusNotice(status, end.has_value(), canDischarge)) {
        addNotice(notice->warning, notice->title, notice->message);
    }
    if (const auto notice = changedSystemLimitNotice(status, end.has_value())) {
        addNotice(notice->warning, notice->title, notice->message);
    }

    auto* limitRow = new QWidget(body_);
    auto* limitLayout = row(limitRow, 14);
    limitLayout->addWidget(new TokenLabel(QString::fromUtf8(ChargeCardText::stopChargingAt),
                                          uiFont(13), Theme::ink, limitRow));
    const int lowest = static_cast<int>(lowestSelectableLimit(model_.charge().chargeState()));
    slider_ = new QSlider(Qt::Horizontal, limitRow);
    slider_->setObjectName(QStringLiteral("limitSlider"));
    slider_->setAccessibleName(QString::fromUtf8(ChargeCardText::sliderName));
    // One slider step is one selectable limit.
    slider_->setRange(0, (100 - lowest) / chargeLimitStep);
    slider_->setPageStep(1);
    // The inverse of the conversion in the handler below. With a lowest of 50 and a step of 5 the
    // range is 0 to 10; a limit_ of 80 gives (80 - 50) / 5 = 6, and step 6 gives 50 + 5 * 6 = 80
    // again.
    slider_->setValue(static_cast<int>(std::round((limit_ - lowest) / chargeLimitStep)));
    slider_->setMaximumWidth(320);
    slider_->setMinimumWidth(200);
    // Connected after setRange() and setValue(), so placing the handle during a rebuild does not
    // call setLimit() and alter limit_.
    connect(slider_, &QSlider::valueChanged, this,
            [this, lowest](int step) { setLimit(lowest + chargeLimitStep * step); });
    limitLayout->addWidget(slider_);
    limitValue_ = new TokenLabel(QString(), uiFont(14, QFont::DemiBold), Theme::ink, limitRow);
    limitValue_->setObjectName(QStringLiteral("limitValue"));
    limitValue_->setFixedWidth(120);
    limitLayout->addWidget(limitValue_);
    apply_ = addButton(true, ChargeCardText::apply, limitRow);
    apply_->setObjectName(QStringLiteral("applyButton"));
    connect(apply_, &QAbstractButton::clicked, this, [this] {
        // Reads both members at the time of the click, so it sends the latest choices. The limit
        // goes out as a whole number: 82.5 would be sent as 82.
        model_.charge().setChargeLimit(static_cast<std::int64_t>(std::trunc(limit_)), discharge_);
    });
    limitLayout->addStretch(1);
    body_->layout()->addWidget(limitRow);

    if (canDischarge) {
        dischargeBox_ = new QCheckBox(QString::fromUtf8(ChargeCardText::runFromBattery), body_);
        dischargeBox_->setObjectName(QStringLiteral("dischargeBox"));
        dischargeBox_->setFont(uiFont(12));
        dischargeBox_->setChecked(discharge_);
        // The box shows the choice; ticking asks first, so a click alone never ticks it.
        connect(dischargeBox_, &QAbstractButton::clicked, this, [this](bool checked) {
            // Qt has already flipped the box when clicked arrives, and checked holds the new
            // state. Unticking sets it back for a moment, then clears discharge_ and lets
            // showLimitValue() untick it; ticking leaves it unticked until the question is
            // confirmed. setChecked() does not emit clicked, so the handler is not re-entered.
            dischargeBox_->setChecked(discharge_);
            if (checked) {
                confirmDischarge();
            } else {
                discharge_ = false;
                showLimitValue();
            }
        });
        body_->layout()->addWidget(dischargeBox_);
    }
    showLimitValue();

    auto* travelRow = new QWidget(body_);
    travelRow->setObjectName(QStringLiteral("travelRow"));
    auto* travelLayout = row(travelRow, 14);
    if (end) {
        auto* label = symbolLabel(QStringLiteral("airplane"), toQString(travelText(*end)), 12,
                                  Theme::signal, travelRow);
        label->setObjectName(QStringLiteral("travelLabel"));
        travelLayout->addWidget(label);
        auto* endNow = addButton(false, ChargeCardText::endNow, travelRow);
        endNow->setObjectName(QStringLiteral("endTravelButton"));
        connect(endNow, &QAbstractButton::clicked, this,
                [this] { model_.charge().setTravelMode(0); });
    } else {
        travelLayout->addWidget(new TokenLabel(QString::fromUtf8(ChargeCardText::needFull),
                                               uiFont(12), Theme::inkSecondary, travelRow));
        // Taken from the model's configuration, not from the slider: with a configured limit of 0
        // both start buttons are disabled, whatever position has been picked but not applied.
        const bool limited = model_.charge().chargeConfig().limit != 0;
        auto* twelve = addButton(false, ChargeCardText::travel12, travelRow);
        twelve->setObjectName(QStringLiteral("travel12Button"));
        twelve->setEnabled(limited);
        connect(twelve, &QAbstractButton::clicked, this,
                [this] { model_.charge().setTravelMode(12); });
        auto* day = addButton(false, ChargeCardText::travel24, travelRow);
        day->setObjectName(QStringLiteral("travel24Button"));
        day->setEnabled(limited);
        connect(day, &QAbstractButton::clicked, this,
                [this] { model_.charge().setTravelMode(24); });
    }
    travelLayout->addStretch(1);
    auto* remove = addButton(false, ChargeCardText::removeService, travelRow);
    remove->setObjectName(QStringLiteral("removeButton"));
    connect(remove, &QAbstractButton::clicked, this, &ChargeControlCard::confirmRemove);
    body_->layout()->addWidget(travelRow);

    body_->layout()->addWidget(new Divider(Qt::Horizontal, body_));

    auto* statusRow = new QWidget(body_);
    statusRow->setObjectName(QStringLiteral("statusRows"));
    auto* statusLayout = row(statusRow, 28);
    const auto rows =
        chargeStatusRows(status, model_.live().snapshot().battery.externalPowerConnected);
    for (std::size_t index = 0; index < rows.size(); ++index) {
        auto* keyValue = new KeyValueRow(toQString(rows[index].key), toQString(rows[index].value),
                                         false, statusRow);
        keyValue->valueLabel()->setWordWrap(false);
        statusLayout->addWidget(keyValue, 0, Qt::AlignVCenter);
        // Kept so that showPowerRow() can renew this one value. chargePowerRowIndex has to match
        // the order in which chargeStatusRows() returns its rows.
        if (index == chargePowerRowIndex) {
            powerRow_ = keyValue;
        }
    }
    statusLayout->addStretch(1);
    body_->layout()->addWidget(statusRow);

    auto* footnote =
        wrapping(toQString(chargeFootnote(status)), uiFont(10), Theme::inkTertiary, body_);
    footnote->setObjectName(QStringLiteral("footnote"));
    body_->layout()->addWidget(footnote);
}

// Sets the text of the existing row and leaves the other widgets alone. Both conditions are
// needed: powerRow_ is null outside the running presentation, and the model may have left the
// running state before the rebuild that removes the row.
void ChargeControlCard::showPowerRow() {
    const auto* running =
        std::get_if<ChargeControlState::Running>(&model_.charge().chargeState().value);
    if (!powerRow_ || !running) {
        return;
    }
    const auto rows =
        chargeStatusRows(running->status, model_.live().snapshot().battery.externalPowerConnected);
    powerRow_->valueLabel()->setText(toQString(rows[chargePowerRowIndex].value));
}

// Works without a rebuild, so a slider being dragged survives its own changes. The null checks let
// it be called in a presentation that lacks these controls, as setLimit() may do.
void ChargeControlCard::showLimitValue() {
    if (limitValue_) {
        limitValue_->setText(toQString(limitValueText(limit_)));
    }
    if (apply_) {
        apply_->setEnabled(applyEnabled(limit_, discharge_, model_.charge().chargeConfig()));
    }
    if (dischargeBox_) {
        dischargeBox_->setChecked(discharge_);
        // At 100 the box is disabled, but discharge_ keeps its value: back at 95 it can be used
        // again with the same tick.
        dischargeBox_->setEnabled(limit_ < 100);
    }
}

// open() returns at once, so the answer arrives through a signal: removal starts from the
// confirming button, and closing the box in another way changes nothing. dialog_ is a QPointer and
// turns null by itself once WA_DeleteOnClose has deleted the box.
void ChargeControlCard::confirmRemove() {
    auto* box = new QMessageBox(
        QMessageBox::Warning, QString::fromUtf8(ChargeCardText::removeTitle),
        QString::fromUtf8(ChargeCardText::removeMessage), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("removeConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto* remove = box->addButton(QString::fromUtf8(ChargeCardText::removeConfirm),
                                  QMessageBox::DestructiveRole);
    addCancelByDefault(*box, QString::fromUtf8(ChargeCardText::cancel));
    connect(remove, &QAbstractButton::clicked, this,
            [this] { model_.charge().uninstallChargeControl(); });
    dialog_ = box;
    box->open();
}

// Confirming changes discharge_ and no more; the model learns of it through Apply. Cancel has
// nothing to undo, because the click handler has already unticked the box. If a rebuild replaces
// the box meanwhile, showLimitValue() works on the new one or finds null.
void ChargeControlCard::confirmDischarge() {
    auto* box = new QMessageBox(
        QMessageBox::Question, QString::fromUtf8(ChargeCardText::dischargeTitle),
        QString::fromUtf8(ChargeCardText::dischargeMessage), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("dischargeConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto* enable =
        box->addButton(QString::fromUtf8(ChargeCardText::enable), QMessageBox::AcceptRole);
    box->addButton(QString::fromUtf8(ChargeCardText::cancel), QMessageBox::RejectRole);
    connect(enable, &QAbstractButton::clicked, this, [this] {
        discharge_ = true;
        showLimitValue();
    });
    dialog_ = box;
    box->open();
}

// Set up, update and reinstall all lead here. The sheet gets the opt-in by value, and starting the
// installation is its task.
void ChargeControlCard::showInstall() {
    auto* sheet = new ChargeInstallSheet(model_, allowUnverified_, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    dialog_ = sheet;
    sheet->open();
}

} // namespace orvane

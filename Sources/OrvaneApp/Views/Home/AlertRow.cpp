/*
 * Turns one alert into a row of widgets and its button presses into calls on the app model. The
 * constructor asks for the actions that suit the alert and the current processes, makes one button
 * for each and sends its click to the handler; a dismiss button comes last. The handler sets a CPU
 * limit, asks for an app to quit or moves to another section. The row keeps its own copy of the
 * alert, and since a model call may destroy the row, the click code works from local copies.
 */
#include "OrvaneApp/Views/Home/AlertRow.hpp"

#include "OrvaneApp/Design/FlowLayout.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Policies/PolicyModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Home/HomeRules.hpp"
#include "OrvaneApp/Views/Home/HomeText.hpp"
#include "OrvaneApp/Views/QtText.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

namespace {

DynamicColour toneColour(AlertTone tone) {
    switch (tone) {
    case AlertTone::bad:
        return Theme::bad;
    case AlertTone::warn:
        return Theme::warn;
    case AlertTone::info:
        return Theme::info;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new tone is left out.
    return Theme::info;
}

} // namespace

AlertRow::AlertRow(AppModel& model, SystemAlert alert, QWidget* parent)
    : QWidget(parent), model_(model), alert_(std::move(alert)) {
    setObjectName(QStringLiteral("alertRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* symbol = new SymbolView(toQString(alertSymbol(alert_.severity)), 15,
                                  toneColour(alertTone(alert_.severity)), QSize(18, 18), this);
    symbol->setObjectName(QStringLiteral("alertSymbol"));
    row->addWidget(symbol, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    auto* title =
        new TokenLabel(toQString(alert_.title), uiFont(13, QFont::DemiBold), Theme::ink, this);
    title->setObjectName(QStringLiteral("alertTitle"));
    title->setWordWrap(true);
    heading->addWidget(title, 1, Qt::AlignBaseline);
    auto* time = new TokenLabel(toQString(alertTime(alert_.createdAt)), tokenFont(FontToken::micro),
                                Theme::inkTertiary, this);
    time->setObjectName(QStringLiteral("alertTime"));
    heading->addWidget(time, 0, Qt::AlignBaseline | Qt::AlignRight);
    column->addLayout(heading);
    auto* message =
        new TokenLabel(toQString(alert_.message), uiFont(12), Theme::inkSecondary, this);
    message->setObjectName(QStringLiteral("alertMessage"));
    message->setWordWrap(true);
    column->addWidget(message);

    auto* buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("alertButtons"));
    auto* flow = new FlowLayout(6, 6, buttons);
    flow->setContentsMargins(0, 4, 0, 0);
    // The reference captures hold because the lambda is called only within the constructor. The
    // tooltip stays unset when there is no help text.
    const auto add = [&](const std::string& label, const std::string& help) {
        auto* button = new QuietButton(toQString(label), buttons);
        button->setButtonSize(ButtonSize::compact);
        if (!help.empty()) {
            button->setToolTip(toQString(help));
        }
        flow->addWidget(button);
        return button;
    };
    // The processes are read once, here, so the buttons do not follow later snapshots while the
    // row lives.
    for (const AlertAction& action : alertActions(alert_, model_.live().snapshot().processes)) {
        auto* button = add(action.label, action.help);
        // The action is captured by value because the loop variable and the list behind it are
        // gone when a click arrives.
        connect(button, &QAbstractButton::clicked, this, [this, action] { run(action); });
    }
    auto* dismiss = add(HomeText::dismiss, {});
    dismiss->setObjectName(QStringLiteral("dismissAlert"));
    connect(dismiss, &QAbstractButton::clicked, this, [this] {
        // The model drops the row from its list; nothing here may run after that.
        const SystemAlert alert = alert_;
        model_.live().dismiss(alert);
    });
    column->addWidget(buttons);
    row->addLayout(column, 1);
}

void AlertRow::run(const AlertAction& action) {
    // Copies: the model's answer may rebuild the list, and this row with it.
    AppModel& model = model_;
    const SystemAlert alert = alert_;
    switch (action.kind) {
    case AlertActionKind::limitToOneCore:
        // `action` lives in the click handler that belongs to the button, so it may go with the
        // row during this call; the dismissal uses only the local copies.
        model.policies().setCPULimit(action.subject, 100);
        model.live().dismiss(alert);
        return;
    case AlertActionKind::quit:
        // Told on Home, where the alert asked.
        model.quitApp(action.subject, ActionArea::general);
        return;
    case AlertActionKind::showInActivity:
    case AlertActionKind::showWhatIsUsingIt:
        model.go(AppSection::activity, 0);
        return;
    case AlertActionKind::freeUpSpace:
        // The tab is set before the section changes, so the cleanup screen need not switch after
        // it is shown.
        model.cleanup().showTab(0);
        model.go(AppSection::cleanup);
        return;
    case AlertActionKind::showTheHeat:
        model.go(AppSection::health);
        return;
    case AlertActionKind::openBattery:
        model.go(AppSection::battery);
        return;
    }
}

} // namespace orvane

/*
 * Builds a page that shows whether Full Disk Access is granted and keeps it current while the page
 * lives. The constructor creates the status labels empty, connects the model's signals, and leaves
 * the filling to `refresh`. `watch` only asks the model to look again; a change comes back through
 * the model's signal, which runs `refresh`. The checkbox works both ways: a user's click writes
 * the setting, and a settings change from elsewhere is copied back into the box.
 */
#include "OrvaneApp/Views/Onboarding/AccessStep.hpp"

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneApp/Views/Onboarding/OnboardingBlocks.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvane {

using namespace design;
namespace Text = OnboardingText;

AccessStep::AccessStep(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("accessStep"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addWidget(
        OnboardingBlocks::heading(Text::accessTitle, QString::fromUtf8(Text::accessText)));

    Card* access = OnboardingBlocks::card();
    access->setObjectName(QStringLiteral("accessCard"));
    // Kept as a member because `refresh` later inserts the symbol into this row's layout.
    statusRow_ = new QWidget;
    auto* status = new QHBoxLayout(statusRow_);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new TokenLabel({}, uiFont(14, QFont::DemiBold), Theme::ink);
    title_->setObjectName(QStringLiteral("accessStatus"));
    detail_ = new TokenLabel({}, uiFont(12), Theme::inkSecondary);
    detail_->setWordWrap(true);
    texts->addWidget(title_);
    texts->addWidget(detail_);
    status->addLayout(texts, 1);
    open_ = new QuietButton(QString::fromUtf8(Text::openFullDiskAccess));
    open_->setObjectName(QStringLiteral("openFullDiskAccess"));
    connect(open_, &QAbstractButton::clicked, this,
            [this] { model_.openFullDiskAccessSettings(); });
    status->addWidget(open_);
    access->content().addWidget(statusRow_);

    instructions_ = new QWidget;
    auto* steps = new QVBoxLayout(instructions_);
    steps->setContentsMargins(0, 10, 0, 0);
    steps->setSpacing(4);
    // The index starts at 0 and the shown number at 1, so the first instruction is numbered 1.
    for (std::size_t index = 0; index < Text::accessInstructions.size(); ++index) {
        steps->addWidget(OnboardingBlocks::instruction(static_cast<int>(index) + 1,
                                                       Text::accessInstructions[index]));
    }
    askPerFolder_ = new QCheckBox(QString::fromUtf8(Text::askPerFolder));
    askPerFolder_->setObjectName(QStringLiteral("askPerFolder"));
    askPerFolder_->setFont(uiFont(12));
    // Set before `toggled` is connected, so the initial value cannot reach the handler below.
    askPerFolder_->setChecked(model_.settings().askPerFolder);
    // Only the user's changes are saved; showing the stored value saves nothing.
    connect(askPerFolder_, &QCheckBox::toggled, this, [this](bool on) {
        if (model_.settings().askPerFolder == on) {
            return;
        }
        // The value is written before `settingsChanged`, so whatever reacts to that call already
        // reads the new one. With false stored, a tick arrives as true, passes the test above and
        // is stored once.
        model_.mutateSettings([on](AppSettings& settings) { settings.askPerFolder = on; });
        model_.settingsChanged();
    });
    // The checkbox sits inside the instructions, so it disappears with them once access is
    // granted.
    steps->addWidget(askPerFolder_);
    access->content().addWidget(instructions_);
    column->addWidget(access);

    Card* permissions = OnboardingBlocks::card();
    permissions->content().setSpacing(14);
    for (const auto& point : Text::permissionPoints) {
        permissions->content().addWidget(OnboardingBlocks::point(point));
    }
    column->addWidget(permissions);

    connect(&model_, &AppModel::fullDiskAccessGrantedDidChange, this, &AccessStep::refresh);
    connect(&model_, &AppModel::settingsDidChange, this, [this] {
        // Without the blocker, `setChecked` would emit `toggled` and run the saving handler for a
        // change the user did not make here.
        const QSignalBlocker quiet(askPerFolder_);
        askPerFolder_->setChecked(model_.settings().askPerFolder);
    });
    // Both calls come last: `refresh` touches the labels, the button and the instructions, so
    // these must exist, and the signal must be connected before the first check can report a
    // change.
    refresh();
    watch();
}

void AccessStep::refresh() {
    const bool granted = model_.fullDiskAccessGranted();
    // Null on the first run, where delete does nothing. Later the old symbol leaves the layout as
    // it is destroyed, so the row never holds two.
    delete symbol_;
    symbol_ = new SymbolView(granted ? QStringLiteral("checkmark.seal.fill")
                                     : QStringLiteral("lock.circle"),
                             22, granted ? Theme::good : Theme::warn, QSize(28, 28));
    symbol_->setObjectName(QStringLiteral("accessSymbol"));
    // The cast holds only because the constructor gives this row a QHBoxLayout; change both
    // together. Index 0 puts the symbol before the texts.
    static_cast<QHBoxLayout*>(statusRow_->layout())->insertWidget(0, symbol_);
    title_->setText(QString::fromUtf8(granted ? Text::accessOn : Text::accessOff));
    detail_->setText(QString::fromUtf8(granted ? Text::accessOnDetail : Text::accessOffDetail));
    open_->setVisible(!granted);
    instructions_->setVisible(!granted);
}

// Each run books the next one, so the single call in the constructor keeps the checks going.
// Calling it from another place would start a second series beside the first.
void AccessStep::watch() {
    model_.refreshFullDiskAccess();
    model_.clock().schedule(std::chrono::milliseconds(watchMilliseconds), this,
                            [this] { watch(); });
}

} // namespace orvane

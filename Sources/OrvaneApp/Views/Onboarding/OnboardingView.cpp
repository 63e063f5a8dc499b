/*
 * Runs the onboarding dialog: a painted step row on top, a scroll area with the current step, and
 * a footer with the back and primary buttons. Every move goes through goTo, which clamps the step,
 * updates the row and buttons and builds the step's widget anew. Choices that must outlive a step
 * are therefore kept in the dialog's aiState_. The last press only tells the model that onboarding
 * is complete; the model's change signals then lead to followModel, which closes the dialog.
 */
#include "OrvaneApp/Views/Onboarding/OnboardingView.hpp"

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/Divider.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/WindowBackdrop.hpp"
#include "OrvaneApp/Model/Assistant/AssistantModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Onboarding/OnboardingBlocks.hpp"
#include "OrvaneApp/Views/Onboarding/ThisComputerStep.hpp"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvane {

using namespace design;
namespace Text = OnboardingText;

namespace {

// Disc diameter, spacing and connector length for the step row. sizeHint also uses the diameter,
// so a larger disc makes the row taller.
constexpr double circle = 18;
constexpr double gap = 6;
constexpr double lineWidth = 40;

// Builds the heading and two cards, one for the privacy points and one for the permission points.
// The widget is returned without a parent; goTo gives it one by adding it to the holder's layout.
QWidget* privacyStep() {
    auto* step = new QWidget;
    step->setObjectName(QStringLiteral("privacyStep"));
    auto* column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addWidget(
        OnboardingBlocks::heading(Text::privacyTitle, QString::fromUtf8(Text::privacyText)));
    Card* card = OnboardingBlocks::card();
    card->content().setSpacing(14);
    for (const auto& point : Text::privacyPoints) {
        card->content().addWidget(OnboardingBlocks::point(point));
    }
    column->addWidget(card);
    Card* later = OnboardingBlocks::card();
    later->setObjectName(QStringLiteral("askedLater"));
    later->content().setSpacing(14);
    for (const auto& point : Text::permissionPoints) {
        later->content().addWidget(OnboardingBlocks::point(point));
    }
    column->addWidget(later);
    return step;
}

} // namespace

StepIndicator::StepIndicator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("stepIndicator"));
    // step_ is already 0, but the call also sets the accessible name, which would otherwise be
    // missing until the first move.
    setStep(0);
}

// The accessible name is refreshed together with the number, because the titles are painted rather
// than built as labels and a screen reader cannot find them.
void StepIndicator::setStep(int step) {
    step_ = step;
    setAccessibleName(QString::fromStdString(Text::stepAccessibility(step)));
    update();
}

QSize StepIndicator::sizeHint() const {
    // The height is 24 above the disc, 18 below it and the disc itself: 24 + 18 + 18 = 60.
    // paintEvent places the disc by the same 24, so the two must change together. The width is
    // simply the current one.
    return QSize(width(), 24 + 18 + static_cast<int>(circle));
}

void StepIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // x runs from left to right and each item moves it on by its own width plus the gap. The first
    // disc covers 28 to 46, so its title starts at 28 + 18 + 6 = 52. The vertical centre is 24 + 9
    // = 33.
    double x = 28;
    const double centre = 24 + circle / 2;
    for (int index = 0; index < static_cast<int>(Text::steps.size()); ++index) {
        // Steps already passed and the current one get the accent disc, while only the current one
        // gets the bold title further down.
        const bool reached = index <= step_;
        const QRectF disc(x, centre - circle / 2, circle, circle);
        painter.setPen(Qt::NoPen);
        painter.setBrush((reached ? Theme::signal : Theme::well).resolve(*this));
        painter.drawEllipse(disc);
        // White on the accent in the light appearance, near-black in the dark one.
        const QColor onDisc =
            appearance(*this) == Appearance::dark ? QColor(0x1A, 0x12, 0x05) : QColor(Qt::white);
        painter.setPen(reached ? onDisc : Theme::inkTertiary.resolve(*this));
        painter.setFont(uiFont(10, QFont::Bold));
        painter.drawText(disc, Qt::AlignCenter, QString::number(index + 1));
        x += circle + gap;
        const bool current = index == step_;
        const QFont font = uiFont(12, current ? QFont::DemiBold : QFont::Normal);
        painter.setFont(font);
        painter.setPen((current ? Theme::ink : Theme::inkTertiary).resolve(*this));
        const QString title = QString::fromUtf8(Text::steps[static_cast<std::size_t>(index)]);
        // The title is measured with the font it is drawn in. The semi-bold current title can be
        // wider than a normal one, so the later items may shift as the step changes.
        const double titleWidth = QFontMetricsF(font).horizontalAdvance(title);
        painter.drawText(QRectF(x, centre - 10, titleWidth + 2, 20),
                         Qt::AlignVCenter | Qt::AlignLeft, title);
        x += titleWidth + gap;
        // The connector line goes between steps only, so none follows the last.
        if (index + 1 < static_cast<int>(Text::steps.size())) {
            painter.fillRect(QRectF(x, centre - 0.5, lineWidth, 1), Theme::hairline.resolve(*this));
            x += lineWidth + gap;
        }
    }
}

// The widgets are created without parents and get them through the layouts. goTo(0) has to stay at
// the end, since it uses the indicator, both buttons and the scroll area.
OnboardingView::OnboardingView(AppModel& model, QWidget* parent)
    : QDialog(parent), model_(model), indicator_(new StepIndicator), scroll_(new QScrollArea),
      back_(new QuietButton(QString::fromUtf8(Text::back))),
      primary_(new PrimaryButton(QString::fromUtf8(Text::continueLabel))) {
    setObjectName(QStringLiteral("onboarding"));
    setWindowTitle(QStringLiteral("Kestrin"));
    setFixedSize(width, height);
    setModal(true);
    // No close button: only completing onboarding ends the sheet.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* backdrop = new WindowBackdrop(Theme::signal);
    outer->addWidget(backdrop);
    auto* column = new QVBoxLayout(backdrop);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(indicator_);

    scroll_->setObjectName(QStringLiteral("onboardingContent"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll_, 1);
    column->addWidget(new Divider(Qt::Horizontal));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(28, 16, 28, 16);
    back_->setObjectName(QStringLiteral("back"));
    primary_->setObjectName(QStringLiteral("primary"));
    footer->addWidget(back_);
    footer->addStretch(1);
    footer->addWidget(primary_);
    column->addLayout(footer);

    connect(back_, &QAbstractButton::clicked, this, [this] { goTo(step_ - 1); });
    connect(primary_, &QAbstractButton::clicked, this, &OnboardingView::primaryPressed);
    // Any of these three signals may mean that onboarding is over. They share one slot, which asks
    // the model afresh instead of relying on which signal arrived.
    connect(&model_, &AppModel::settingsDidChange, this, &OnboardingView::followModel);
    connect(&model_, &AppModel::onboardingSuppressedDidChange, this, &OnboardingView::followModel);
    connect(&model_, &AppModel::onboardingForcedDidChange, this, &OnboardingView::followModel);
    goTo(0);
}

void OnboardingView::closeEvent(QCloseEvent* event) {
    event->ignore();
}

// Return and Enter press the primary button whichever widget passed the key up. Escape stops here,
// and other keys get the usual dialog handling.
void OnboardingView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        primary_->click();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        return;
    }
    QDialog::keyPressEvent(event);
}

void OnboardingView::goTo(int step) {
    // Clamping lets callers pass step_ - 1 or step_ + 1 unchecked: going back from step 0 gives
    // -1, which becomes 0 again.
    step_ = std::clamp(step, 0, Text::lastStep);
    indicator_->setStep(step_);
    back_->setVisible(step_ >= 1);
    primary_->setText(QString::fromStdString(Text::primaryLabel(step_)));
    // The new label may need a different width, so the footer layout is told to measure the button
    // again.
    primary_->updateGeometry();

    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(28, 0, 28, 12);
    column->setSpacing(20);
    switch (step_) {
    case 0:
        content_ = privacyStep();
        break;
    case Text::aiStep:
        // A new AIStep is made on each visit, so it is handed the state that the dialog keeps.
        content_ = new AIStep(model_, aiState_);
        break;
    default:
        content_ = new ThisComputerStep(model_);
        break;
    }
    column->addWidget(content_);
    column->addStretch(1);
    // The previous step goes with its holder.
    if (QWidget* previous = scroll_->takeWidget()) {
        previous->hide();
        previous->deleteLater();
    }
    scroll_->setWidget(holder);
    // The backdrop shows through the content, as it does around it.
    holder->setAutoFillBackground(false);
}

// The AI choice is applied before the step moves on, so leaving that step by the primary button
// saves it, while going back does not. On the last step the dialog stays open until the model
// reports the change.
void OnboardingView::primaryPressed() {
    if (step_ == Text::aiStep) {
        applyAIChoice();
    }
    if (step_ == Text::lastStep) {
        model_.completeOnboarding();
        return;
    }
    goTo(step_ + 1);
}

void OnboardingView::applyAIChoice() {
    // Continuing accepts the card shown; coming back keeps it.
    aiState_.picked = true;
    // The choice is judged by the model state and key at the moment of the press, not by what they
    // were when the step was built.
    const auto outcome =
        Text::applyAIChoice(aiState_.choice, model_.assistant().state().modelState.stateCase,
                            model_.assistant().cloudKeyStored());
    model_.changeSettings(
        [&outcome](AppSettings& settings) { settings.decisionsEngine = outcome.engine; });
    // The engine setting is changed before the download is asked for.
    if (outcome.startDownload) {
        model_.assistant().downloadModel();
    }
    // The note is kept in the dialog's state, because the step that could show it is about to be
    // replaced.
    if (outcome.note) {
        aiState_.note = QString::fromStdString(*outcome.note);
    }
}

void OnboardingView::followModel() {
    // The visibility test keeps a dialog that is not on screen from being finished, for instance
    // when a further signal comes after it has closed. done() is called directly because reject()
    // is empty and close events are ignored; it also emits finished, which WindowSheets waits for.
    if (!model_.showOnboarding() && isVisible()) {
        QDialog::done(QDialog::Accepted);
    }
}

} // namespace orvane

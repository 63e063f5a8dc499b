/*
 * Shows a modal sheet that explains the permission and closes when the model drops its prompt. The
 * model's prompt flag decides: the button for continuing without access only clears it, and
 * `followPrompt` closes the sheet in answer to the change signal. Showing the sheet starts
 * `watch`, which repeats through the model's clock until access is granted or the sheet is no
 * longer visible. Opening the settings leaves the sheet up, so the checks go on while the user is
 * away.
 */
#include "OrvaneApp/Views/Onboarding/FullDiskAccessSheet.hpp"

#include "OrvaneApp/Design/KeycapButton.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneApp/Views/Onboarding/FullDiskAccessText.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace orvane {

using namespace design;
namespace Text = FullDiskAccessText;

namespace {

// The steps' box: a pale accent panel with rounded corners.
class StepsBox : public QWidget {
protected:
    // A plain QWidget subclass has no background of its own, so the panel is painted here. The
    // accent is resolved at every paint instead of being stored.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(shape, withOpacity(Theme::signal.resolve(*this), 0.07));
    }
};

// The number on a pale accent circle.
class StepNumber : public QWidget {
public:
    // The fixed square makes the ellipse below a circle and keeps the step texts aligned, whatever
    // the digit's width.
    explicit StepNumber(int number) : number_(number) { setFixedSize(22, 22); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = Theme::signal.resolve(*this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(accent, 0.14));
        painter.drawEllipse(QRectF(rect()));
        // Text is drawn with the pen, which was switched off above so that the circle has no
        // outline. Without this line the number would not appear.
        painter.setPen(accent);
        painter.setFont(uiFont(12, QFont::DemiBold));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(number_));
    }

private:
    int number_;
};

} // namespace

FullDiskAccessSheet::FullDiskAccessSheet(AppModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setObjectName(QStringLiteral("fullDiskAccessSheet"));
    setWindowTitle(QString::fromUtf8(Text::title));
    setFixedWidth(width);
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(22);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(16);
    // Aligned to the top so that the symbol stays beside the title when the explanation wraps over
    // several lines.
    heading->addWidget(
        new SymbolView(QStringLiteral("lock.open.display"), 30, Theme::signal, QSize(44, 40)), 0,
        Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addWidget(
        new TokenLabel(QString::fromUtf8(Text::title), uiFont(20, QFont::DemiBold), Theme::ink));
    auto* explanation =
        new TokenLabel(QString::fromUtf8(Text::explanation), uiFont(13), Theme::inkSecondary);
    explanation->setWordWrap(true);
    texts->addWidget(explanation);
    heading->addLayout(texts, 1);
    column->addLayout(heading);

    auto* box = new StepsBox;
    box->setObjectName(QStringLiteral("stepsBox"));
    auto* steps = new QVBoxLayout(box);
    steps->setContentsMargins(18, 18, 18, 18);
    steps->setSpacing(10);
    // Rows are numbered from 1 in the array's order, so reordering the texts renumbers them.
    for (std::size_t index = 0; index < Text::steps.size(); ++index) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(new StepNumber(static_cast<int>(index) + 1), 0, Qt::AlignTop);
        auto* step = new TokenLabel(QString::fromUtf8(Text::steps[index]), uiFont(13), Theme::ink);
        step->setObjectName(QStringLiteral("step"));
        // The words between double asterisks are shown in bold, without the asterisks.
        step->setTextFormat(Qt::MarkdownText);
        step->setWordWrap(true);
        row->addWidget(step, 1);
        steps->addLayout(row);
    }
    column->addWidget(box);

    auto* note =
        new TokenLabel(QString::fromUtf8(Text::privacyNote), uiFont(11.5), Theme::inkTertiary);
    note->setWordWrap(true);
    column->addWidget(note);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    continueWithout_ = new QuietButton(QString::fromUtf8(Text::continueWithout));
    continueWithout_->setObjectName(QStringLiteral("continueWithout"));
    // Does not close the sheet itself: the cleared prompt comes back through the signal connected
    // at the end of this constructor.
    connect(continueWithout_, &QAbstractButton::clicked, this,
            [this] { model_.setFullDiskAccessPrompt(false); });
    buttons->addWidget(continueWithout_);
    buttons->addStretch(1);
    openSettings_ = new KeycapButton(QStringLiteral("⌘"), QString::fromUtf8(Text::openSettings));
    openSettings_->setObjectName(QStringLiteral("openSettings"));
    connect(openSettings_, &QAbstractButton::clicked, this,
            [this] { model_.openFullDiskAccessSettings(); });
    buttons->addWidget(openSettings_);
    column->addLayout(buttons);

    connect(&model_, &AppModel::fullDiskAccessPromptDidChange, this,
            &FullDiskAccessSheet::followPrompt);
}

void FullDiskAccessSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The watch lives while the sheet is on screen; its first check is made at once.
    watch();
}

// QDialog sends both Escape and the window's close button here. The prompt is cleared as well, so
// the model does not go on holding a prompt whose sheet is gone.
void FullDiskAccessSheet::reject() {
    model_.setFullDiskAccessPrompt(false);
    QDialog::reject();
}

void FullDiskAccessSheet::keyPressEvent(QKeyEvent* event) {
    // Return and the keypad's Enter press the settings button directly, and the early return keeps
    // QDialog from looking for a default button. Other keys go on to QDialog, which Escape needs
    // to reach `reject`.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openSettings_->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FullDiskAccessSheet::watch() {
    // Ends the series: nothing more is booked once the sheet is hidden or access is granted.
    // Without a grant, an open sheet checks at 0, 2 and 4 seconds, so `checks_` reaches 3; if the
    // third check finds the grant, the run at 6 seconds returns here uncounted.
    if (!isVisible() || model_.fullDiskAccessGranted()) {
        return;
    }
    ++checks_;
    model_.refreshFullDiskAccess();
    // Booked even if the refresh has just led to the sheet closing; that last run then stops at
    // the test above.
    model_.clock().schedule(std::chrono::milliseconds(watchMilliseconds), this,
                            [this] { watch(); });
}

void FullDiskAccessSheet::followPrompt() {
    // The signal also comes when the prompt is raised, which must not close anything, and a hidden
    // sheet has nothing to close. `done` is used instead of `reject`, which would clear the prompt
    // again.
    if (!model_.fullDiskAccessPrompt() && isVisible()) {
        QDialog::done(QDialog::Accepted);
    }
}

} // namespace orvane

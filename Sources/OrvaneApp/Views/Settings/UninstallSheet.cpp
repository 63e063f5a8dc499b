/*
 * Shows the uninstall dialog and takes it from choice to outcome. The constructor builds the fixed
 * parts, while everything that depends on state is made by rebuild() from the chosen option, the
 * working flag, the message and the report. Handlers therefore change those members first and call
 * rebuild() afterwards. A click on the uninstall button goes through start() to the model, whose
 * callback hands the report to showOutcome(), which stores either a message or the report and
 * rebuilds once more.
 */
#include "OrvaneApp/Views/Settings/UninstallSheet.hpp"

#include "OrvaneApp/Design/Keycap.hpp"
#include "OrvaneApp/Design/KeycapButton.hpp"
#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"
#include "OrvaneApp/Views/Settings/UninstallText.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {

using namespace design;
namespace Text = UninstallText;

namespace {

// The plan's box: a well-coloured panel with rounded corners.
class PlanBox : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(shape, Theme::well.resolve(*this));
    }
};

// Lays out one row per entry, the number in a fixed column so that wrapped text stays aligned
// beside it. The box is returned without a parent; the caller has to put it in a layout, which
// then gives it one. An empty list gives an empty box with just its margins.
QWidget* numberedLines(const std::vector<std::string>& lines) {
    auto* box = new PlanBox;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(4);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* number = new TokenLabel(QString::fromStdString(Text::stepNumber(index)), uiFont(12),
                                      Theme::inkTertiary);
        number->setFixedWidth(20);
        number->setAlignment(Qt::AlignRight | Qt::AlignTop);
        row->addWidget(number, 0, Qt::AlignTop);
        auto* line = new TokenLabel(QString::fromStdString(lines[index]), uiFont(12), Theme::ink);
        line->setObjectName(QStringLiteral("planStep"));
        line->setWordWrap(true);
        row->addWidget(line, 1);
        column->addLayout(row);
    }
    return box;
}

} // namespace

UninstallSheet::UninstallSheet(AppModel& model, QWidget* parent)
    : QDialog(parent), model_(model), restoreOption_(new QRadioButton(toQString(Text::restore))),
      deleteOption_(new QRadioButton(toQString(Text::deleteForGood))), scroll_(new QScrollArea),
      body_(new QWidget), column_(new QVBoxLayout(body_)),
      quit_(new QuietButton(toQString(Text::quit))),
      cancel_(new QuietButton(toQString(Text::cancel))),
      uninstall_(new KeycapButton(QStringLiteral("⌫"), toQString(Text::uninstall))) {
    setObjectName(QStringLiteral("uninstallSheet"));
    setWindowTitle(toQString(Text::title));
    setFixedWidth(width);
    setModal(true);
    // The lines wrap to the sheet's width; the sheet grows to show them all, and scrolls only
    // where the screen is too low for them.
    auto* outer = new QVBoxLayout(this);
    // The bottom margin of 24 belongs to this outer layout, below the buttons, and fitHeight()
    // reads it back from there. The scrolled body has a bottom margin of 0 because the outer
    // spacing already separates it from the buttons.
    outer->setContentsMargins(0, 0, 0, 24);
    outer->setSpacing(14);
    scroll_->setObjectName(QStringLiteral("uninstallScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    body_->setAutoFillBackground(false);
    scroll_->setWidget(body_);
    outer->addWidget(scroll_, 1);
    column_->setContentsMargins(24, 24, 24, 0);
    column_->setSpacing(14);

    auto* title = new QHBoxLayout;
    title->setSpacing(10);
    title->addWidget(new Keycap(QStringLiteral("⌫"), 30));
    title->addWidget(
        new TokenLabel(toQString(Text::title), uiFont(17, QFont::DemiBold), Theme::ink));
    title->addStretch(1);
    column_->addLayout(title);
    auto* intro = new TokenLabel(toQString(Text::intro), uiFont(13), Theme::inkSecondary);
    intro->setWordWrap(true);
    column_->addWidget(intro);

    auto* choice = new QButtonGroup(this);
    restoreOption_->setObjectName(QStringLiteral("restoreOption"));
    deleteOption_->setObjectName(QStringLiteral("deleteOption"));
    restoreOption_->setAccessibleName(toQString(Text::quarantine));
    choice->addButton(restoreOption_);
    choice->addButton(deleteOption_);
    // Checked before toggled is connected: a signal here would run rebuild() too early, and the
    // plan would land in the column above the options added next.
    restoreOption_->setChecked(true);
    column_->addWidget(restoreOption_);
    column_->addWidget(deleteOption_);
    // One connection covers both options. The group is exclusive, so choosing deletion unchecks
    // this button and the handler runs with false.
    connect(restoreOption_, &QRadioButton::toggled, this, [this](bool on) {
        restore_ = on;
        rebuild();
    });
    column_->addWidget(new TokenLabel(toQString(Text::whatWillHappen),
                                      tokenFont(FontToken::panelTitle), Theme::ink));

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 0, 24, 0);
    buttons->addStretch(1);
    quit_->setObjectName(QStringLiteral("quit"));
    connect(quit_, &QAbstractButton::clicked, &model_, &AppModel::quitRequested);
    buttons->addWidget(quit_);
    cancel_->setObjectName(QStringLiteral("cancel"));
    uninstall_->setObjectName(QStringLiteral("uninstall"));
    connect(cancel_, &QAbstractButton::clicked, this, &UninstallSheet::reject);
    connect(uninstall_, &QAbstractButton::clicked, this, &UninstallSheet::start);
    buttons->addWidget(cancel_);
    buttons->addWidget(uninstall_);
    outer->addLayout(buttons);

    // The plan counts what the quarantines hold, read afresh whenever their lists change or
    // the quarantine's executor comes or goes.
    auto* refresh = new RefreshScheduler([this] { rebuild(); }, this);
    // The three signals share one signature, which lets their member pointers stand in a single
    // braced list.
    for (const auto change :
         {&QuarantineModel::quarantineDidChange, &QuarantineModel::quarantineUnreadFolderDidChange,
          &QuarantineModel::systemQuarantineDidChange}) {
        refresh->follow(&model_.quarantine(), change);
    }
    refresh->follow(&model_, &AppModel::storageServicesDidChange);
    // The first build runs last, since it appends to the column below the heading and sets the
    // state of buttons that must already be in the layout for the height to come out right.
    rebuild();
}

// Escape, the Cancel button and closing the window all end up here, as QDialog sends a close
// through reject(). Ignoring it while working_ is set keeps the sheet open until the outcome
// arrives.
void UninstallSheet::reject() {
    if (!working_) {
        QDialog::reject();
    }
}

void UninstallSheet::rebuild() {
    if (plan_) {
        // Deletion waits for the event loop, so the old part is still in the column when the new
        // one is added. Hiding it takes it out of the layout's height at once; otherwise
        // fitHeight() would count both.
        plan_->hide();
        plan_->deleteLater();
    }
    // The plan box and what follows it, up to the buttons, are made afresh.
    plan_ = new QWidget;
    auto* part = new QVBoxLayout(plan_);
    part->setContentsMargins(0, 0, 0, 0);
    part->setSpacing(14);
    // Asked for anew on each build, so the steps follow the current choice and what the model
    // holds now.
    const auto plan = model_.uninstallPlan(restore_);
    auto* steps = numberedLines(plan.steps);
    steps->setObjectName(QStringLiteral("plan"));
    part->addWidget(steps);
    // The password note appears just for plans that carry a root command.
    if (plan.rootCommand) {
        auto* note =
            new TokenLabel(toQString(Text::administratorNote), uiFont(11), Theme::inkTertiary);
        note->setObjectName(QStringLiteral("administratorNote"));
        note->setWordWrap(true);
        part->addWidget(note);
    }
    if (message_) {
        auto* notice = new NoticeView({NoticeKind::warning,
                                       toQString(Text::nothingRemoved),
                                       *message_,
                                       std::nullopt,
                                       {},
                                       {}});
        notice->setObjectName(QStringLiteral("nothingRemoved"));
        part->addWidget(notice);
    }
    if (report_) {
        // What a run that left something behind did; the application quits when asked.
        part->addWidget(new TokenLabel(toQString(Text::reportTitle),
                                       tokenFont(FontToken::panelTitle), Theme::warn));
        auto* lines = numberedLines(Text::reportLines(*report_, model_.removalPolicy().home()));
        lines->setObjectName(QStringLiteral("report"));
        part->addWidget(lines);
    }
    column_->addWidget(plan_);

    // Once there is a report, Quit takes the place of Cancel and Uninstall, so a finished run
    // cannot be started again from this sheet. Before that, Quit stays hidden.
    quit_->setVisible(report_.has_value());
    cancel_->setVisible(!report_);
    uninstall_->setVisible(!report_);
    // While a run is under way both buttons stay visible but disabled, which also prevents a
    // second start.
    cancel_->setEnabled(!working_);
    uninstall_->setEnabled(!working_);
    uninstall_->setText(toQString(working_ ? Text::uninstalling : Text::uninstall));
    // The label has just changed between two texts of different length, so the layout is told to
    // ask for the button's size again.
    uninstall_->updateGeometry();
    restoreOption_->setEnabled(!report_);
    deleteOption_->setEnabled(!report_);
    // Comes last because it measures the part that was just added.
    fitHeight();
}

// The body's height at the fixed width, plus the gap, the button row and the bottom margin, gives
// the wanted height. The Uninstall button stands for the row's height even while it is hidden, as
// its size hint does not depend on visibility.
void UninstallSheet::fitHeight() {
    // What the lines need at the sheet's width, with the buttons below them.
    const int wanted = body_->heightForWidth(width) + layout()->spacing() +
                       uninstall_->sizeHint().height() + layout()->contentsMargins().bottom();
    const QScreen* shown = screen();
    // At most nine tenths of the usable screen height. With 900 available the limit is 810: a
    // sheet wanting 600 gets 600, one wanting 1000 gets 810 and scrolls. Without a screen the
    // wanted height is used as it is.
    const int room = shown != nullptr ? shown->availableGeometry().height() * 9 / 10 : wanted;
    setFixedHeight(std::min(wanted, room));
}

void UninstallSheet::start() {
    // Set before the rebuild, which reads it to disable the buttons and change the label.
    working_ = true;
    rebuild();
    // The run can outlast the sheet. The guarded pointer becomes null when the sheet is destroyed,
    // and the callback then does nothing.
    QPointer<UninstallSheet> self(this);
    model_.uninstallEverything(restore_, [self](Uninstaller::Report report) {
        if (self) {
            self->showOutcome(report);
        }
    });
}

// Clears the working flag first, so that the rebuild enables the buttons again. A cancelled run
// sets a message and leaves the report empty, which keeps Uninstall available for another try; any
// other outcome stores the report and switches the sheet to Quit.
void UninstallSheet::showOutcome(const Uninstaller::Report& report) {
    working_ = false;
    if (report.cancelled) {
        // The model's sentence says why: the prompt was cancelled, or the quarantine could not
        // be accounted for.
        const auto said = model_.outcomes().messageOf(ActionArea::general);
        // Falls back to the fixed sentence when the model has recorded no message for the general
        // area.
        message_ = said ? QString::fromStdString(*said) : toQString(Text::promptCancelled);
    } else {
        report_ = report;
    }
    rebuild();
}

} // namespace orvane

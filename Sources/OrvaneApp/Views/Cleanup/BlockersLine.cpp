/*
 * Shows the processes that stand in the way of one cleanup proposal and offers to stop them.
 * check() asks the model, answered() takes the reply into found_, and rebuild() draws from found_
 * and seenStops_. Stopping leads through a row's button and the confirmation in askToStop() to the
 * model, whose signals reach blockersChanged() and cause a new check or a redraw. Replies come by
 * callback, so a ticket and a guarded pointer sort out those that are late or have outlived the
 * widget.
 */
#include "OrvaneApp/Views/Cleanup/BlockersLine.hpp"

#include "OrvaneApp/Design/ElidedLabel.hpp"
#include "OrvaneApp/Design/LayoutClearing.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Cleanup/BlockersLineText.hpp"
#include "OrvaneApp/Views/QtText.hpp"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {

using namespace design;

BlockersLine::BlockersLine(AppModel& model, const CleanupProposal& proposal, QWidget* parent)
    : QWidget(parent), model_(model), proposal_(proposal),
      seenCheck_(model.removals().blockerCheck()), seenStops_(model.removals().stopRequested()),
      rows_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("blockersLine"));
    rows_->setContentsMargins(0, 2, 0, 0);
    rows_->setSpacing(4);
    connect(&model_.removals(), &CleanupRemovals::blockerCheckDidChange, this,
            &BlockersLine::blockersChanged);
    connect(&model_.removals(), &CleanupRemovals::stopRequestedDidChange, this,
            &BlockersLine::blockersChanged);
    // found_ has no value yet, so this pass draws nothing; rows appear with the first answer.
    rebuild();
    check();
}

void BlockersLine::setProposal(const CleanupProposal& proposal) {
    proposal_ = proposal;
}

// Each call begins a new ticket, so answered() can drop replies to earlier calls. The callback
// holds a QPointer instead of this, because the widget may be gone when the reply arrives.
void BlockersLine::check() {
    const auto ticket = checks_.begin();
    QPointer<BlockersLine> line(this);
    model_.removals().blockers(proposal_, [line, ticket](std::vector<RunningProcess> processes) {
        if (line) {
            line->answered(ticket, std::move(processes));
        }
    });
}

// Both signals end here, so the copies from the last pass tell which value moved: a new check
// value asks the model again, while changed stop requests just redraw the buttons for the
// processes already found.
void BlockersLine::blockersChanged() {
    const CleanupRemovals& removals = model_.removals();
    if (removals.blockerCheck() != seenCheck_) {
        seenCheck_ = removals.blockerCheck();
        check();
    }
    if (removals.stopRequested() != seenStops_) {
        seenStops_ = removals.stopRequested();
        rebuild();
    }
}

void BlockersLine::answered(RefreshGeneration::Ticket check,
                            std::vector<RunningProcess> processes) {
    if (!checks_.isCurrent(check)) {
        return; // a later check has started: this answer may be out of date
    }
    // Read before the move, which leaves processes in an unspecified state.
    const bool nothing = processes.empty();
    found_ = std::move(processes);
    model_.removals().blockersChecked(proposal_.id, nothing);
    rebuild();
}

// A pid counts as an application when the live snapshot lists it with a bundle ID or a bundle
// path; one missing from the snapshot does not.
bool BlockersLine::isApplication(std::int32_t pid) const {
    const auto& processes = model_.live().snapshot().processes;
    return std::any_of(processes.begin(), processes.end(), [pid](const auto& process) {
        return process.identity.pid == pid && (process.bundleID || process.bundlePath);
    });
}

// There are three outcomes: no answer yet leaves the line blank, an empty answer shows the
// all-clear, and otherwise processes are listed. The pointers are reset along with the rows, since
// the widgets behind them are about to be deleted.
void BlockersLine::rebuild() {
    design::clearLayout(*rows_, design::RowWidgets::deleteLater);
    stopButtons_.clear();
    clear_ = nullptr;
    more_ = nullptr;
    if (!found_) {
        return;
    }
    if (found_->empty()) {
        auto* clear = new QWidget;
        clear->setObjectName(QStringLiteral("blockersClear"));
        auto* line = new QHBoxLayout(clear);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        line->addWidget(
            new SymbolView(QStringLiteral("checkmark.circle"), 12, Theme::good, QSize(14, 14)));
        auto* text =
            new TokenLabel(QString::fromUtf8(BlockersLineText::clear), uiFont(12), Theme::good);
        text->setWordWrap(true);
        line->addWidget(text, 1);
        rows_->addWidget(clear);
        clear_ = clear;
        return;
    }
    const std::string home = model_.removalPolicy().home();
    // With a cap of 3, five processes would give three rows, while moreProcessesText() below still
    // gets the full count of five.
    const std::size_t shown = std::min(found_->size(), BlockersLineText::shownProcesses);
    for (std::size_t index = 0; index < shown; ++index) {
        const RunningProcess& process = (*found_)[index];
        const auto texts = stopTexts(
            stopKind(seenStops_.contains(process.pid), isApplication(process.pid)), process);
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("blockerRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* name =
            new TokenLabel(toQString(process.name), uiFont(12, QFont::DemiBold), Theme::ink);
        name->setObjectName(QStringLiteral("name"));
        line->addWidget(name);
        auto* detail = new ElidedLabel(toQString(processDetail(process, home)), uiFont(11),
                                       Theme::inkTertiary);
        detail->setObjectName(QStringLiteral("detail"));
        // Ignoring the text's own width lets a long detail take what name and button leave,
        // instead of widening the row.
        detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(detail, 1);
        auto* stop = new QuietButton(toQString(texts.button));
        stop->setButtonSize(ButtonSize::compact);
        stop->setObjectName(QStringLiteral("stop"));
        stop->setToolTip(toQString(texts.tooltip));
        // The handler copies the process, because found_ may be replaced while the button still
        // exists.
        connect(stop, &QAbstractButton::clicked, this, [this, process] { askToStop(process); });
        line->addWidget(stop);
        stopButtons_.push_back(stop);
        rows_->addWidget(row);
    }
    if (const auto more = moreProcessesText(found_->size())) {
        auto* label = new TokenLabel(toQString(*more), uiFont(11), Theme::inkTertiary);
        label->setObjectName(QStringLiteral("moreBlockers"));
        rows_->addWidget(label);
        more_ = label;
    }
}

QMessageBox* BlockersLine::confirmation() const {
    return dialog_;
}

void BlockersLine::askToStop(const RunningProcess& process) {
    // A click while a confirmation is open is ignored, so confirm_ keeps naming the process that
    // was asked about.
    if (dialog_) {
        return;
    }
    confirm_ = process;
    const auto texts = stopTexts(stopKind(model_.removals().stopRequested().contains(process.pid),
                                          isApplication(process.pid)),
                                 process);
    auto* dialog = new QMessageBox(this);
    dialog->setObjectName(QStringLiteral("stopConfirmation"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setIcon(QMessageBox::Warning);
    dialog->setText(toQString(texts.title));
    dialog->setInformativeText(toQString(texts.message));
    auto* stop = dialog->addButton(toQString(texts.button), QMessageBox::DestructiveRole);
    stop->setObjectName(QStringLiteral("confirmStop"));
    dialog->addButton(QString::fromUtf8(BlockersLineText::cancel), QMessageBox::RejectRole)
        ->setObjectName(QStringLiteral("cancel"));
    // Works on its own copy of the process, not on confirm_, which is cleared however the box is
    // closed.
    connect(stop, &QAbstractButton::clicked, this,
            [this, process] { model_.removals().stopProcess(process); });
    connect(dialog, &QDialog::finished, this, [this] { confirm_.reset(); });
    dialog_ = dialog;
    dialog->open();
}

} // namespace orvane

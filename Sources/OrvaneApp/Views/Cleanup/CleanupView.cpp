/*
 * Assembles the screen and keeps it in step with the model. User input changes the view state or
 * calls a model operation, and the model's signals and the state setters both ask the scheduler
 * for a rebuild, which reads everything afresh and updates the header, the notices and then the
 * list. Widgets are reused where possible and replaced when their shape changes. Confirmations
 * open without blocking, so their work is done in signal handlers, and a flag or optional records
 * what is being presented.
 */
#include "OrvaneApp/Views/Cleanup/CleanupView.hpp"

#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Design/Page.hpp"
#include "OrvaneApp/Design/PageHeader.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupTools.hpp"
#include "OrvaneApp/Model/Cleanup/PackageDownloadsText.hpp"
#include "OrvaneApp/Model/Index/IndexModel.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Shell/ActionGate.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Views/Cleanup/CleanupReviewSheet.hpp"
#include "OrvaneApp/Views/Cleanup/CleanupText.hpp"
#include "OrvaneApp/Views/Cleanup/LastActionText.hpp"
#include "OrvaneApp/Views/Disk/FileActionBanner.hpp"
#include "OrvaneApp/Views/OutcomeNotice.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"
#include "OrvaneApp/Views/Revealer.hpp"
#include "OrvaneApp/Views/SegmentedPicker.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

namespace {

// The notice is made without a parent; adding it to the page's sections gives it one. Without a
// dismiss argument the handler stays an empty function, as for the storage error and the recovery
// notice.
NoticeView* notice(const char* name, NoticeKind kind, const char* title,
                   std::function<void()> dismiss = {}) {
    NoticeView::Content content;
    content.kind = kind;
    content.title = toQString(title);
    content.onDismiss = std::move(dismiss);
    auto* made = new NoticeView(content);
    made->setObjectName(QString::fromLatin1(name));
    return made;
}

// Writes the label only when its text differs, because a rebuild runs for many signals that leave
// the message as it was.
void setMessage(NoticeView& notice, const QString& text) {
    if (notice.messageLabel()->text() != text) {
        notice.messageLabel()->setText(text);
    }
}

} // namespace

CleanupView::CleanupView(AppModel& model, QWidget* parent)
    : CleanupView(model, CleanupLaunchPresets::fromProcess(), revealer(model, ActionArea::cleanup),
                  parent) {}

// The members that later ones depend on come first: the state is filled from the presets, with
// page 0, before the list is built in the body and starts reading it. The scheduler is the view's
// child and calls rebuild, so every followed signal ends in the same full update.
CleanupView::CleanupView(AppModel& model, const CleanupLaunchPresets& presets,
                         std::function<void(const std::string&)> reveal, QWidget* parent)
    : QWidget(parent), model_(model),
      reveal_(std::move(reveal)), state_{presets.filter, 0, presets.query, presets.category},
      refresh_(new RefreshScheduler([this] { rebuild(); }, this)), page_(new Page),
      header_(new PageHeader(toQString(CleanupText::title), QString())),
      headerControls_(new QWidget), scan_(new QuietButton(QString())),
      initError_(notice("initError", NoticeKind::warning, CleanupText::initErrorTitle)),
      recovery_(notice("recovery", NoticeKind::info, CleanupText::recoveryTitle)),
      lastResult_(notice("lastResult", NoticeKind::info, LastActionText::doneTitle,
                         [this] { model_.outcomes().dismiss(ActionArea::cleanup); })),
      list_(nullptr) {
    setObjectName(QStringLiteral("cleanupView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page_);

    auto* controls = new QHBoxLayout(headerControls_);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(10);
    scan_->setObjectName(QStringLiteral("scanButton"));
    connect(scan_, &QAbstractButton::clicked, this,
            [this] { model_.index().startScan(ScanKind::fullHome); });
    controls->addWidget(scan_);
    header_->trailing().addWidget(headerControls_);

    auto& sections = page_->sections();
    sections.addWidget(header_);
    sections.addWidget(initError_);
    sections.addWidget(recovery_);
    sections.addWidget(lastResult_);
    sections.addWidget(new FileActionBanner(model_.jobs(), ActionArea::cleanup, reveal_));
    // The list reports user actions through these callbacks and leaves it to the view to change
    // the state or open a dialog. They are matched by position, so their order must agree with the
    // receiving type.
    list_ = new ProposalList(
        model_, state_,
        {[this](const std::string& query) { setQuery(query); },
         [this](std::optional<DataCategory> category) { chooseCategory(category); },
         [this](int page) { setPage(page); },
         [this](const CleanupProposal& proposal) { askToConfirm(proposal); },
         [this](NativeCommandID command) { askToRun(command); }, [this] { openReview(); }, reveal_,
         [this] { askToCleanPackageDownloads(); }});
    sections.addWidget(list_);
    sections.addStretch(1);

    // Whether the storage side opened is the shell's own record.
    refresh_->follow(&model_, &AppModel::storageServicesDidChange);
    for (const auto change : {&IndexModel::overviewDidChange, &IndexModel::scanningDidChange}) {
        refresh_->follow(&model_.index(), change);
    }
    // The list shows what was not moved away, with who decided it and how far the judging is.
    for (const auto change :
         {&CleanupModel::proposalsDidChange, &CleanupModel::proposalsLoadingDidChange,
          &CleanupModel::decidingModelDidChange, &CleanupModel::modelTaskDidChange,
          &CleanupModel::modelJudgedDidChange, &CleanupModel::modelToJudgeDidChange,
          &CleanupModel::modelNoticeDidChange, &CleanupModel::protectedFoldersLoadingDidChange}) {
        refresh_->follow(&model_.cleanup(), change);
    }
    for (const auto change :
         {&CleanupRemovals::removedPathsDidChange, &CleanupRemovals::removedIDsDidChange}) {
        refresh_->follow(&model_.removals(), change);
    }
    refresh_->follow(&model_.quarantine(), &QuarantineModel::recoveryDidChange);
    refresh_->follow(&model_.actionGate(), &ActionGate::workingDidChange);
    refresh_->follow(&model_.outcomes(), &OutcomeLog::lastActionsDidChange);
    refresh_->follow(&model_, &AppModel::settingsDidChange);
    // Fills the widgets at once, so the screen does not start with an empty header and with
    // notices that have nothing to say.
    rebuild();
}

QAbstractButton* CleanupView::scanButton() const {
    // isHidden tells whether the button itself was hidden, not whether it is on screen, so the
    // button is also returned while the window has not been shown yet.
    return scan_->isHidden() ? nullptr : scan_;
}

// Defined here because converting the guarded pointer needs the complete sheet type, which the
// header only declares. The result is null once the sheet has been destroyed.
CleanupReviewSheet* CleanupView::reviewSheet() const {
    return review_;
}

void CleanupView::setFilter(std::int64_t filter) {
    // Choosing the current filter again keeps the page the user is on.
    if (filter == state_.filter) {
        return;
    }
    state_.filter = filter;
    state_.page = 0;
    // The rebuild is scheduled, not run here: this can be called from the picker's own signal, and
    // a rebuild may delete that picker.
    refresh_->schedule();
}

void CleanupView::setQuery(const std::string& query) {
    // There is no comparison with the old text, so setting the same query again also goes back to
    // page 0.
    state_.query = query;
    state_.page = 0;
    refresh_->schedule();
}

void CleanupView::chooseCategory(std::optional<DataCategory> category) {
    state_.category = category;
    state_.page = 0;
    refresh_->schedule();
}

void CleanupView::setPage(int page) {
    // The number is stored unchecked; no range is applied at this point.
    state_.page = page;
    refresh_->schedule();
}

void CleanupView::rebuildHeader() {
    const auto totals = model_.cleanupTotals();
    const QString status =
        toQString(cleanupStatus(totals, CleanupStatusFacts::of(model_.index(), model_.cleanup())));
    if (header_->subtitleLabel()->text() != status) {
        header_->subtitleLabel()->setText(status);
    }

    if (totals.scanned) {
        auto segments = filterSegments(totals, model_.cleanup().decidingModel().has_value());
        std::vector<QString> labels;
        for (const auto& segment : segments) {
            labels.push_back(toQString(segment.label));
        }
        // The picker is made again only when the number of segments changes, for example from two
        // to three once a deciding model is set. Otherwise new counts just replace the labels.
        if (picker_ == nullptr || picker_->count() != segments.size()) {
            delete picker_;
            picker_ = new SegmentedPicker(toQString(CleanupText::pickerLabel), labels);
            picker_->setObjectName(QStringLiteral("filterPicker"));
            connect(picker_, &SegmentedPicker::chosen, this, [this](int index) {
                // Looks the value up in the member at the time of the click, not in the local
                // list, which is moved away below. The member is replaced in every rebuild that
                // shows the picker, so position and value stay matched.
                setFilter(segments_.at(static_cast<std::size_t>(index)).value);
            });
            // Position 0 puts the picker before the scan button, which is already in the layout.
            static_cast<QHBoxLayout*>(headerControls_->layout())->insertWidget(0, picker_);
        } else {
            picker_->setLabels(labels);
        }
        segments_ = std::move(segments);
        // A filter without a segment, such as "your call" when no model decides, passes -1 as the
        // position. The filter itself is not changed, so it is found again when its segment
        // returns.
        picker_->setCurrent(segmentShowing(segments_, state_.filter).value_or(-1));
    } else if (picker_ != nullptr) {
        // Before a first scan there is nothing to filter. Clearing the pointer matters, since
        // filterPicker reports null for "not shown" and the next rebuild tests it.
        delete picker_;
        picker_ = nullptr;
        segments_.clear();
    }

    // Hiding the button during a scan keeps a second one from being started with it.
    scan_->setVisible(!model_.index().scanning());
    scan_->setText(
        toQString(totals.scanned ? CleanupText::scanAgain : CleanupText::scanThisComputer));
}

void CleanupView::rebuild() {
    rebuildHeader();
    const StorageServices& storage = model_.storage();
    initError_->setVisible(storage.initError.has_value());
    setMessage(*initError_, toQString(storage.initError.value_or(std::string())));
    const auto& recovery = model_.quarantine().recovery();
    recovery_->setVisible(recovery.has_value());
    if (recovery) {
        setMessage(*recovery_, toQString(recoveryMessage(*recovery)));
    }
    const LastAction* outcome = model_.outcomes().of(ActionArea::cleanup);
    if (outcome != nullptr) {
        // Titled as every screen titles an outcome; a change of title or tint makes the notice
        // again in its place.
        auto content =
            outcomeNotice(*outcome, [this] { model_.outcomes().dismiss(ActionArea::cleanup); });
        // An unchanged outcome keeps its widget, so unrelated signals do not replace the notice.
        if (!lastResult_->says(content)) {
            auto* fresh = new NoticeView(std::move(content));
            fresh->setObjectName(QStringLiteral("lastResult"));
            // replaceWidget hands back the old layout item, which the caller must delete, and
            // leaves the old widget alive. Hence the two deletions, and the pointer is moved on
            // before it is used again below.
            delete page_->sections().replaceWidget(lastResult_, fresh);
            delete lastResult_;
            lastResult_ = fresh;
        }
    }
    // With no outcome the last notice stays in the layout, hidden, ready for the next comparison.
    lastResult_->setVisible(outcome != nullptr);
    list_->rebuild();
}

// Opens the confirmation for one proposal, replacing an earlier one that is still open. The dialog
// deletes itself on closing, and the guarded pointer is then null, which makes the deletion here
// harmless.
void CleanupView::askToConfirm(const CleanupProposal& proposal) {
    confirmItem_ = proposal;
    delete confirmDialog_;
    auto* dialog = new QMessageBox(this);
    dialog->setObjectName(QStringLiteral("confirmItem"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setText(toQString(confirmTitle(proposal)));
    dialog->setInformativeText(toQString(confirmText(proposal)));
    auto* move =
        dialog->addButton(toQString(CleanupText::moveItToQuarantine), QMessageBox::AcceptRole);
    move->setObjectName(QStringLiteral("moveToQuarantine"));
    dialog->addButton(toQString(CleanupText::cancel), QMessageBox::RejectRole)
        ->setObjectName(QStringLiteral("cancel"));
    connect(move, &QAbstractButton::clicked, this,
            [this, proposal] { model_.removals().removeNow(proposal, true); });
    // finished is emitted for either button and for closing with Escape, so one handler clears the
    // state.
    connect(dialog, &QDialog::finished, this, [this] { confirmItem_.reset(); });
    confirmDialog_ = dialog;
    // open returns at once, unlike exec, so nothing after this call may expect an answer.
    dialog->open();
}

// Follows the same pattern as askToConfirm, with the identifier as state. Title, message, button
// and the run itself all derive from this one identifier.
void CleanupView::askToRun(NativeCommandID command) {
    nativeCommand_ = command;
    delete toolDialog_;
    auto* dialog = new QMessageBox(this);
    dialog->setObjectName(QStringLiteral("toolConfirmation"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setText(toQString(toolConfirmTitle(command)));
    dialog->setInformativeText(toQString(toolConfirmMessage(command)));
    auto* run = dialog->addButton(toQString(toolRunButton(command)), QMessageBox::AcceptRole);
    run->setObjectName(QStringLiteral("runTool"));
    dialog->addButton(toQString(CleanupText::cancel), QMessageBox::RejectRole)
        ->setObjectName(QStringLiteral("cancel"));
    // The model runs the command's fixed argument vector, never a shell line.
    connect(run, &QAbstractButton::clicked, this,
            [this, command] { model_.cleanupTools().runNativeCommand(command); });
    connect(dialog, &QDialog::finished, this, [this] { nativeCommand_.reset(); });
    toolDialog_ = dialog;
    dialog->open();
}

void CleanupView::askToCleanPackageDownloads() {
    // Shares its pointer with the tool confirmation, so at most one of the two is held at a time.
    delete toolDialog_;
    auto* dialog = new QMessageBox(this);
    dialog->setObjectName(QStringLiteral("toolConfirmation"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setText(toQString(SystemData::packageDownloadsTitle));
    dialog->setInformativeText(toQString(PackageDownloadsText::confirmMessage));
    auto* run = dialog->addButton(
        toQString(CleanupText::run + std::string(SystemData::packageDownloadsCommand)),
        QMessageBox::AcceptRole);
    run->setObjectName(QStringLiteral("runTool"));
    dialog->addButton(toQString(CleanupText::cancel), QMessageBox::RejectRole)
        ->setObjectName(QStringLiteral("cancel"));
    // The system helper runs the fixed "apt-get clean", never a shell line.
    connect(run, &QAbstractButton::clicked, this,
            [this] { model_.cleanupTools().cleanPackageDownloads(); });
    toolDialog_ = dialog;
    dialog->open();
}

// A second request while the sheet is open is ignored, where the confirmations replace the earlier
// dialog. The flag is set before the sheet is made and cleared by finished, so a missing reset
// there would block the review from opening again.
void CleanupView::openReview() {
    if (showReview_) {
        return;
    }
    showReview_ = true;
    auto* sheet = new CleanupReviewSheet(model_, this);
    sheet->setObjectName(QStringLiteral("reviewSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { showReview_ = false; });
    review_ = sheet;
    sheet->open();
}

} // namespace orvane

/*
 * Puts the Quarantine screen together: a header with totals, tab picker and empty button, a slot
 * for the last result and a slot for the chosen tab. The constructor builds this frame, subscribes
 * to the models and takes a waiting tab request before it fills the slots. Later model changes
 * reach rebuild through refresh_; it renews the header and the result but leaves the tab's content
 * alone, which only showTab replaces. Both read tab_, where 0 is the removed items and other
 * values are the list of changes. Emptying goes through a confirmation before the model is asked
 * to act.
 */
#include "OrvaneApp/Views/Quarantine/QuarantineView.hpp"

#include "OrvaneApp/Design/LayoutClearing.hpp"
#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Design/Page.hpp"
#include "OrvaneApp/Design/PageHeader.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Shell/ActionGate.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Views/CancelByDefault.hpp"
#include "OrvaneApp/Views/Cleanup/LastActionText.hpp"
#include "OrvaneApp/Views/OutcomeNotice.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/Quarantine/ChangesList.hpp"
#include "OrvaneApp/Views/Quarantine/QuarantinePanel.hpp"
#include "OrvaneApp/Views/Quarantine/QuarantineText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"
#include "OrvaneApp/Views/SegmentedPicker.hpp"

#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {

using namespace design;

namespace {

// The view holds raw pointers to what lies in its slots, so each caller sets them to null right
// after this.
void clear(QVBoxLayout* layout) {
    design::clearLayout(*layout, design::RowWidgets::deleteNow);
}

} // namespace

QuarantineView::QuarantineView(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), refresh_(new RefreshScheduler([this] { rebuild(); }, this)),
      header_(new PageHeader(QString::fromUtf8(QuarantineText::title), QString())),
      picker_(new SegmentedPicker(
          QString::fromUtf8(QuarantineText::viewLabel),
          {QStringLiteral("Removed"), QString::fromUtf8(QuarantineText::allChanges)})),
      resultSlot_(new QVBoxLayout), tabSlot_(new QVBoxLayout) {
    setObjectName(QStringLiteral("quarantineView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new Page;
    outer->addWidget(page);
    page->sections().addWidget(header_);
    header_->trailing().setSpacing(10);
    picker_->setObjectName(QStringLiteral("quarantineTabs"));
    header_->trailing().addWidget(picker_);
    resultSlot_->setContentsMargins(0, 0, 0, 0);
    tabSlot_->setContentsMargins(0, 0, 0, 0);
    page->sections().addLayout(resultSlot_);
    page->sections().addLayout(tabSlot_);
    page->sections().addStretch(1);
    connect(picker_, &SegmentedPicker::chosen, this, [this](int index) { setTab(index); });
    // Each of these leads to the same rebuild. A new figure in the header needs its signal here
    // too, or it would stay stale until another change.
    for (const auto change :
         {&QuarantineModel::quarantineDidChange, &QuarantineModel::quarantineBytesDidChange,
          &QuarantineModel::foundInQuarantineDidChange,
          &QuarantineModel::quarantineUnreadFolderDidChange,
          &QuarantineModel::systemQuarantineDidChange}) {
        refresh_->follow(&model_.quarantine(), change);
    }
    // The gate decides whether the empty button can be pressed, and the outcomes feed the result
    // notice.
    refresh_->follow(&model_.actionGate(), &ActionGate::workingDidChange);
    refresh_->follow(&model_.outcomes(), &OutcomeLog::lastActionsDidChange);
    // The screen is made afresh each time its section shows: the system quarantine is read
    // again then.
    model_.quarantine().refreshSystemQuarantine();
    // A tab request left for this section before it showed.
    if (const auto request = model_.tabRequest();
        request && request->section == AppSection::quarantine) {
        // Marking the request as taken makes it count once; otherwise it would choose the tab
        // again the next time the screen is made. A request for another section is left with the
        // model.
        model_.tabRequestTaken();
        tab_ = request->tab;
    }
    // Runs after the request is read, so only the wanted tab's widget is created.
    showTab();
    rebuild();
}

void QuarantineView::setTab(int tab) {
    // Choosing the current tab again must not replace its widget, which would lose what the user
    // has set in it.
    if (tab == tab_) {
        return;
    }
    tab_ = tab;
    showTab();
    rebuild();
}

// A fresh panel or list each time its tab is chosen, in its first state.
void QuarantineView::showTab() {
    // From here on exactly one of panel_ and changes_ is set, the one for the chosen tab.
    clear(tabSlot_);
    panel_ = nullptr;
    changes_ = nullptr;
    if (tab_ == 0) {
        panel_ = new QuarantinePanel(model_);
        tabSlot_->addWidget(panel_);
    } else {
        changes_ = new ChangesList(model_);
        tabSlot_->addWidget(changes_);
    }
}

void QuarantineView::rebuild() {
    const QuarantineModel& quarantine = model_.quarantine();
    // Read once so that header, segment and button agree. The total includes the found items: 5
    // with 2 found gives the header 3 and 2, while the segment says "Removed 5".
    const auto totals = quarantine.quarantineTotals();
    // The header tells the found items apart; the button and the segment count them all.
    header_->subtitleLabel()->setText(toQString(QuarantineText::subtitle(
        {.count = totals.count - totals.foundCount,
         .bytes = totals.bytes - totals.foundBytes,
         .foundCount = totals.foundCount,
         .foundBytes = totals.foundBytes,
         .journalUnread = quarantine.quarantineUnreadFolder().has_value()})));
    picker_->setLabels({toQString(QuarantineText::removedSegment(totals.count)),
                        QString::fromUtf8(QuarantineText::allChanges)});
    // Uses the same test as showTab, so the lit segment matches the shown content for any value of
    // tab_.
    picker_->setCurrent(tab_ == 0 ? 0 : 1);
    // The button is made when the first item appears and then kept, so later rebuilds change only
    // its text and state and do not take the keyboard focus from it.
    if (totals.count >= 1 && empty_ == nullptr) {
        auto* button = new QuietButton(QString());
        button->setObjectName(QStringLiteral("emptyQuarantine"));
        button->setTint(Theme::bad);
        connect(button, &QAbstractButton::clicked, this, &QuarantineView::confirmEmptyAll);
        header_->trailing().addWidget(button);
        empty_ = button;
    } else if (totals.count < 1 && empty_ != nullptr) {
        // Deleting the button also takes it out of the header's layout.
        delete empty_;
        empty_ = nullptr;
    }
    if (empty_ != nullptr) {
        empty_->setText(toQString(QuarantineText::emptyButton(totals.bytes)));
        empty_->setEnabled(!model_.actionGate().working());
    }

    // The notice is made anew on each rebuild, and without an outcome the slot stays empty.
    clear(resultSlot_);
    result_ = nullptr;
    // Only what was asked for on this screen: other screens tell their own.
    if (const LastAction* outcome = model_.outcomes().of(ActionArea::quarantine)) {
        // Dismissing only tells the log; the notice goes with the next rebuild that finds no
        // outcome.
        result_ = new NoticeView(
            outcomeNotice(*outcome, [this] { model_.outcomes().dismiss(ActionArea::quarantine); }));
        result_->setObjectName(QStringLiteral("resultNotice"));
        resultSlot_->addWidget(result_);
    }
}

void QuarantineView::confirmEmptyAll() {
    const auto totals = model_.quarantine().quarantineTotals();
    auto* dialog = new QMessageBox(this);
    dialog->setObjectName(QStringLiteral("emptyAllDialog"));
    // open() below returns at once, so the dialog outlives this function and deletes itself when
    // closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setText(QString::fromUtf8(QuarantineText::emptyAllTitle));
    // The password is mentioned only if the system quarantine holds something at this moment.
    dialog->setInformativeText(toQString(
        QuarantineText::emptyAllMessage(!model_.quarantine().systemQuarantine().empty())));
    auto* confirm =
        dialog->addButton(toQString(QuarantineText::emptyAllButton(totals.count, totals.bytes)),
                          QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirm"));
    addCancelByDefault(*dialog, QString::fromUtf8(QuarantineText::cancel));
    // Only a click on this button empties the quarantines; closing the dialog another way calls
    // nothing.
    connect(confirm, &QAbstractButton::clicked, this,
            [this] { model_.quarantine().emptyAllQuarantines(); });
    dialog_ = dialog;
    dialog->open();
}

} // namespace orvane

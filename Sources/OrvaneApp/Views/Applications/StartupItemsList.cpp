/*
 * Shows the start-up items a page at a time and asks before it changes one. The search text, scope
 * and page are kept in query_, domainFilter_ and page_; a change to them, or a signal from the
 * model, goes through refresh_ to rebuild(). That throws the rows away and builds them again from
 * the model: first scope and gone files are filtered, then the search, then the page is cut. A
 * row's buttons only open a dialog. Its confirm button starts the change, and the result shows
 * when a followed signal causes the next rebuild.
 */
#include "OrvaneApp/Views/Applications/StartupItemsList.hpp"

#include "OrvaneApp/Design/Badge.hpp"
#include "OrvaneApp/Design/BusyLabel.hpp"
#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/DimmingFade.hpp"
#include "OrvaneApp/Design/ElidedLabel.hpp"
#include "OrvaneApp/Design/LayoutClearing.hpp"
#include "OrvaneApp/Design/Math/ListSearch.hpp"
#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Design/Pager.hpp"
#include "OrvaneApp/Design/SearchField.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Shell/ActionGate.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/SystemFacts/SystemFactsModel.hpp"
#include "OrvaneApp/Views/Applications/Hairline.hpp"
#include "OrvaneApp/Views/Applications/StartupItemsRules.hpp"
#include "OrvaneApp/Views/Applications/StartupItemsText.hpp"
#include "OrvaneApp/Views/Cleanup/PagingRules.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"
#include "OrvaneApp/Views/SearchAndPager.hpp"
#include "OrvaneApp/Views/SegmentedPicker.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

namespace {

constexpr double busyOpacity = design::DimmingFade::dimmedOpacity;

// Absent fields are passed on as nullopt rather than as empty text, so ListSearch can tell the two
// apart. rebuild() does not call this for an empty query; it lets the item through first.
bool matches(const QString& query, const StartupItem& item) {
    std::vector<std::optional<QString>> fields;
    for (const auto& field : startupSearchFields(item)) {
        fields.push_back(field ? std::optional<QString>(toQString(*field)) : std::nullopt);
    }
    return ListSearch::matches(query, fields);
}

} // namespace

// The search field, picker, pager and list layout start without a parent; adding them to the
// card's layouts hands them to Qt, so this class keeps plain pointers and deletes nothing. The
// scope captions must keep this order, because the number chosen is passed to
// startupItemInScope(), which reads 0 as all, 1 as the user's own and the rest as every user's.
StartupItemsList::StartupItemsList(AppModel& model, ApplicationsOperations operations,
                                   QWidget* parent)
    : QWidget(parent), model_(model), operations_(std::move(operations)),
      refresh_(new RefreshScheduler([this] { rebuild(); }, this)),
      search_(new SearchField(toQString(StartupItemsText::searchPrompt), 260)),
      scope_(new SegmentedPicker(QStringLiteral("Scope"),
                                 {toQString(StartupItemsText::scopeAll),
                                  toQString(StartupItemsText::scopeMine),
                                  toQString(StartupItemsText::scopeEveryUser)})),
      listLayout_(new QVBoxLayout), pager_(new Pager(0, StartupItemsText::pageSize, 0)) {
    setObjectName(QStringLiteral("startupItemsList"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new Card(std::nullopt, 18, this);
    outer->addWidget(card);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(14);
    controls->addWidget(search_);
    controls->addStretch(1);
    scope_->setObjectName(QStringLiteral("scopePicker"));
    controls->addWidget(scope_);
    card->content().addLayout(controls);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(0);
    card->content().addLayout(listLayout_);
    card->content().addWidget(pager_);
    auto* footnote =
        new TokenLabel(toQString(StartupItemsText::footnote), uiFont(11), Theme::inkTertiary);
    footnote->setObjectName(QStringLiteral("startupFootnote"));
    footnote->setWordWrap(true);
    card->content().addWidget(footnote);

    followSearchAndPager(this, search_, pager_, query_, page_, [this] { refresh_->schedule(); });
    connect(scope_, &SegmentedPicker::chosen, this, [this](int scope) {
        domainFilter_ = scope;
        scope_->setCurrent(scope);
        // Pages count from 0, and the old page may not exist in the new scope: with fifty rows a
        // page, page 2 of 120 items holds the last twenty, while a scope of 30 items has only page
        // 0.
        page_ = 0;
        refresh_->schedule();
    });
    refresh_->follow(&model_.systemFacts(), &SystemFactsModel::startupItemsDidChange);
    // What was moved away leaves the list; a row shows its removal under way.
    for (const auto change :
         {&CleanupRemovals::removedPathsDidChange, &CleanupRemovals::removingPathsDidChange}) {
        refresh_->follow(&model_.removals(), change);
    }
    // A row reads working() once, when it is built, to enable its Delete button, so a change of
    // that state needs new rows.
    refresh_->follow(&model_.actionGate(), &ActionGate::workingDidChange);
    // The first build is made directly, so the list is already filled when the constructor
    // returns.
    rebuild();
}

void StartupItemsList::rebuild() {
    const CleanupRemovals& removals = model_.removals();
    // The compression job does not record what it compressed yet, so only removals hide items.
    const std::set<std::string> compressed;
    std::vector<StartupItem> visible;
    // The call returns a fresh vector, so items can be moved out of it without disturbing the
    // model's inventory. The search test has to come before the move, since it reads the item.
    for (auto& item : startupItemsInScope(model_.systemFacts().startupItems(), domainFilter_,
                                          removals.removedPaths(), compressed)) {
        if (query_.isEmpty() || matches(query_, item)) {
            visible.push_back(std::move(item));
        }
    }

    // These are plain pointers to widgets that the clearing deletes, so they are dropped first and
    // the accessors cannot hand out a row or notice of the previous list.
    rows_.clear();
    notice_ = nullptr;
    design::clearLayout(*listLayout_, design::RowWidgets::deleteNow);
    // The list can be empty because the scope holds nothing or because the search matches nothing;
    // the query decides which of the two the notice says.
    if (visible.empty()) {
        const std::string query = query_.toStdString();
        notice_ = new NoticeView({NoticeKind::empty,
                                  toQString(startupEmptyTitle(query)),
                                  toQString(startupEmptyMessage(query)),
                                  std::nullopt,
                                  {},
                                  {}});
        notice_->setObjectName(QStringLiteral("startupEmpty"));
        listLayout_->addWidget(notice_);
    }
    // The namespace is spelled out because the member function page() would otherwise hide the
    // free function that cuts the list.
    for (const auto& item :
         orvane::page(std::span<const StartupItem>(visible), page_, StartupItemsText::pageSize)) {
        auto* shown = row(item);
        listLayout_->addWidget(shown);
        listLayout_->addWidget(new Hairline);
        rows_.push_back(shown);
    }
    // The pager gets the number of items that passed the filters, not the number of rows on show,
    // so 120 matches count as 120 on each page.
    pager_->setState(static_cast<int>(visible.size()), StartupItemsText::pageSize, page_);
}

// Builds a row for the state of this moment; nothing updates it later, the next rebuild() replaces
// it. The holder has no parent until the caller adds it to listLayout_.
QWidget* StartupItemsList::row(const StartupItem& item) {
    const bool busy = model_.removals().removingPaths().contains(item.plistPath);
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("startupRow"));
    holder->setAccessibleDescription(toQString(item.plistPath));
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(4, 9, 4, 9);
    layout->setSpacing(14);

    auto* text = new QWidget(holder);
    auto* lines = new QVBoxLayout(text);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(3);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    auto* title = new ElidedLabel(toQString(startupTitle(item)), uiFont(13, QFont::DemiBold),
                                  Theme::ink, Qt::ElideRight);
    title->setObjectName(QStringLiteral("startupTitle"));
    head->addWidget(title);
    // The same test as startupTurnsOn(), so where a row with this badge has a turn button, that
    // button offers to turn the item on.
    if (item.disabledOverride == true) {
        head->addWidget(new Badge(toQString(StartupItemsText::turnedOff), Theme::inkSecondary));
    }
    if (item.programExists == false) {
        head->addWidget(new Badge(toQString(StartupItemsText::programGone), Theme::warn));
    }
    head->addStretch(1);
    lines->addLayout(head);
    auto* detail =
        new ElidedLabel(toQString(startupDetail(item)), uiFont(11.5), Theme::inkTertiary);
    detail->setObjectName(QStringLiteral("startupDetail"));
    lines->addWidget(detail);
    // The stretch gives the text all spare width, which keeps the busy label or the buttons at the
    // right edge.
    layout->addWidget(text, 1);

    // A row whose file is being moved returns early without buttons, so the same removal cannot be
    // asked for twice from it. The fade is set on the text alone and leaves the busy label at full
    // strength.
    if (busy) {
        auto* effect = new QGraphicsOpacityEffect(text);
        effect->setOpacity(busyOpacity);
        text->setGraphicsEffect(effect);
        auto* label = new BusyLabel(toQString(StartupItemsText::moving));
        label->setObjectName(QStringLiteral("startupBusy"));
        layout->addWidget(label);
        holder->setAttribute(Qt::WA_TransparentForMouseEvents);
        return holder;
    }
    if (item.isManageable()) {
        auto* turn = new QuietButton(toQString(startupTurnButton(item)));
        turn->setButtonSize(ButtonSize::compact);
        turn->setObjectName(QStringLiteral("startupTurn"));
        // The handler keeps its own copy of the item, because the reference points into a list
        // local to rebuild() that is gone by the time of a click.
        connect(turn, &QAbstractButton::clicked, this, [this, item] { confirmTurn(item); });
        layout->addWidget(turn);
    }
    auto* remove = new QuietButton(toQString(StartupItemsText::deleteEllipsis));
    remove->setButtonSize(ButtonSize::compact);
    remove->setObjectName(QStringLiteral("startupDelete"));
    // Without a removal operation the button stays visible but disabled, and its tooltip says so.
    // While another action is working it is disabled too, but keeps its usual help.
    const bool canRemove = static_cast<bool>(operations_.removePaths);
    remove->setEnabled(canRemove && !model_.actionGate().working());
    remove->setToolTip(
        canRemove ? toQString(startupDeleteHelp(item, operations_.systemWideStartupItemsStopped))
                  : toQString(ApplicationsOperationsText::unavailable));
    connect(remove, &QAbstractButton::clicked, this, [this, item] { confirmDelete(item); });
    layout->addWidget(remove);
    return holder;
}

// open() returns at once, so the answer arrives through signals: the confirm button starts the
// removal, while finished follows either answer and only clears the remembered item.
void StartupItemsList::confirmDelete(const StartupItem& item) {
    deleteItem_ = item;
    const bool stopped = operations_.systemWideStartupItemsStopped;
    auto* dialog = new QMessageBox(this);
    dialog->setObjectName(QStringLiteral("startupDeleteDialog"));
    // The dialog deletes itself when closed. dialog_ is a QPointer and turns null by itself then,
    // so dialog() needs no clean-up here.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setText(toQString(startupDeleteTitle(item)));
    dialog->setInformativeText(toQString(startupDeleteMessage(item, stopped)));
    auto* confirm =
        dialog->addButton(toQString(startupDeleteButton(item, stopped)), QMessageBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("confirm"));
    dialog->addButton(toQString(StartupItemsText::cancel), QMessageBox::RejectRole)
        ->setObjectName(QStringLiteral("cancel"));
    // Works from a copy of the item, so neither the reset of deleteItem_ nor a rebuild of the rows
    // behind the open dialog matters to it. The test is needed because calling an empty
    // std::function throws.
    connect(confirm, &QAbstractButton::clicked, this, [this, item] {
        if (operations_.removePaths) {
            operations_.removePaths({item.plistPath}, startupRemovalName(item));
        }
    });
    connect(dialog, &QDialog::finished, this, [this] { deleteItem_.reset(); });
    dialog_ = dialog;
    dialog->open();
}

// Runs like confirmDelete(), but the change goes to the system facts model. The direction is taken
// from the copied item, so what happens agrees with the wording of the dialog even if the
// inventory changes while it is open.
void StartupItemsList::confirmTurn(const StartupItem& item) {
    pendingItem_ = item;
    auto* dialog = new QMessageBox(this);
    dialog->setObjectName(QStringLiteral("startupTurnDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setText(toQString(startupTurnTitle(item)));
    dialog->setInformativeText(toQString(startupTurnMessage(item)));
    auto* confirm = dialog->addButton(toQString(startupTurnConfirm(item)), QMessageBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("confirm"));
    dialog->addButton(toQString(StartupItemsText::cancel), QMessageBox::RejectRole)
        ->setObjectName(QStringLiteral("cancel"));
    connect(confirm, &QAbstractButton::clicked, this,
            [this, item] { model_.systemFacts().setStartupItem(item, startupTurnsOn(item)); });
    connect(dialog, &QDialog::finished, this, [this] { pendingItem_.reset(); });
    dialog_ = dialog;
    dialog->open();
}

} // namespace orvane

/*
 * Draws the quarantine tab from the model's state and sends confirmed choices back as restore and
 * purge requests. The constructor lays out the lasting widgets and some empty slots, and ties
 * search, pager and model signals to one refresh that runs rebuild(). That method refills the
 * slots, filters the items, cuts out a page, groups it by day and makes new rows. A row's buttons
 * merely open a dialog, whose confirm button makes the model call. Slot contents and rows do not
 * outlast a rebuild, so the pointers to them are renewed in the same pass.
 */
#include "OrvaneApp/Views/Quarantine/QuarantinePanel.hpp"

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/LayoutClearing.hpp"
#include "OrvaneApp/Design/Math/ListSearch.hpp"
#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Design/Pager.hpp"
#include "OrvaneApp/Design/SearchField.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Shell/ActionGate.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Text/ChangeText.hpp"
#include "OrvaneApp/Text/TimeText.hpp"
#include "OrvaneApp/Views/Applications/Hairline.hpp"
#include "OrvaneApp/Views/CancelByDefault.hpp"
#include "OrvaneApp/Views/Cleanup/PagingRules.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/Quarantine/FoundItemsCard.hpp"
#include "OrvaneApp/Views/Quarantine/PurgeProgressCard.hpp"
#include "OrvaneApp/Views/Quarantine/QuarantineRow.hpp"
#include "OrvaneApp/Views/Quarantine/QuarantineRules.hpp"
#include "OrvaneApp/Views/Quarantine/QuarantineText.hpp"
#include "OrvaneApp/Views/Quarantine/RestoreConfirmation.hpp"
#include "OrvaneApp/Views/Quarantine/SystemQuarantineCard.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"
#include "OrvaneApp/Views/SearchAndPager.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <map>
#include <optional>

namespace orvane {

using namespace design;

namespace {

// Empties a slot or the day list before it is refilled. The caller must also drop its own pointers
// to the widgets in it, such as purgeCard_, expired_, empty_, rows_ and headings_.
void clear(QLayout* layout) {
    design::clearLayout(*layout, design::RowWidgets::deleteNow);
}

} // namespace

QuarantinePanel::QuarantinePanel(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), refresh_(new RefreshScheduler([this] { rebuild(); }, this)),
      progressSlot_(new QVBoxLayout), expiredSlot_(new QVBoxLayout),
      listCard_(new Card(std::nullopt, 18)), emptySlot_(new QVBoxLayout), searchRow_(new QWidget),
      search_(new SearchField(QString::fromUtf8(QuarantineText::searchPrompt), 260)),
      searchCount_(new TokenLabel(QString(), uiFont(12), Theme::inkTertiary)),
      daysLayout_(new QVBoxLayout), pager_(new Pager(0, QuarantineRules::pageSize, 0)),
      foundCard_(new FoundItemsCard(model)), systemCard_(new SystemQuarantineCard(model)) {
    setObjectName(QStringLiteral("quarantinePanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);
    for (QVBoxLayout* slot : {progressSlot_, expiredSlot_, emptySlot_, daysLayout_}) {
        slot->setContentsMargins(0, 0, 0, 0);
        slot->setSpacing(0);
    }
    // The order of these calls is the order on screen; an empty slot keeps the place for a card or
    // notice that a later rebuild may put there.
    column->addLayout(progressSlot_);
    column->addLayout(expiredSlot_);
    column->addWidget(foundCard_);
    column->addWidget(listCard_);
    column->addWidget(systemCard_);
    listCard_->setObjectName(QStringLiteral("quarantineList"));
    listCard_->content().addLayout(emptySlot_);
    auto* searchLine = new QHBoxLayout(searchRow_);
    searchLine->setContentsMargins(0, 0, 0, 0);
    searchLine->addWidget(search_);
    searchLine->addStretch(1);
    searchCount_->setObjectName(QStringLiteral("searchCount"));
    searchLine->addWidget(searchCount_);
    listCard_->content().addWidget(searchRow_);
    listCard_->content().addLayout(daysLayout_);
    listCard_->content().addWidget(pager_);
    auto* footnote = new TokenLabel(QString::fromUtf8(QuarantineText::footnote), uiFont(11.5),
                                    Theme::inkTertiary);
    footnote->setWordWrap(true);
    listCard_->content().addWidget(footnote);

    // Typing and paging go through the scheduler like the model's signals, so rebuild() is the one
    // place that draws the list.
    followSearchAndPager(this, search_, pager_, query_, page_, [this] { refresh_->schedule(); });
    // These signals cover the quarantine state that rebuild() reads. If it comes to read more, the
    // matching signal belongs here, or the tab would show old data.
    for (const auto change :
         {&QuarantineModel::quarantineDidChange, &QuarantineModel::foundInQuarantineDidChange,
          &QuarantineModel::expiredDidChange, &QuarantineModel::quarantineUnreadFolderDidChange,
          &QuarantineModel::restoringDidChange, &QuarantineModel::purgingDidChange,
          &QuarantineModel::purgeProgressDidChange, &QuarantineModel::systemQuarantineDidChange}) {
        refresh_->follow(&model_.quarantine(), change);
    }
    // The working state disables the rows' actions, and the settings hold the retention days used
    // in the expired texts.
    refresh_->follow(&model_.actionGate(), &ActionGate::workingDidChange);
    refresh_->follow(&model_, &AppModel::settingsDidChange);
    rebuild();
}

std::vector<QString> QuarantinePanel::dayHeadings() const {
    std::vector<QString> texts;
    for (const auto* heading : headings_) {
        texts.push_back(heading->text());
    }
    return texts;
}

// isHidden() looks at the widget's own flag, so the answer is right even while the panel itself is
// not on screen. The two methods below rely on the same.
bool QuarantinePanel::searchShown() const {
    return !searchRow_->isHidden();
}

QString QuarantinePanel::searchCountText() const {
    return searchCount_->isHidden() ? QString() : searchCount_->text();
}

bool QuarantinePanel::listCardShown() const {
    return !listCard_->isHidden();
}

void QuarantinePanel::rebuild() {
    const QuarantineModel& quarantine = model_.quarantine();
    const std::int64_t retention = model_.settings().quarantineRetentionDays;
    clear(progressSlot_);
    // Reset even when no purge is running, since the card it pointed to has just been cleared
    // away.
    purgeCard_ = nullptr;
    if (quarantine.purgeProgress()) {
        purgeCard_ = new PurgeProgressCard(model_, *quarantine.purgeProgress());
        progressSlot_->addWidget(purgeCard_);
    }

    clear(expiredSlot_);
    expired_ = nullptr;
    if (!quarantine.expired().empty()) {
        const auto count = quarantine.expired().size();
        // The action reads the expired items again when it is pressed, so the confirmation covers
        // those expired at that moment and not those counted here. If none are left,
        // confirmPurge() does nothing.
        expired_ =
            new NoticeView({.kind = NoticeKind::info,
                            .title = toQString(QuarantineText::expiredTitle(count, retention)),
                            .message = toQString(QuarantineText::expiredMessage(
                                count, QuarantineRules::allocatedTotal(quarantine.expired()))),
                            .actionTitle = toQString(QuarantineText::expiredAction(count)),
                            .action = [this] { confirmPurge(model_.quarantine().expired()); },
                            .onDismiss = {}});
        expired_->setObjectName(QStringLiteral("expiredNotice"));
        expiredSlot_->addWidget(expired_);
    }

    // An empty list says "Nothing" only when nothing else is there to show.
    listCard_->setVisible(
        quarantine.quarantineUnreadFolder() || !quarantine.quarantine().empty() ||
        (quarantine.systemQuarantine().empty() && quarantine.foundInQuarantine().empty()));
    clear(emptySlot_);
    empty_ = nullptr;
    // An unread folder comes first, so that an empty list is not reported as an empty quarantine.
    // With found items alone neither notice is made, and the list card is hidden.
    if (quarantine.quarantineUnreadFolder()) {
        empty_ = new NoticeView({.kind = NoticeKind::warning,
                                 .title = QString::fromUtf8(QuarantineText::unreadTitle),
                                 .message = toQString(QuarantineText::unreadMessage(
                                     *quarantine.quarantineUnreadFolder())),
                                 .actionTitle = std::nullopt,
                                 .action = {},
                                 .onDismiss = {}});
        empty_->setObjectName(QStringLiteral("unreadNotice"));
        emptySlot_->addWidget(empty_);
    } else if (quarantine.quarantine().empty() && quarantine.foundInQuarantine().empty()) {
        empty_ = new NoticeView({.kind = NoticeKind::empty,
                                 .title = QString::fromUtf8(QuarantineText::nothingTitle),
                                 .message = QString::fromUtf8(QuarantineText::nothingMessage),
                                 .actionTitle = std::nullopt,
                                 .action = {},
                                 .onDismiss = {}});
        empty_->setObjectName(QStringLiteral("emptyNotice"));
        emptySlot_->addWidget(empty_);
    }

    std::vector<QuarantinedItem> filtered;
    // The search covers the title, the category's title and the full original path, although the
    // row shows that path abbreviated.
    for (const auto& item :
         QuarantineRules::panelItems(quarantine.quarantine(), quarantine.purgeProgress())) {
        if (ListSearch::matches(query_,
                                {toQString(item.title), toQString(item.originalPath),
                                 toQString(QuarantineText::categoryTitle(item.category))})) {
            filtered.push_back(item);
        }
    }
    // Goes by the size of the whole list and not by the matches; otherwise a search with few hits
    // would hide the field it was typed in.
    searchRow_->setVisible(quarantine.quarantine().size() >= QuarantineRules::searchFrom);
    searchCount_->setVisible(!query_.isEmpty());
    searchCount_->setText(
        toQString(QuarantineText::searchCount(filtered.size(), quarantine.quarantine().size())));

    // The rows are made anew; a fade of a row that is still listed goes on in its successor.
    std::map<std::int64_t, QuarantineRow::Fade> fades;
    // Must come before the day list is cleared, because the fades are read from the old row
    // widgets. The item's id ties an old row to its successor.
    for (const auto* row : rows_) {
        fades.emplace(row->content().item.id, row->fade());
    }
    clear(daysLayout_);
    rows_.clear();
    headings_.clear();
    // Paging follows the filter and precedes the grouping. With 120 matches at 100 a page, the
    // second page holds 20 rows, and a day split between the pages gets a heading on both, each
    // with the total of its own page's items.
    const auto shown =
        orvane::page(std::span<const QuarantinedItem>(filtered), page_, QuarantineRules::pageSize);
    // Built in the same order as shown, so that the indexes in a day group can be used on shown
    // directly.
    std::vector<Date> times;
    for (const auto& item : shown) {
        times.push_back(item.quarantinedAt);
    }
    // One calendar serves the whole pass: its zone decides the groups and it also names the days,
    // so a heading agrees with the items under it.
    const ChangeText::Calendar calendar{model_.clock().now()};
    bool first = true;
    for (const auto& group : QuarantineRules::dayGroups(times, calendar.zone)) {
        std::vector<QuarantinedItem> members;
        for (const auto index : group.members) {
            members.push_back(shown[index]);
        }
        auto* heading = new QHBoxLayout;
        // The first heading sits flush with the top; later ones keep a gap of 14 from the day
        // before.
        heading->setContentsMargins(0, first ? 0 : 14, 0, 6);
        auto* name = new TokenLabel(toQString(ChangeText::dayName(group.day, false, calendar)),
                                    uiFont(12.5, QFont::DemiBold), Theme::inkSecondary);
        name->setObjectName(QStringLiteral("dayHeading"));
        heading->addWidget(name);
        heading->addStretch(1);
        heading->addWidget(new TokenLabel(toQString(Format::bytes(std::max<std::int64_t>(
                                              QuarantineRules::allocatedTotal(members), 0))),
                                          uiFont(12), Theme::inkTertiary));
        daysLayout_->addLayout(heading);
        headings_.push_back(name);
        first = false;
        for (const auto& item : members) {
            QuarantineRowContent content;
            content.item = item;
            content.path = PathUtil::abbreviate(item.originalPath, model_.removalPolicy().home());
            content.expired = QuarantineRules::isExpired(item, quarantine.expired());
            // An expired item shows that it is over the retention instead of the time it was
            // quarantined.
            content.time = content.expired ? QuarantineText::overRetention(retention)
                                           : TimeText::shortTime(item.quarantinedAt);
            content.restoring = quarantine.restoring().contains(item.id);
            // Restoring wins if an id is in both sets, so a row is not marked as both at once.
            content.purging = !content.restoring && quarantine.purging().contains(item.id);
            content.actionsDisabled = model_.actionGate().working();
            // An item that had no row before this rebuild gets no fade to carry on.
            const auto fade = fades.find(item.id);
            auto* row = new QuarantineRow(
                content, fade == fades.end() ? std::nullopt : std::optional(fade->second));
            // The item is captured by value here and below, because members and filtered are gone
            // once this method returns, long before a click.
            connect(row, &QuarantineRow::putBackRequested, this,
                    [this, item] { confirmRestore(item); });
            connect(row, &QuarantineRow::deleteRequested, this,
                    [this, item] { confirmPurge({item}); });
            daysLayout_->addWidget(row);
            daysLayout_->addWidget(new Hairline);
            rows_.push_back(row);
        }
    }
    // The pager is given the number of matches, so its pages fit the search and not the whole
    // list.
    pager_->setState(static_cast<int>(filtered.size()), QuarantineRules::pageSize, page_);
    // The system card is redrawn from here, while the found card follows its own signals and needs
    // no call.
    systemCard_->rebuild();
}

void QuarantinePanel::confirmRestore(const QuarantinedItem& item) {
    QMessageBox* dialog = makeRestoreConfirmation(item, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The button is found by its object name, so makeRestoreConfirmation() has to name the
    // accepting button "confirm".
    auto* confirm = dialog->findChild<QAbstractButton*>(QStringLiteral("confirm"));
    connect(confirm, &QAbstractButton::clicked, this,
            [this, id = item.id] { model_.quarantine().restore({id}); });
    dialog_ = dialog;
    dialog->open();
}

// Asks once for all the given items, be it a single row's item or all the expired ones. The call
// returns while the dialog is still open.
void QuarantinePanel::confirmPurge(const std::vector<QuarantinedItem>& items) {
    // Also guards items.front() below, which needs at least one item.
    if (items.empty()) {
        return;
    }
    // The ids are fixed before the dialog opens, so what gets purged is what the title and the
    // button's size describe, even if more items expire meanwhile.
    std::vector<std::int64_t> ids;
    for (const auto& item : items) {
        ids.push_back(item.id);
    }
    // The panel is the parent, so a rebuild that replaces the rows leaves an open confirmation
    // alone.
    auto* dialog = new QMessageBox(this);
    dialog->setObjectName(QStringLiteral("deleteForGoodDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setText(toQString(QuarantineText::purgeTitle(
        items.size(), PathUtil::lastComponent(items.front().originalPath))));
    dialog->setInformativeText(QString::fromUtf8(QuarantineText::purgeMessage));
    auto* confirm = dialog->addButton(
        toQString(QuarantineText::purgeButton(QuarantineRules::allocatedTotal(items))),
        QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirm"));
    addCancelByDefault(*dialog, QString::fromUtf8(QuarantineText::cancel));
    // Tied to this one button and not to the dialog's closing, so cancelling or closing it purges
    // nothing.
    connect(confirm, &QAbstractButton::clicked, this,
            [this, ids] { model_.quarantine().purge(ids); });
    dialog_ = dialog;
    dialog->open();
}

} // namespace orvane

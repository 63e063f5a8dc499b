/*
 * Shows one page of the process table and offers actions on its processes. The controls store
 * their choice in the options, the query or the page and ask the scheduler for a refresh; the
 * model's signals go to the same scheduler, so a single function turns all this state into what is
 * shown. Clicks on the table open a detail sheet or an actions menu, whose entries call the policy
 * model or open a confirmation sheet. The actions work on copies of the sample, since the rows may
 * be replaced while a menu or sheet is open.
 */
#include "OrvaneApp/Views/Activity/ProcessList.hpp"

#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Design/Pager.hpp"
#include "OrvaneApp/Design/PointerOnHover.hpp"
#include "OrvaneApp/Design/SearchField.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Policies/PolicyModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Activity/IconCache.hpp"
#include "OrvaneApp/Views/Activity/PolicyConfirmSheet.hpp"
#include "OrvaneApp/Views/Activity/ProcessDetailSheet.hpp"
#include "OrvaneApp/Views/Activity/ProcessPolicyRules.hpp"
#include "OrvaneApp/Views/Activity/ProcessRowDelegate.hpp"
#include "OrvaneApp/Views/Activity/ProcessRowText.hpp"
#include "OrvaneApp/Views/Activity/ProcessTableHeader.hpp"
#include "OrvaneApp/Views/Activity/ProcessTableModel.hpp"
#include "OrvaneApp/Views/Cleanup/PagingRules.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"
#include "OrvaneApp/Views/Revealer.hpp"
#include "OrvaneApp/Views/SearchAndPager.hpp"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <algorithm>

namespace orvane {

using namespace design;

namespace {

constexpr int pageSize = static_cast<int>(ProcessListLimits::pageSize);

// One matching rule is enough; an empty list gives false.
bool limitMatches(const ProcessSample& process, const std::vector<CPULimitRule>& rules) {
    return std::any_of(rules.begin(), rules.end(),
                       [&process](const CPULimitRule& rule) { return rule.matches(process); });
}

} // namespace

ProcessList::ProcessList(AppModel& model, QWidget* parent)
    : Card(std::nullopt, 18, parent), model_(model), icons_(std::make_unique<IconCache>()),
      reveal_(revealer(model, ActionArea::activity)),
      scheduler_(new RefreshScheduler([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("processList"));
    content().setSpacing(12);
    // The controls are built first because the search field is handed to `followSearchAndPager`
    // below. The order of these calls is also the order from top to bottom in the card.
    buildControls();
    buildTable();

    pager_ = new Pager(0, pageSize, 0, this);
    pager_->setObjectName(QStringLiteral("processPager"));
    followSearchAndPager(this, search_, pager_, query_, page_, [this] {
        // The row rules take the query as a std::string, so it is converted here, before the
        // refresh that reads it.
        options_.query = query_.toStdString();
        scheduler_->schedule();
    });
    content().addWidget(pager_);

    NoticeView::Content notice;
    notice.kind = NoticeKind::empty;
    notice.title = QString::fromUtf8(ProcessListText::noProcesses);
    empty_ = new NoticeView(std::move(notice), this);
    empty_->setObjectName(QStringLiteral("noMatchingProcesses"));
    content().addWidget(empty_);

    auto* caption = new TokenLabel(QString::fromUtf8(ProcessListText::caption), uiFont(11),
                                   Theme::inkTertiary, this);
    caption->setObjectName(QStringLiteral("processCaption"));
    caption->setWordWrap(true);
    content().addWidget(caption);

    // A refresh reads the snapshot, the active policies, the CPU limits and the switch for
    // per-process network figures, so a change in one of them has to bring it back. The direct
    // call at the end fills the table without waiting for a signal.
    scheduler_->follow(&model_.live(), &LiveModel::snapshotDidChange);
    scheduler_->follow(&model_.policies(), &PolicyModel::activePoliciesDidChange);
    scheduler_->follow(&model_.policies(), &PolicyModel::cpuLimitsDidChange);
    scheduler_->follow(&model_, &AppModel::settingsDidChange);
    refresh();
}

// Defined here because `IconCache` is incomplete in the header, and a unique_ptr needs the
// complete type to delete it.
ProcessList::~ProcessList() = default;

PolicyConfirmSheet* ProcessList::confirmSheet() const {
    // A QPointer turns null when its object is destroyed, so this gives null even if the sheet
    // went away without its finished signal.
    return confirm_.data();
}

ProcessDetailSheet* ProcessList::detailSheet() const {
    return detail_.data();
}

void ProcessList::buildControls() {
    auto* controls = new QHBoxLayout;
    controls->setSpacing(14);
    search_ = new SearchField(QString::fromUtf8(ProcessListText::searchPrompt), 250, this);
    search_->setObjectName(QStringLiteral("processSearch"));
    controls->addWidget(search_, 0, Qt::AlignVCenter);
    onlyMine_ = new QCheckBox(QString::fromUtf8(ProcessListText::onlyMine), this);
    onlyMine_->setObjectName(QStringLiteral("onlyMine"));
    connect(onlyMine_, &QCheckBox::toggled, this, [this](bool on) {
        options_.onlyMine = on;
        scheduler_->schedule();
    });
    controls->addWidget(onlyMine_, 0, Qt::AlignVCenter);
    tree_ = new QCheckBox(QString::fromUtf8(ProcessListText::showAsTree), this);
    tree_->setObjectName(QStringLiteral("showAsTree"));
    connect(tree_, &QCheckBox::toggled, this, [this](bool on) {
        options_.tree = on;
        scheduler_->schedule();
    });
    controls->addWidget(tree_, 0, Qt::AlignVCenter);
    controls->addStretch(1);
    freshness_ = new TokenLabel(QString(), uiFont(11.5), Theme::inkTertiary, this);
    freshness_->setObjectName(QStringLiteral("processFreshness"));
    controls->addWidget(freshness_, 0, Qt::AlignVCenter);
    content().addLayout(controls);
}

void ProcessList::buildTable() {
    auto* table = new QWidget(this);
    auto* stack = new QVBoxLayout(table);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    header_ = new ProcessTableHeader(table);
    connect(header_, &ProcessTableHeader::sortChosen, this, [this](ProcessSort sort) {
        options_.sort = sort;
        // Another order puts other processes on the page, so the list starts again from the first
        // one.
        page_ = 0;
        scheduler_->schedule();
    });
    stack->addWidget(header_);

    rows_ = new ProcessTableModel(this);
    table_ = new QTableView(table);
    table_->setObjectName(QStringLiteral("processTable"));
    table_->setModel(rows_);
    // The icon cache must exist by now; the constructor's initialiser list creates it.
    table_->setItemDelegate(new ProcessRowDelegate(*icons_, table_));
    table_->setFrameShape(QFrame::NoFrame);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without scroll bars the table depends on `refresh()` to make it as tall as its rows; in a
    // lower table the last rows would be hidden with nothing to show it.
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The rows lie on the card's glass; the page scrolls them with the rest of the screen.
    table_->setAutoFillBackground(false);
    table_->viewport()->setAutoFillBackground(false);
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    // A header keeps its sections at or above a minimum that otherwise comes from the style, so it
    // is lowered before the row height is set. The columns below need the same.
    table_->verticalHeader()->setMinimumSectionSize(1);
    table_->verticalHeader()->setDefaultSectionSize(ProcessRowDelegate::rowHeight);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    auto* columns = table_->horizontalHeader();
    columns->setMinimumSectionSize(1);
    columns->setStretchLastSection(false);
    // The name column takes the width that the fixed columns leave, so it grows when the network
    // column is hidden. The loop needs `name` to lie outside the range from `cpu` up to `columns`,
    // or it would become fixed too.
    columns->setSectionResizeMode(ProcessTableModel::name, QHeaderView::Stretch);
    for (int column = ProcessTableModel::cpu; column < ProcessTableModel::columns; ++column) {
        columns->setSectionResizeMode(column, QHeaderView::Fixed);
        columns->resizeSection(column, ProcessRowDelegate::columnWidth(column));
    }
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    PointerOnHover::attach(*table_->viewport());
    connect(table_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == ProcessTableModel::actions) {
            // `visualRect` answers in viewport coordinates, so the viewport and not the table maps
            // the corner to the screen.
            const QRect cell = table_->visualRect(index);
            popUpMenu(index, table_->viewport()->mapToGlobal(cell.bottomLeft()));
            return;
        }
        showDetail(rows_->row(index.row()).sample);
    });
    connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A scroll area reports this position in viewport coordinates, as `indexAt` expects them.
        // Where there is no row the index is invalid and no menu opens.
        if (const auto index = table_->indexAt(at); index.isValid()) {
            popUpMenu(index, table_->viewport()->mapToGlobal(at));
        }
    });
    stack->addWidget(table_);
    content().addWidget(table);
}

void ProcessList::refresh() {
    const auto& snapshot = model_.live().snapshot();
    // Works on the whole snapshot; the page is cut out afterwards, so the count and the pager
    // cover all matching rows.
    const auto visible = visibleProcessRows(snapshot.processes, options_);
    visibleCount_ = visible.size();
    const auto bounds = pageBounds(visible.size(), page_, pageSize);
    const auto& policies = model_.policies().activePolicies();
    const auto& limits = model_.policies().cpuLimits();
    std::vector<ProcessTableRow> shown;
    // The end is exclusive: a start of 20 and an end of 40 give 20 rows, the last with index 39.
    shown.reserve(bounds.end - bounds.start);
    for (std::size_t index = bounds.start; index < bounds.end; ++index) {
        const auto& [sample, depth] = visible[index];
        const auto policy = activePolicyOf(sample, policies);
        shown.push_back({sample, depth, policy ? std::optional(policy->kind) : std::nullopt,
                         limitMatches(sample, limits)});
    }
    rows_->setCores(snapshot.cpu.logicalCores);
    rows_->setRows(std::move(shown));

    const bool network = model_.perProcessNetworkEnabled();
    // The header is a widget apart from the table, so both get the same flag; otherwise its titles
    // would no longer stand above their columns.
    table_->setColumnHidden(ProcessTableModel::network, !network);
    header_->setState(options_, network);
    // Has to follow `setRows`, because it uses the new row count. Twelve rows make the table
    // twelve times `rowHeight` tall, and an empty one is hidden.
    table_->setFixedHeight(rows_->rowCount() * ProcessRowDelegate::rowHeight);
    table_->setVisible(rows_->rowCount() > 0);

    freshness_->setText(QString::fromStdString(processFreshness(snapshot)));
    pager_->setState(static_cast<int>(visible.size()), pageSize, page_);
    // The text depends on the snapshot and the options, so it is renewed on each refresh, though
    // it shows just when no row is left. The accessible texts are set with the labels so that a
    // screen reader gives the same message.
    const ProcessListNotice notice = emptyProcessListNotice(snapshot, options_);
    const QString title = QString::fromStdString(notice.title);
    const QString message = QString::fromStdString(notice.message);
    empty_->titleLabel()->setText(title);
    empty_->messageLabel()->setText(message);
    empty_->setAccessibleName(title);
    empty_->setAccessibleDescription(message);
    empty_->setVisible(visible.empty());
}

void ProcessList::popUpMenu(const QModelIndex& index, const QPoint& at) {
    // `popup()` returns at once, unlike `exec()`, so the table can go on refreshing behind the
    // open menu.
    actionsMenu(index.row())->popup(at);
}

QMenu* ProcessList::actionsMenu(int row) {
    // Copied, because a refresh may put another process in this row before an action is chosen.
    // `row` must be a valid row of the current page.
    const ProcessSample sample = rows_->row(row).sample;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("processActions"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(QString::fromStdString(processActionsLabel(sample)));
    menu->addAction(QString::fromUtf8(ProcessRowText::details), this,
                    [this, sample] { showDetail(sample); });

    auto* limit = menu->addMenu(QString::fromStdString(cpuLimitMenuTitle(sample)));
    for (const int percent : cpuLimitChoices) {
        // Keeps the application's name and not the sample, as the limit is set by name and isn't
        // tied to this pid.
        limit->addAction(
            QString::fromStdString(cpuLimitChoiceTitle(percent)), this,
            [this, app = sample.appName, percent] { model_.policies().setCPULimit(app, percent); });
    }
    // More than one rule may match, and removing the limit has to remove them all. The names are
    // copied because the action runs later, when the rules may have changed, and so that the
    // removal doesn't walk the list it is changing.
    std::vector<std::string> matching;
    for (const auto& rule : model_.policies().cpuLimits()) {
        if (rule.matches(sample)) {
            matching.push_back(rule.app);
        }
    }
    if (!matching.empty()) {
        limit->addSeparator();
        limit->addAction(QString::fromUtf8(ProcessRowText::removeLimit), this, [this, matching] {
            for (const auto& app : matching) {
                model_.policies().removeCPULimit(app);
            }
        });
    }

    menu->addSeparator();
    const auto active = activePolicyOf(sample, model_.policies().activePolicies());
    for (const auto& entry :
         policyMenuEntries(sample, active, model_.settings().experimentalThrottlingEnabled,
                           model_.policies().protection())) {
        auto* action = menu->addAction(QString::fromStdString(entry.title));
        action->setEnabled(entry.enabled());
        // An entry with a request goes through the confirmation sheet, while one that removes
        // clears the active policy straight away. An entry with neither gets no handler.
        if (entry.request) {
            connect(action, &QAction::triggered, this,
                    [this, kind = *entry.request, sample] { requestPolicy(kind, sample); });
        } else if (entry.removes && active) {
            // The policy is copied into the handler, since `active` is gone by the time the entry
            // is chosen.
            connect(action, &QAction::triggered, this,
                    [this, policy = *active] { model_.policies().clear(policy); });
        }
    }

    menu->addSeparator();
    // Without a path both entries are left out; QMenu by default doesn't draw a separator left at
    // the end.
    if (const auto& path = sample.executablePath) {
        // `reveal_` is read when the entry is chosen, so a function set after the menu was built
        // still takes effect.
        menu->addAction(QString::fromUtf8(ProcessRowText::showInFileManager), this,
                        [this, path = *path] { reveal_(path); });
        menu->addAction(QString::fromUtf8(ProcessRowText::copyPath), this, [path = *path] {
            QGuiApplication::clipboard()->setText(QString::fromStdString(path));
        });
    }
    return menu;
}

void ProcessList::showDetail(const ProcessSample& process) {
    // While one detail sheet is open, further requests are ignored and don't replace it.
    if (detail_) {
        return;
    }
    auto* sheet = new ProcessDetailSheet(model_, process, this);
    // Closing in any way ends the presentation; a new one may open at once.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // Cleared by hand because `deleteLater()` keeps the sheet alive until the event loop runs,
        // and until then the check above would refuse a new one. Deleting at once is no choice, as
        // the sheet is still emitting this signal.
        detail_ = nullptr;
        sheet->deleteLater();
    });
    detail_ = sheet;
    // `open()` makes the sheet modal to its window and returns without waiting for it to close.
    sheet->open();
}

void ProcessList::requestPolicy(PolicyKind kind, const ProcessSample& process) {
    if (confirm_) {
        return;
    }
    // Nothing is applied here: the sheet gets a callback that takes the fraction and passes it to
    // the model. The callback holds copies of `kind` and `process`, because it outlives this call
    // and the references it was given.
    auto* sheet = new PolicyConfirmSheet(
        kind, process, model_.policies().throttlingLimitations(),
        [this, kind, process](double fraction) {
            model_.policies().applyPolicy(kind, process, fraction, false);
        },
        this);
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // As with the detail sheet, the pointer is cleared before the delayed deletion, so that
        // another policy can be requested at once.
        confirm_ = nullptr;
        sheet->deleteLater();
    });
    confirm_ = sheet;
    sheet->open();
}

} // namespace orvane

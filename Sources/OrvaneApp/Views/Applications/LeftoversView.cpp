/*
 * Shows the data of removed applications as a searchable, paged list and lets the user move an
 * item to quarantine after a confirmation. Model signals, search edits and page changes go to one
 * scheduler, which calls the rebuild; that reads the model afresh, filters, cuts out the page,
 * assesses the risk of each item on it and makes new rows. A delete click opens a dialog, and its
 * accept button starts the removal through the operations. The row is not touched directly: the
 * removal signals bring about the rebuild that shows the progress or drops the item.
 */
#include "OrvaneApp/Views/Applications/LeftoversView.hpp"

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/LayoutClearing.hpp"
#include "OrvaneApp/Design/Math/ListSearch.hpp"
#include "OrvaneApp/Design/Pager.hpp"
#include "OrvaneApp/Design/SearchField.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Apps/AppsModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Shell/ActionGate.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Applications/ApplicationsRules.hpp"
#include "OrvaneApp/Views/Applications/ApplicationsText.hpp"
#include "OrvaneApp/Views/Applications/Hairline.hpp"
#include "OrvaneApp/Views/Applications/LeftoverRow.hpp"
#include "OrvaneApp/Views/Cleanup/PagingRules.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"
#include "OrvaneApp/Views/Revealer.hpp"
#include "OrvaneApp/Views/SearchAndPager.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Inventory/LeftoverRisk.hpp"

#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

namespace {

// Converts the searchable fields to Qt strings for ListSearch, passing an absent field on as
// absent instead of turning it into an empty text.
bool matches(const QString& query, const OrphanCandidate& orphan) {
    std::vector<std::optional<QString>> fields;
    for (const auto& field : leftoverSearchFields(orphan)) {
        fields.push_back(field ? std::optional<QString>(toQString(*field)) : std::nullopt);
    }
    return ListSearch::matches(query, fields);
}

// Nothing is returned for a path without an entry, never 0, because the row and the dialog must
// tell an unmeasured item from an empty one.
std::optional<std::int64_t> sizeOf(const PathSizes& sizes, const std::string& path) {
    if (const auto found = sizes.find(path); found != sizes.end()) {
        return found->second;
    }
    return std::nullopt;
}

} // namespace

LeftoversView::LeftoversView(AppModel& model, ApplicationsOperations operations, QWidget* parent)
    : QWidget(parent), model_(model), operations_(std::move(operations)),
      reveal_(revealer(model, ActionArea::apps)),
      refresh_(new RefreshScheduler([this] { rebuild(); }, this)),
      summary_(new TokenLabel(QString(), uiFont(12), Theme::inkSecondary)),
      search_(new SearchField(QString::fromUtf8(ApplicationsText::searchLeftovers), 260)),
      nothing_(new TokenLabel(QString(), uiFont(12), Theme::inkTertiary)),
      rowsLayout_(new QVBoxLayout), pager_(new Pager(0, ApplicationsText::leftoverPageSize, 0)) {
    setObjectName(QStringLiteral("leftoversView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new Card(QString::fromUtf8(ApplicationsText::leftoversTitle), 18, this);
    outer->addWidget(card);
    summary_->setObjectName(QStringLiteral("leftoverSummary"));
    summary_->setWordWrap(true);
    card->content().addWidget(summary_);
    card->content().addWidget(search_);
    nothing_->setObjectName(QStringLiteral("leftoverNothing"));
    card->content().addWidget(nothing_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    card->content().addLayout(rowsLayout_);
    card->content().addWidget(pager_);

    // The query and the page are members that the controls write to and the rebuild reads, so they
    // outlast the rows, which are replaced each time.
    followSearchAndPager(this, search_, pager_, query_, page_, [this] { refresh_->schedule(); });
    // What was moved away leaves the list; a row shows its removal under way.
    for (const auto change :
         {&CleanupRemovals::removedPathsDidChange, &CleanupRemovals::removingPathsDidChange}) {
        refresh_->follow(&model_.removals(), change);
    }
    // Each source followed here feeds something in the rows: the gate enables the delete buttons,
    // the graph supplies the items and their risk, the sizes and ages fill in figures and risk,
    // and the proposals carry the model's reasons. A new input read in rebuild() needs its signal
    // followed here too, or the list goes stale.
    refresh_->follow(&model_.actionGate(), &ActionGate::workingDidChange);
    refresh_->follow(&model_.apps(), &AppsModel::graphDidChange);
    refresh_->follow(&model_.apps(), &AppsModel::pathSizesDidChange);
    refresh_->follow(&model_.apps(), &AppsModel::leftoverAgesDidChange);
    refresh_->follow(&model_.cleanup(), &CleanupModel::proposalsDidChange);
    // The first fill is done directly, so the view has its content as soon as it is constructed.
    rebuild();
}

QString LeftoversView::summaryText() const {
    return summary_->text();
}

// Tests the widget's own hidden flag, not isVisible(), which would be false for as long as the
// window itself is not on screen.
QString LeftoversView::nothingText() const {
    return nothing_->isHidden() ? QString() : nothing_->text();
}

// Replaces all rows from the current state of the model. It changes nothing in the model, so it
// can run again at any time.
void LeftoversView::rebuild() {
    const CleanupRemovals& removals = model_.removals();
    const auto& apps = model_.apps();
    // The compression job does not record what it compressed yet, so only removals hide items.
    const std::set<std::string> compressed;
    const auto leftovers =
        visibleLeftovers(apps.graph().get(), apps.pathSizes(), removals.removedPaths(), compressed);
    // The summary is made from the list before the search is applied, so typing a query narrows
    // the rows but leaves the count and the total bytes as they were.
    summary_->setText(toQString(leftoverSummary(leftovers.visible.size(), leftovers.totalBytes)));

    std::vector<OrphanCandidate> matching;
    for (const auto& orphan : leftovers.visible) {
        if (query_.isEmpty() || matches(query_, orphan)) {
            matching.push_back(orphan);
        }
    }
    nothing_->setText(toQString(leftoverNothingText(query_.toStdString())));
    nothing_->setVisible(matching.empty());

    // The pointers are dropped before the widgets they point to are deleted, so rows_ never holds
    // a dead row.
    rows_.clear();
    design::clearLayout(*rowsLayout_, design::RowWidgets::deleteNow);
    const auto reasons = modelReasons(model_.cleanup().proposals());
    // While there is no graph an empty one takes its place, so the risk assessment always has a
    // graph to work with.
    const auto& graph = apps.graph() ? *apps.graph() : OwnershipGraph::empty();
    const bool canRemove = static_cast<bool>(operations_.removePaths);
    // Paging comes after the search, so page_ counts within the matching items, and only the items
    // on that page are assessed and given widgets.
    for (const auto& orphan : orvane::page(std::span<const OrphanCandidate>(matching), page_,
                                           ApplicationsText::leftoverPageSize)) {
        // An item whose age is not known is assessed with no age, which is not the same as an age
        // of 0.
        std::optional<std::int64_t> age;
        if (const auto found = apps.leftoverAges().find(orphan.path);
            found != apps.leftoverAges().end()) {
            age = found->second;
        }
        const auto risk =
            LeftoverRisk::assess(orphan.relation, orphan.presumedBundleID, graph, age);
        LeftoverRowContent content;
        content.path = orphan.path;
        content.name = friendlyName(orphan.presumedBundleID);
        content.relation = relationName(orphan.relation);
        content.explanation = explainRelation(orphan.relation);
        content.level = risk.level;
        content.riskLabel = risk.label;
        content.riskWhy = risk.why;
        if (const auto reason = reasons.find(orphan.path); reason != reasons.end()) {
            content.modelReason = reason->second;
        }
        content.location = PathUtil::abbreviate(orphan.path, operations_.home);
        content.size = sizeOf(apps.pathSizes(), orphan.path);
        content.removing = removals.removingPaths().contains(orphan.path);
        // The gate is shared by the whole area, so while an action is working the delete button of
        // every row is disabled, not just that of the item concerned. The help text is set only
        // for the lasting case, when no removal operation was supplied.
        content.deleteDisabled = model_.actionGate().working() || !canRemove;
        if (!canRemove) {
            content.deleteHelp = ApplicationsOperationsText::unavailable;
        }
        auto* row = new LeftoverRow(content);
        // Both handlers capture copies, because `orphan` refers into a local vector that is gone
        // when this function returns, long before a click.
        connect(row, &LeftoverRow::revealRequested, this,
                [this, path = orphan.path] { reveal_(path); });
        connect(row, &LeftoverRow::deleteRequested, this, [this, orphan] { confirm(orphan); });
        rowsLayout_->addWidget(row);
        rowsLayout_->addWidget(new Hairline);
        rows_.push_back(row);
    }
    // The pager is given the number of matches, not of rows built, so its page count follows the
    // search.
    pager_->setState(static_cast<int>(matching.size()), ApplicationsText::leftoverPageSize, page_);
}

// Asks before anything is moved. The dialog belongs to the view and not to the row, so a rebuild
// that deletes the row while the question is open leaves the dialog standing, and its handlers
// work on their own copies of the item. The size in the message is read once, on opening.
void LeftoversView::confirm(const OrphanCandidate& orphan) {
    confirm_ = orphan;
    const auto& sizes = model_.apps().pathSizes();
    const std::string friendly = friendlyName(orphan.presumedBundleID);
    auto* dialog = new QMessageBox(this);
    dialog->setObjectName(QStringLiteral("leftoverDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setText(toQString(leftoverDialogTitle(friendly)));
    dialog->setInformativeText(
        toQString(leftoverDialogMessage(orphan.relation, orphan.path, sizeOf(sizes, orphan.path))));
    auto* move = dialog->addButton(QString::fromUtf8(ApplicationsText::moveToQuarantine),
                                   QMessageBox::AcceptRole);
    move->setObjectName(QStringLiteral("moveToQuarantine"));
    dialog->addButton(QString::fromUtf8(ApplicationsText::cancel), QMessageBox::RejectRole)
        ->setObjectName(QStringLiteral("cancel"));
    // The operation is tested again at the click, since it may be empty and must not be called
    // then. The item goes in as a list of one path, together with a name for the removal made from
    // the friendly name.
    connect(move, &QAbstractButton::clicked, this, [this, orphan, friendly] {
        if (operations_.removePaths) {
            operations_.removePaths({orphan.path}, leftoverRemovalName(friendly));
        }
    });
    // QDialog emits finished for accepting and rejecting alike, so the pending item is cleared
    // however the dialog ends.
    connect(dialog, &QDialog::finished, this, [this] { confirm_.reset(); });
    dialog_ = dialog;
    // open() returns at once and does not wait for an answer, so the outcome arrives only through
    // the connections above, which therefore have to be made first.
    dialog->open();
}

} // namespace orvane

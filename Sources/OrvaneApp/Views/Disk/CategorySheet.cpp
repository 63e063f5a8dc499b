/*
 * Runs a dialog that lists the items of a data category, lets the user step into folders, and
 * compresses or removes what is listed. `trail_` selects the mode: empty shows `items_`, otherwise
 * `children_` of its last folder. Both lists are optional, where unset means still loading and
 * empty means nothing to show. Answers from the model, searches, page turns and job or removal
 * changes go through `refresh_` to `rebuild`, which makes the header buttons and rows anew. The
 * constructor does not fetch the items, so the loading panel stays until `load` or `showItems` is
 * used.
 */
#include "OrvaneApp/Views/Disk/CategorySheet.hpp"

#include "OrvaneApp/Design/Divider.hpp"
#include "OrvaneApp/Design/LayoutClearing.hpp"
#include "OrvaneApp/Design/Math/ListSearch.hpp"
#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Design/Pager.hpp"
#include "OrvaneApp/Design/ProgressPanel.hpp"
#include "OrvaneApp/Design/SearchField.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Apps/AppsModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Jobs/JobsModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Cleanup/PagingRules.hpp"
#include "OrvaneApp/Views/Disk/CategorySheetRules.hpp"
#include "OrvaneApp/Views/Disk/CategoryText.hpp"
#include "OrvaneApp/Views/Disk/DiskText.hpp"
#include "OrvaneApp/Views/Disk/ItemLine.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"
#include "OrvaneApp/Views/Revealer.hpp"
#include "OrvaneApp/Views/SearchAndPager.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "Platform/QuotedName.hpp"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>
#include <filesystem>

namespace orvane {

using namespace design;

namespace {

// A candidate counts as a folder when it holds files, or names a folder on disk now (a final
// symbolic link is not followed; a path that cannot be examined is not a folder).
bool namesFolder(const CleanupProposal& proposal) {
    // One file may be a plain file or the sole content of a folder, so counts of 0 and 1 go to the
    // disk, while 2 settles it without a lookup.
    if (proposal.fileCount >= 2) {
        return true;
    }
    std::error_code error;
    // This overload reports a failure through `error` instead of throwing, and the type it then
    // returns is not a directory.
    return std::filesystem::symlink_status(proposal.path, error).type() ==
           std::filesystem::file_type::directory;
}

// The notice has no parent yet; adding it to the rows layout gives it one, and the next
// `clearRows` disposes of it.
NoticeView* emptyNotice(const std::string& title, const char* message) {
    NoticeView::Content content;
    content.kind = NoticeKind::empty;
    content.title = toQString(title);
    content.message = toQString(message);
    auto* notice = new NoticeView(std::move(content));
    notice->setObjectName(QStringLiteral("emptyNotice"));
    return notice;
}

ProgressPanel* loadingPanel(const std::string& title) {
    ProgressPanel::Content content;
    content.title = toQString(title);
    content.detail = toQString(CategorySheetText::fromLastScan);
    auto* panel = new ProgressPanel(content);
    panel->setObjectName(QStringLiteral("loading"));
    return panel;
}

} // namespace

// Takes the model's usual revealer for the disk area; the other constructor lets the caller supply
// its own function.
CategorySheet::CategorySheet(AppModel& model, DataCategory category, QWidget* parent)
    : CategorySheet(model, category, revealer(model, ActionArea::disk), parent) {}

// `rows_` is built on `rowsBox_`, so the class must declare `rowsBox_` first: members are
// initialised in the order of their declaration.
CategorySheet::CategorySheet(AppModel& model, DataCategory category,
                             std::function<void(const std::string&)> reveal, QWidget* parent)
    : QDialog(parent), model_(model), category_(category), reveal_(std::move(reveal)),
      refresh_(new RefreshScheduler([this] { rebuild(); }, this)),
      title_(new TokenLabel(QString(), uiFont(22, QFont::DemiBold), Theme::ink)),
      subtitle_(new TokenLabel(QString(), uiFont(12.5), Theme::inkSecondary)), bulk_(new QWidget),
      search_(new SearchField(QString(), 320)), rowsBox_(new QWidget),
      rows_(new QVBoxLayout(rowsBox_)), pager_(new Pager(0, CategorySheetText::pageSize, 0)) {
    setObjectName(QStringLiteral("categorySheet"));
    setWindowTitle(toQString(title(category_)));
    resize(860, 660);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(28, 28, 28, 28);
    stack->setSpacing(18);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    auto* backButton = new QuietButton(QString());
    backButton->setSymbol(QStringLiteral("chevron.left"));
    backButton->setObjectName(QStringLiteral("back"));
    backButton->setToolTip(toQString(CategorySheetText::back));
    connect(backButton, &QAbstractButton::clicked, this, &CategorySheet::back);
    auto* backKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), this);
    // The shortcut belongs to the whole dialog and stays active in the category list, where the
    // button is hidden and there is nowhere to go back to.
    connect(backKey, &QShortcut::activated, this, [this] {
        if (!trail_.empty()) {
            back();
        }
    });
    back_ = backButton;
    header->addWidget(back_, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(5);
    title_->setObjectName(QStringLiteral("sheetTitle"));
    titles->addWidget(title_);
    subtitle_->setObjectName(QStringLiteral("sheetSubtitle"));
    titles->addWidget(subtitle_);
    header->addLayout(titles, 1);
    // This layout must exist before the first `rebuild`, since `rebuildHeader` finds it through
    // `bulk_->layout()` and fills it.
    auto* bulkRow = new QHBoxLayout(bulk_);
    bulkRow->setContentsMargins(0, 0, 0, 0);
    bulkRow->setSpacing(8);
    header->addWidget(bulk_, 0, Qt::AlignTop);
    auto* done = new PrimaryButton(toQString(CategorySheetText::done));
    done->setObjectName(QStringLiteral("done"));
    connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
    header->addWidget(done, 0, Qt::AlignTop);
    stack->addLayout(header);

    search_->setObjectName(QStringLiteral("sheetSearch"));
    stack->addWidget(search_, 0, Qt::AlignLeft);
    stack->addWidget(new Divider(Qt::Horizontal));

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* inner = new QWidget;
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(0, 0, 6, 0);
    innerLayout->setSpacing(0);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    innerLayout->addWidget(rowsBox_);
    pager_->setObjectName(QStringLiteral("sheetPager"));
    innerLayout->addWidget(pager_);
    innerLayout->addStretch(1);
    scroll->setWidget(inner);
    stack->addWidget(scroll, 1);
    // The rebuild methods take the search text and page from `query_` and `page_`, not from the
    // two widgets, so these must be kept in step.
    followSearchAndPager(this, search_, pager_, query_, page_, [this] { refresh_->schedule(); });

    // What was moved away leaves the sheet; its rows show what is moving or waits to move.
    for (const auto change :
         {&CleanupRemovals::removedPathsDidChange, &CleanupRemovals::removedIDsDidChange,
          &CleanupRemovals::removingDidChange, &CleanupRemovals::removingPathsDidChange,
          &CleanupRemovals::rowProblemsDidChange, &CleanupRemovals::heldPathsDidChange,
          &CleanupRemovals::removalQueueDidChange, &CleanupRemovals::pathRemovalQueueDidChange}) {
        refresh_->follow(&model_.removals(), change);
    }
    // A compression job decides whether the compress buttons are enabled, which rows are busy and
    // which children are filtered out, so the sheet has to follow it.
    refresh_->follow(&model_.jobs(), &JobsModel::archiveJobDidChange);
    refresh_->follow(&model_.jobs(), &JobsModel::compressionJobDidChange);
    // Called directly, so that the sheet already has its title and loading panel when it is first
    // shown.
    rebuild();
}

void CategorySheet::load() {
    // The answer may come after the dialog has been closed and destroyed; the guarded pointer is
    // null by then and the items are dropped.
    QPointer<CategorySheet> self(this);
    model_.categoryItems(category_, [self](std::vector<CleanupProposal> items) {
        if (self) {
            self->showItems(std::move(items));
        }
    });
}

// An empty list still counts as loaded: the panel gives way to the empty notice.
void CategorySheet::showItems(std::vector<CleanupProposal> items) {
    items_ = std::move(items);
    refresh_->schedule();
}

void CategorySheet::openFolder(Folder folder) {
    trail_.push_back(std::move(folder));
    loadChildren();
}

// Listings are not kept for the way back. From A/B, one step asks for A's children again; the next
// empties the trail and shows `items_`, which are still held and need no request.
void CategorySheet::back() {
    if (trail_.empty()) {
        return;
    }
    trail_.pop_back();
    loadChildren();
}

// Starts the current level afresh: first page, no search, no listing. The old children go before
// the request is made, so they cannot appear under the new folder's title, and an answer that came
// at once would not be wiped.
void CategorySheet::loadChildren() {
    page_ = 0;
    query_.clear();
    {
        // `query_` is already cleared and a refresh is scheduled below, so the field's change
        // signal has nothing to add.
        const QSignalBlocker quiet(search_);
        search_->setText(QString());
    }
    children_.reset();
    refresh_->schedule();
    if (trail_.empty()) {
        return;
    }
    QPointer<CategorySheet> self(this);
    // A copy, because the trail can change before the answer arrives, and `showChildren` needs the
    // folder that was asked for.
    const std::string folder = trail_.back().path;
    model_.folderChildren(folder, [self, folder](std::vector<ItemSummary> children) {
        if (self) {
            self->showChildren(folder, std::move(children));
        }
    });
}

void CategorySheet::showChildren(const std::string& folder, std::vector<ItemSummary> children) {
    // A listing that arrives after the user moved on is dropped, never shown under the wrong
    // folder.
    if (trail_.empty() || trail_.back().path != folder) {
        return;
    }
    // Only the path was compared, so an answer to an earlier request for the same folder is
    // accepted too.
    children_ = std::move(children);
    refresh_->schedule();
}

// Gives the items that are not gone and match the search in title or displayed path, across all
// pages. Items not yet loaded look like an empty list here, so callers that must tell the two
// apart check `items_` first.
std::vector<CleanupProposal> CategorySheet::visibleItems() const {
    // A named empty vector lets both sides of the conditional be references to the same type, so
    // `items_` is not copied to choose between them.
    static const std::vector<CleanupProposal> none;
    return visibleCategoryItems(
        items_ ? *items_ : none,
        [this](const CleanupProposal& p) { return model_.removals().isGone(p); },
        [this](const CleanupProposal& p) {
            return ListSearch::matches(query_, {toQString(p.title), toQString(p.displayPath)});
        });
}

std::vector<ItemSummary> CategorySheet::visibleChildren() const {
    if (!children_) {
        return {};
    }
    // The namespace is spelled out because the member function of the same name would otherwise
    // hide the free one.
    return orvane::visibleChildren(
        *children_, model_.jobs().compressionJob().compressedPaths,
        [this](const std::string& path) { return model_.removals().isRemoved(path); },
        [this](const ItemSummary& c) { return ListSearch::matches(query_, {toQString(c.name)}); });
}

// Both row builders fill the same layout, so it is emptied before either runs. Widgets from the
// previous pass are gone afterwards, and no pointer to a row or header button may be kept across
// this call.
void CategorySheet::rebuild() {
    rebuildHeader();
    clearRows();
    if (trail_.empty()) {
        rebuildCategoryRows();
    } else {
        rebuildFolderRows();
    }
}

// Sets the title, subtitle and search prompt for the current level and remakes the bulk buttons. A
// button's own click handler must not call this directly, since the button would be deleted while
// its signal is still running.
void CategorySheet::rebuildHeader() {
    const bool inFolder = !trail_.empty();
    back_->setVisible(inFolder);
    search_->lineEdit()->setPlaceholderText(toQString(searchPrompt(inFolder, category_)));
    const std::string home = model_.removalPolicy().home();

    auto* bulk = bulk_->layout();
    design::clearLayout(*bulk, design::RowWidgets::deleteNow);
    // Both pointed at buttons just cleared away; they stay null when the current state offers no
    // such button.
    compress_ = nullptr;
    delete_ = nullptr;
    const bool compressing = model_.jobs().compressionJob().working;

    if (inFolder) {
        // Copied because the handlers below outlive this call, and the trail entry may be popped
        // before the user confirms.
        const Folder folder = trail_.back();
        const std::string name = PathUtil::lastComponent(folder.path);
        title_->setText(toQString(name));
        subtitle_->setText(toQString(tildePath(folder.path, home)));
        subtitle_->setVisible(true);
        // For a single folder a volume that refuses compression hides the button altogether; a
        // running job only disables it.
        if (model_.jobs().offersCompression(folder.path, category_) &&
            !model_.jobs().compressionVolumeRefusal(folder.path)) {
            auto* button = new QuietButton(toQString(CategorySheetText::compressFolder));
            button->setObjectName(QStringLiteral("compressFolder"));
            button->setEnabled(!compressing);
            connect(button, &QAbstractButton::clicked, this, [this, path = folder.path] {
                model_.jobs().compress({path}, ActionArea::disk);
            });
            bulk->addWidget(button);
            compress_ = button;
        }
        // The folder's own size, not the sum of the few children the index lists; unknown
        // keeps the button disabled.
        auto* removeButton = new QuietButton(toQString(CategorySheetText::deleteFolder));
        removeButton->setObjectName(QStringLiteral("deleteFolder"));
        removeButton->setEnabled(folder.bytes.has_value());
        connect(removeButton, &QAbstractButton::clicked, this, [this, folder, name] {
            // The size goes into the confirmation's button; the fallback of 0 merely satisfies the
            // type, as a folder of unknown size has its button disabled.
            ask({platform::quoted(name), folder.bytes.value_or(0), [this, folder, name] {
                     model_.removals().removePaths({folder.path}, name, ActionArea::disk);
                     // Steps out of the folder just removed, but only while the sheet is still in
                     // it: with a trail of A and B, removing B leads back to A.
                     if (!trail_.empty() && trail_.back().path == folder.path) {
                         back();
                     }
                 }});
        });
        bulk->addWidget(removeButton);
        delete_ = removeButton;
        return;
    }

    title_->setText(toQString(title(category_)));
    // The subtitle is made from the listed items, so it stays hidden until they are known.
    subtitle_->setVisible(items_.has_value());
    if (!items_) {
        return;
    }
    const auto visible = visibleItems();
    subtitle_->setText(toQString(categorySubtitle(visible, category_)));
    if (visible.empty()) {
        return;
    }
    if (isCompressible(category_)) {
        auto* button = new QuietButton(toQString(CategorySheetText::compressAll));
        button->setObjectName(QStringLiteral("compressAll"));
        button->setEnabled(!compressing);
        connect(button, &QAbstractButton::clicked, this, [this] {
            // Collected at the click, so the job gets what the list and search hold then, on all
            // pages and not just the one shown.
            const auto paths = compressAllPaths(visibleItems(), [this](const std::string& path) {
                // A volume that cannot compress is refused by the job, with its sentence.
                return model_.jobs().offersCompression(path, category_);
            });
            if (!paths.empty()) {
                model_.jobs().compress(paths, ActionArea::disk);
            }
        });
        bulk->addWidget(button);
        compress_ = button;
    }
    // Counted over every match, since `visible` has not been cut to a page: the label speaks of
    // the same set the click will offer to remove.
    const auto deletable = deletableItems(visible);
    auto* removeButton =
        new QuietButton(toQString(deleteAllLabel(deletable.size(), !query_.isEmpty())));
    removeButton->setObjectName(QStringLiteral("deleteAll"));
    removeButton->setEnabled(!deletable.empty());
    connect(removeButton, &QAbstractButton::clicked, this, [this] {
        // Chosen at the click and then held by the run, so the count and total in the question
        // describe exactly what is removed, even if the list changes while the dialog is open.
        const auto chosen = deletableItems(visibleItems());
        ask({deleteAllObject(chosen.size(), category_), allocatedTotal(chosen), [this, chosen] {
                 for (const auto& proposal : chosen) {
                     removeProposal(proposal, true);
                 }
             }});
    });
    bulk->addWidget(removeButton);
    delete_ = removeButton;
}

// Forgets the pointers before the widgets they name are deleted, so none is left dangling.
void CategorySheet::clearRows() {
    lines_.clear();
    notice_ = nullptr;
    progress_ = nullptr;
    design::clearLayout(*rows_, design::RowWidgets::deleteNow);
}

// Shows the loading panel, the empty notice or a page of item lines. The empty case needs no early
// return: the loop then has nothing to add and the pager is set to a total of 0.
void CategorySheet::rebuildCategoryRows() {
    if (!items_) {
        progress_ = loadingPanel(collectingTitle(category_));
        rows_->addWidget(progress_);
        pager_->setState(0, CategorySheetText::pageSize, 0);
        return;
    }
    const auto visible = visibleItems();
    if (visible.empty()) {
        notice_ = emptyNotice(nothingMatchesTitle(query_.toStdString()),
                              CategorySheetText::nothingLeftMessage);
        rows_->addWidget(notice_);
    }
    const CleanupRemovals& removals = model_.removals();
    for (const auto& proposal : orvane::page(std::span<const CleanupProposal>(visible), page_,
                                             CategorySheetText::pageSize)) {
        ItemLineContent content;
        content.path = proposal.path;
        content.title = proposal.title;
        content.subtitle = proposal.displayPath;
        content.bytes = proposal.size.allocated;
        content.modified = proposal.lastModified;
        content.blockedBecause = blockedBecause(proposal);
        content.isFolder = namesFolder(proposal);
        // A removal may be known by the proposal's id or by its path, and compression by path
        // alone, so all three are checked.
        content.busy = removals.removing().contains(proposal.id) ||
                       removals.removingPaths().contains(proposal.path) ||
                       model_.jobs().compressionJob().busy.contains(proposal.path);
        content.canCompress = model_.jobs().offersCompression(proposal.path, category_);
        content.compressRefusal = model_.jobs().compressionVolumeRefusal(proposal.path);
        content.canDelete =
            proposal.classification.risk != RiskLevel::protected_ && !proposal.inUse();
        auto* line = new ItemLine(
            model_, content,
            [this, path = proposal.path, bytes = proposal.size.allocated] {
                // The handlers capture copies because `proposal` refers into `visible`, which ends
                // with this method while the line lives on.
                openFolder({path, bytes});
            },
            [this, proposal] {
                // The flag passed on tells `removeNow` whether the user was asked: false for what
                // may go at once, true after the dialog.
                if (proposalDeletesAtOnce(proposal, category_)) {
                    removeProposal(proposal, false);
                } else {
                    ask({platform::quoted(proposal.title), proposal.size.allocated,
                         [this, proposal] { removeProposal(proposal, true); }});
                }
            },
            reveal_);
        rows_->addWidget(line);
        rows_->addWidget(new Divider(Qt::Horizontal));
        lines_.push_back(line);
    }
    // The pager needs the total of matches, not the number of lines made for this page.
    pager_->setState(static_cast<int>(visible.size()), CategorySheetText::pageSize, page_);
}

// Needs a folder in the trail, which `rebuild` makes sure of. The steps mirror the category rows,
// but children are removed by path, so no proposal id plays a part.
void CategorySheet::rebuildFolderRows() {
    if (!children_) {
        progress_ = loadingPanel(openingTitle(trail_.back().path));
        rows_->addWidget(progress_);
        pager_->setState(0, CategorySheetText::pageSize, 0);
        return;
    }
    const auto visible = visibleChildren();
    if (visible.empty()) {
        notice_ =
            emptyNotice(CategorySheetText::emptyFolder, CategorySheetText::emptyFolderMessage);
        rows_->addWidget(notice_);
    }
    const CleanupRemovals& removals = model_.removals();
    for (const auto& child :
         orvane::page(std::span<const ItemSummary>(visible), page_, CategorySheetText::pageSize)) {
        ItemLineContent content;
        content.path = child.path;
        content.title = child.name;
        content.subtitle = childSubtitle(child);
        content.bytes = child.allocatedBytes;
        content.modified = child.modified;
        content.isFolder = child.kind == ItemKind::directory || child.kind == ItemKind::package;
        content.busy = removals.removingPaths().contains(child.path) ||
                       model_.jobs().compressionJob().busy.contains(child.path);
        content.canCompress = model_.jobs().offersCompression(child.path, category_);
        content.compressRefusal = model_.jobs().compressionVolumeRefusal(child.path);
        content.canDelete = child.risk != RiskLevel::protected_;
        auto* line = new ItemLine(
            model_, content,
            [this, path = child.path, bytes = child.allocatedBytes] {
                openFolder({path, bytes});
            },
            [this, child] {
                // One function serves both ways, so a removal does the same whether it runs at
                // once or after the question.
                const auto run = [this, path = child.path, name = child.name] {
                    model_.removals().removePaths({path}, name, ActionArea::disk);
                };
                if (childDeletesAtOnce(child)) {
                    run();
                } else {
                    ask({platform::quoted(child.name), child.allocatedBytes, run});
                }
            },
            reveal_);
        rows_->addWidget(line);
        rows_->addWidget(new Divider(Qt::Horizontal));
        lines_.push_back(line);
    }
    pager_->setState(static_cast<int>(visible.size()), CategorySheetText::pageSize, page_);
}

// Shows the question and returns at once; the removal runs from the move button's click, not after
// this call. `pending_` holds the request until the dialog finishes, however it is answered.
void CategorySheet::ask(PendingDelete pending) {
    pending_ = std::move(pending);
    auto* dialog = new QMessageBox(this);
    dialog->setObjectName(QStringLiteral("sheetConfirmation"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setText(toQString(confirmTitle(pending_->object)));
    dialog->setInformativeText(toQString(CategorySheetText::confirmMessage));
    auto* move =
        dialog->addButton(toQString(confirmButton(pending_->bytes)), QMessageBox::DestructiveRole);
    move->setObjectName(QStringLiteral("confirmMove"));
    // As the only button with the reject role, this one also answers the Escape key, so leaving
    // the dialog that way removes nothing.
    dialog->addButton(toQString(CategorySheetText::cancel), QMessageBox::RejectRole)
        ->setObjectName(QStringLiteral("cancel"));
    // The dialog reports its end before the button's own click reaches here, so the run is
    // taken now rather than read from the pending value then.
    connect(move, &QAbstractButton::clicked, this, [run = pending_->run] {
        if (run) {
            run();
        }
    });
    connect(dialog, &QDialog::finished, this, [this] { pending_.reset(); });
    confirmation_ = dialog;
    dialog->open();
}

void CategorySheet::removeProposal(const CleanupProposal& proposal, bool confirmed) {
    // An installed application (its folder, or here its desktop entry) goes as the Apps screen
    // removes it: with its program, its instances asked to quit, and its change told by its
    // name rather than "obsidian.desktop".
    const auto& graph = model_.apps().graph();
    // Without a graph, or with no app at exactly this path, the proposal takes the ordinary
    // removal below. A match returns at once, so an item is never sent both ways.
    if (graph) {
        for (const auto& app : graph->apps) {
            if (app.path == proposal.path) {
                model_.removeApp(app, {}, false, ActionArea::disk);
                return;
            }
        }
    }
    model_.removals().removeNow(proposal, confirmed, ActionArea::disk);
}

} // namespace orvane

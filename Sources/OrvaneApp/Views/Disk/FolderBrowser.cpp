/*
 * Shows one folder of the index, or the results of a search, as a treemap and a paged list.
 * Control runs in a circle: a click or a query calls the index model, the model's signals reach
 * the refresh scheduler, and rebuild reads the model again and brings the trail, treemap, rows and
 * pager in line with it. The page number, the query and the two boxes' states are kept here. Rows
 * are reused from one rebuild to the next, while the columns they show are chosen on resize.
 */
#include "OrvaneApp/Views/Disk/FolderBrowser.hpp"

#include "OrvaneApp/Design/Divider.hpp"
#include "OrvaneApp/Design/LinkButton.hpp"
#include "OrvaneApp/Design/Pager.hpp"
#include "OrvaneApp/Design/PointerOnHover.hpp"
#include "OrvaneApp/Design/SearchField.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Design/TreemapView.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Index/IndexModel.hpp"
#include "OrvaneApp/Model/Jobs/JobsModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Cleanup/PagingRules.hpp"
#include "OrvaneApp/Views/Disk/BrowserColumns.hpp"
#include "OrvaneApp/Views/Disk/BrowserRow.hpp"
#include "OrvaneApp/Views/Disk/CrumbTrail.hpp"
#include "OrvaneApp/Views/Disk/FolderBrowserRules.hpp"
#include "OrvaneApp/Views/Disk/Swatch.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <unordered_map>

namespace orvane {

using namespace design;

namespace {

// The treemap's tiles and the legend both take their colours from here, so they cannot drift
// apart.
DynamicColour tintColour(BrowserTint tint) {
    switch (tint) {
    case BrowserTint::rebuildable:
        return Theme::series[2];
    case BrowserTint::review:
        return Theme::series[3];
    case BrowserTint::keep:
        return Theme::series[1];
    case BrowserTint::unclassified:
        return Theme::seriesOther;
    }
    return Theme::seriesOther;
}

TokenLabel* header(const char* text, int width, Qt::Alignment alignment) {
    auto* label =
        new TokenLabel(toQString(text), tokenFont(FontToken::eyebrow), Theme::inkTertiary);
    // A width of 0 leaves the label free, as the NAME column needs in order to take up the
    // remaining space.
    if (width > 0) {
        label->setFixedWidth(width);
    }
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

QWidget* columnHeader() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(BrowserColumns::inset, 0, BrowserColumns::inset, 0);
    layout->setSpacing(0);
    layout->addWidget(header("NAME", 0, Qt::AlignLeft), 1);
    layout->addWidget(header("ON DISK", BrowserColumns::onDisk, Qt::AlignRight));
    auto* fileSize = header("FILE SIZE", BrowserColumns::fileSize, Qt::AlignRight);
    // resizeEvent finds this label and the FILES one by their object names and uses the result
    // unchecked, so the names must change in both places.
    fileSize->setObjectName(QStringLiteral("fileSizeHeader"));
    layout->addWidget(fileSize);
    auto* files = header("FILES", BrowserColumns::files, Qt::AlignRight);
    files->setObjectName(QStringLiteral("filesHeader"));
    layout->addWidget(files);
    layout->addSpacing(BrowserColumns::kindGap);
    layout->addWidget(header("KIND", BrowserColumns::kind, Qt::AlignLeft));
    // An empty label stands over the rows' action and details columns, so that KIND keeps its
    // place above its own.
    layout->addWidget(header("", BrowserColumns::actions + BrowserColumns::details, Qt::AlignLeft));
    return row;
}

QWidget* legendEntry(BrowserTint tint) {
    auto* entry = new QWidget;
    auto* layout = new QHBoxLayout(entry);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(new Swatch(tintColour(tint), 0.72, 2));
    layout->addWidget(
        new TokenLabel(toQString(browserTintLabel(tint)), uiFont(10), Theme::inkSecondary));
    return entry;
}

} // namespace

// The model must outlive the browser, which keeps it by reference. Members are initialised in the
// order they are declared, so list_ has to be declared before listLayout_, which is built on it.
FolderBrowser::FolderBrowser(AppModel& model, std::function<void(const BrowseRow&)> details,
                             std::function<void(const BrowseRow&)> remove, QWidget* parent)
    : Card(toQString(FolderBrowserText::title), 18, parent), model_(model),
      details_(std::move(details)), remove_(std::move(remove)),
      refresh_(new RefreshScheduler([this] { rebuild(); }, this)), up_(new QuietButton(QString())),
      trailBox_(new CrumbTrail),
      search_(new SearchField(toQString(FolderBrowserText::searchPrompt), 220)),
      large_(new QCheckBox(toQString(FolderBrowserText::largeFiles))),
      map_(new QCheckBox(toQString(FolderBrowserText::map))), summaryRow_(new QWidget),
      summary_(new TokenLabel(QString(), tokenFont(FontToken::micro), Theme::inkSecondary)),
      treemapBlock_(new QWidget), treemapView_(new TreemapView),
      empty_(new TokenLabel(QString(), uiFont(12), Theme::inkTertiary)), list_(new QWidget),
      listLayout_(new QVBoxLayout(list_)), pager_(new Pager(0, FolderBrowserText::pageSize, 0)),
      rowActions_{[this](const IndexedItem& item) { model_.index().browse(item); },
                  [this](const BrowseRow& row) {
                      // Either callback may be empty, and calling an empty std::function would
                      // throw.
                      if (details_) {
                          details_(row);
                      }
                  },
                  [this](const BrowseRow& row) {
                      if (remove_) {
                          remove_(row);
                      }
                  }} {
    setObjectName(QStringLiteral("folderBrowser"));
    auto& content = this->content();
    content.setSpacing(10);

    // Toolbar.
    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(8);
    // The cast holds because the initialiser list makes up_ a QuietButton; the two must change
    // together.
    static_cast<QuietButton*>(up_)->setSymbol(QStringLiteral("chevron.left"));
    up_->setObjectName(QStringLiteral("up"));
    // The button shows only a symbol, so assistive tools need a name to read out.
    up_->setAccessibleName(toQString(FolderBrowserText::upOneLevel));
    toolbar->addWidget(up_);
    // The trail folds and shortens its folders to its width, so it never needs to scroll.
    trailBox_->setObjectName(QStringLiteral("trail"));
    trailBox_->setFixedHeight(24);
    toolbar->addWidget(trailBox_, 1);
    connect(trailBox_, &CrumbTrail::rootsChosen, this, [this] { model_.index().browseRoot(); });
    connect(trailBox_, &CrumbTrail::folderChosen, this, [this](std::size_t at) {
        // A copy, so that the crumb handed to browse stays valid even if browsing replaces the
        // model's trail. The index is checked because the links can lag behind the model until the
        // next rebuild.
        const auto crumbs = model_.index().crumbs();
        if (at < crumbs.size()) {
            model_.index().browse(crumbs[at]);
        }
    });
    search_->setObjectName(QStringLiteral("browserSearch"));
    toolbar->addWidget(search_);
    large_->setObjectName(QStringLiteral("largeFiles"));
    large_->setFont(uiFont(12));
    map_->setObjectName(QStringLiteral("map"));
    map_->setFont(uiFont(12));
    // Set before toggled is connected below, so this does not reach showTreemap_, whose starting
    // value has to agree with it.
    map_->setChecked(true);
    toolbar->addWidget(large_);
    toolbar->addWidget(map_);
    content.addLayout(toolbar);

    // Search summary.
    auto* summaryLayout = new QHBoxLayout(summaryRow_);
    summaryLayout->setContentsMargins(0, 0, 0, 0);
    summaryLayout->setSpacing(6);
    summary_->setObjectName(QStringLiteral("matchSummary"));
    summaryLayout->addWidget(summary_);
    auto* clear = new LinkButton(toQString(FolderBrowserText::clear), uiFont(11));
    clear->setObjectName(QStringLiteral("clearSearch"));
    PointerOnHover::attach(*clear);
    summaryLayout->addWidget(clear);
    summaryLayout->addStretch(1);
    content.addWidget(summaryRow_);

    // Treemap with its legend.
    auto* treemapLayout = new QVBoxLayout(treemapBlock_);
    treemapLayout->setContentsMargins(0, 0, 0, 0);
    treemapLayout->setSpacing(8);
    treemapView_->setObjectName(QStringLiteral("treemap"));
    treemapView_->setFixedHeight(230);
    treemapLayout->addWidget(treemapView_);
    auto* legend = new QHBoxLayout;
    legend->setSpacing(12);
    legend->addStretch(1);
    for (const auto tint : browserTintLegend) {
        legend->addWidget(legendEntry(tint));
    }
    legend->addStretch(1);
    treemapLayout->addLayout(legend);
    content.addWidget(treemapBlock_);

    columnHeader_ = columnHeader();
    content.addWidget(columnHeader_);
    empty_->setObjectName(QStringLiteral("emptyList"));
    empty_->setWordWrap(true);
    empty_->setContentsMargins(6, 6, 6, 6);
    content.addWidget(empty_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(0);
    content.addWidget(list_);
    pager_->setObjectName(QStringLiteral("browserPager"));
    content.addWidget(pager_);
    auto* footnote =
        new TokenLabel(toQString(FolderBrowserText::footnote), uiFont(10), Theme::inkTertiary);
    footnote->setWordWrap(true);
    content.addWidget(footnote);

    connect(up_, &QAbstractButton::clicked, this, [this] { model_.index().browseUp(); });
    // Typing only stores the query; Return starts the search.
    connect(search_->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { model_.index().searchIndex(query_.toStdString(), largeOnly_); });
    connect(search_, &SearchField::textChanged, this, [this](const QString& text) {
        query_ = text;
        // Emptying the field takes effect without Return. The large files box still counts, so its
        // setting goes along with the empty query.
        if (text.isEmpty()) {
            model_.index().searchIndex(std::string(), largeOnly_);
        }
    });
    // The search uses the text as typed so far, even if Return was not pressed.
    connect(large_, &QCheckBox::toggled, this, [this](bool on) {
        largeOnly_ = on;
        model_.index().searchIndex(query_.toStdString(), on);
    });
    // The map is a matter of display alone, so the model is not asked for anything.
    connect(map_, &QCheckBox::toggled, this, [this](bool on) {
        showTreemap_ = on;
        refresh_->schedule();
    });
    connect(clear, &QAbstractButton::clicked, this, [this] {
        // Without the blockers, resetting the field and the box would run their handlers above and
        // start searches of their own. Blocked, those handlers do not run, so query_ and
        // largeOnly_ are reset by hand and one search at the end covers both.
        const QSignalBlocker quietSearch(search_);
        const QSignalBlocker quietBox(large_);
        query_.clear();
        search_->setText(QString());
        largeOnly_ = false;
        large_->setChecked(false);
        model_.index().searchIndex(std::string(), false);
    });
    connect(treemapView_, &TreemapView::selected, this,
            [this](const TreemapItem& item) { tileSelected(item.id); });
    connect(pager_, &Pager::pageChosen, this, &FolderBrowser::choosePage);
    for (const auto change : {&IndexModel::crumbsDidChange, &IndexModel::rowsDidChange,
                              &IndexModel::searchResultsDidChange, &IndexModel::loadingDidChange}) {
        refresh_->follow(&model_.index(), change);
    }
    // What was moved away leaves the list; the rows show what is moving or waits to move, and
    // why an item stayed.
    for (const auto change :
         {&CleanupRemovals::removedPathsDidChange, &CleanupRemovals::removingPathsDidChange,
          &CleanupRemovals::rowProblemsDidChange, &CleanupRemovals::heldPathsDidChange,
          &CleanupRemovals::removalQueueDidChange, &CleanupRemovals::pathRemovalQueueDidChange}) {
        refresh_->follow(&model_.removals(), change);
    }
    // No step of rebuild reads the jobs. Following them makes showPage call setRow on the kept
    // rows again, even when the listing is the same.
    refresh_->follow(&model_.jobs(), &JobsModel::archiveJobDidChange);
    refresh_->follow(&model_.jobs(), &JobsModel::compressionJobDidChange);
    rebuild();
}

// The list, the treemap and the clicks on its tiles all go through here, so removed items are left
// out of each in the same way.
std::vector<BrowseRow> FolderBrowser::listed() const {
    const IndexModel& index = model_.index();
    return listedRows(index.rows(), index.searchResults(), [this](const std::string& path) {
        return model_.removals().isRemoved(path);
    });
}

// isHidden tells whether the block itself was hidden, so the answer is right even while the window
// is not on screen, where isVisible would be false.
TreemapView* FolderBrowser::treemap() const {
    return treemapBlock_->isHidden() ? nullptr : treemapView_;
}

// Only stores the page; the rows change when the scheduled rebuild runs.
void FolderBrowser::choosePage(int page) {
    page_ = page;
    refresh_->schedule();
}

void FolderBrowser::tileSelected(const QString& id) {
    // A tile carries only an id, so the row is looked up in the listing as it is now. An item that
    // has left the listing since the tile was drawn makes the click do nothing.
    const auto row = rowForTile(listed(), id.toStdString());
    if (!row) {
        return;
    }
    if (isFolderLike(row->item.kind)) {
        model_.index().browse(row->item);
    } else if (details_) {
        details_(*row);
    }
}

// Replaces the links only when the folders differ, judged by a key of their ids: 4, 17 and 230
// give "4/17/230/". The slash keeps 1 and 23 apart from 12 and 3.
void FolderBrowser::rebuildTrail() {
    const auto& crumbs = model_.index().crumbs();
    std::string key;
    for (const auto& crumb : crumbs) {
        key += std::to_string(crumb.id) + "/";
    }
    // At the top level the key is empty, which an unset trailKey_ would match; testing trail_ as
    // well makes the first call build the roots link even there.
    if (key == trailKey_ && !trail_.empty()) {
        return;
    }
    trailKey_ = key;
    std::vector<QString> names;
    for (const auto& crumb : crumbs) {
        names.push_back(toQString(crumb.name));
    }
    trailBox_->setFolders(names);
    trail_.clear();
    // The links are fetched after setFolders, which may have replaced them. The roots link comes
    // first, so the folder at index 2 is trail_[3].
    trail_.push_back(&trailBox_->rootsLink());
    for (auto* link : trailBox_->folderLinks()) {
        trail_.push_back(link);
    }
}

void FolderBrowser::rebuild() {
    const IndexModel& index = model_.index();
    const auto key = browserPageKey(index.crumbs(), index.searchResults());
    // Another folder or another search starts at the first page, while a rebuild for other
    // reasons, such as a job's end, leaves the user's page alone. This must come before the page
    // is cut out below.
    if (key != pageKey_) {
        pageKey_ = key;
        page_ = 0;
    }
    rebuildTrail();
    up_->setEnabled(!index.crumbs().empty());

    // One listing serves the summary, the treemap, the rows and the pager, so their counts agree
    // within a rebuild.
    const auto rows = listed();
    // A search without matches still has a value, so the summary and its clear link stay in reach.
    const bool searching = index.searchResults().has_value();
    summaryRow_->setVisible(searching);
    summary_->setText(toQString(matchSummary(rows.size())));

    const bool showMap = browserShowsTreemap(showTreemap_, searching, rows.size());
    treemapBlock_->setVisible(showMap);
    // Tiles are made only for a map that shows, and from the whole listing, not just the current
    // page.
    if (showMap) {
        std::vector<TreemapItem> items;
        for (const auto& tile : browserTiles(rows)) {
            items.push_back({toQString(tile.id), toQString(tile.name), tile.bytes,
                             tintColour(tile.tint), tile.isDirectory});
        }
        treemapView_->setItems(std::move(items));
    }

    const auto emptyText = browserEmptyText(rows.size(), index.loading());
    empty_->setVisible(emptyText.has_value());
    empty_->setText(emptyText ? toQString(*emptyText) : QString());

    // The span points into the local rows, so showPage may use it only during the call.
    showPage(orvane::page(std::span<const BrowseRow>(rows), page_, FolderBrowserText::pageSize));
    pager_->setState(static_cast<int>(rows.size()), FolderBrowserText::pageSize, page_);
}

QSize FolderBrowser::minimumSizeHint() const {
    // As narrow as the rows are once the columns that may give way have.
    QSize hint = Card::minimumSizeHint();
    hint.rwidth() -= (columns_.fileSize ? BrowserColumns::fileSize : 0) +
                     (columns_.files ? BrowserColumns::files : 0);
    return hint;
}

void FolderBrowser::resizeEvent(QResizeEvent* event) {
    Card::resizeEvent(event);
    // The card's own width decides, not the list's: while columns still show, the list is
    // laid out at least as wide as they need.
    const QMargins margins = layout()->contentsMargins();
    const BrowserColumns::Shown shown =
        BrowserColumns::shownAt(width() - margins.left() - margins.right());
    // An unchanged choice ends here, so ordinary resizing does not touch the rows. It also stops
    // the round that updateGeometry below can set off.
    if (shown == columns_) {
        return;
    }
    // Stored as well as applied, because showPage gives these columns to the rows it makes later.
    columns_ = shown;
    columnHeader_->findChild<QWidget*>(QStringLiteral("fileSizeHeader"))
        ->setVisible(shown.fileSize);
    columnHeader_->findChild<QWidget*>(QStringLiteral("filesHeader"))->setVisible(shown.files);
    for (BrowserRow* row : rows_) {
        row->showColumns(shown);
    }
    // minimumSizeHint depends on columns_, so the surrounding layout has to ask for it again.
    updateGeometry();
}

// Turns the current rows into those of the new page with as few new widgets as it can. With rows
// 5, 8 and 9 in place and 8, 9 and 12 wanted, 8 and 9 are kept and updated, 12 is made and 5 is
// deleted. rows_ and dividers_ run in parallel: the same index in both belongs to one item.
void FolderBrowser::showPage(std::span<const BrowseRow> shown) {
    // The rows of items still listed are kept and updated; each old row serves once.
    std::unordered_map<std::int64_t, std::size_t> previous;
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        // With a repeated id emplace keeps the first row; a later one is not found again and is
        // deleted below.
        previous.emplace(rows_[index]->row().id(), index);
    }
    std::vector<bool> kept(rows_.size(), false);
    std::vector<BrowserRow*> rows;
    std::vector<QWidget*> dividers;
    rows.reserve(shown.size());
    dividers.reserve(shown.size());
    for (const auto& row : shown) {
        const auto found = previous.find(row.id());
        // If an id comes twice in the new page, the second finds its old row taken and gets a new
        // one, so no widget stands in two places.
        if (found != previous.end() && !kept[found->second]) {
            kept[found->second] = true;
            rows.push_back(rows_[found->second]);
            dividers.push_back(dividers_[found->second]);
            rows.back()->setRow(row);
        } else {
            rows.push_back(new BrowserRow(model_, row, rowActions_));
            // A new row knows nothing of the last resize, so it is told which columns show.
            rows.back()->showColumns(columns_);
            dividers.push_back(new Divider(Qt::Horizontal));
        }
    }
    // Leftovers go before anything is placed, since they would still take up positions in the
    // layout. The delete is immediate, so this must not run while one of these rows is still
    // handling its own click.
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        if (!kept[index]) {
            listLayout_->removeWidget(rows_[index]);
            listLayout_->removeWidget(dividers_[index]);
            delete rows_[index];
            delete dividers_[index];
        }
    }
    // In the list's order, each row followed by its divider; rows already in place stay put.
    const auto place = [this](QWidget* widget, int position) {
        // A new widget has the index -1, so it goes through here too; removing it from a layout it
        // is not in does nothing, and inserting it gives it its parent.
        if (listLayout_->indexOf(widget) != position) {
            listLayout_->removeWidget(widget);
            listLayout_->insertWidget(position, widget);
        }
    };
    // Row 3 goes to position 6 and its divider to 7. Going upwards matters: a later insertion does
    // not shift the positions already settled.
    for (std::size_t index = 0; index < rows.size(); ++index) {
        place(rows[index], static_cast<int>(2 * index));
        place(dividers[index], static_cast<int>(2 * index + 1));
    }
    // Until here the old vectors still hold pointers to deleted widgets, so nothing in between may
    // read them.
    rows_ = std::move(rows);
    dividers_ = std::move(dividers);
}

} // namespace orvane

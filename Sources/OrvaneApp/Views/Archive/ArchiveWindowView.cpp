/*
 * Shows one archive document: a head with its name and summary, a tree of its contents or a panel
 * in the tree's place, and a footer with progress or the extract buttons. The document's signals
 * lead through the refresh scheduler to rebuild(), which picks what to show from the document's
 * stage. Selections and clicks are passed to the document, and its next change redraws the view.
 * Panel and footer are built anew each time, but the tree is refilled only when its roots differ,
 * and filling_ keeps the view's own edits of it from being taken for the user's.
 */
#include "OrvaneApp/Views/Archive/ArchiveWindowView.hpp"

#include "OrvaneApp/Design/LayoutClearing.hpp"
#include "OrvaneApp/Design/ProgressBar.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/SymbolCatalog.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Design/WindowBackdrop.hpp"
#include "OrvaneApp/Model/Jobs/ArchiveDocument.hpp"
#include "OrvaneApp/Text/TimeText.hpp"
#include "OrvaneApp/Views/Archive/ArchiveWindowText.hpp"
#include "OrvaneApp/Views/Disk/DiskText.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QStackedLayout>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

namespace {

// Holds a node's id on its row, in column 0. The id is what ties rows to the document's selection,
// so nodeItem(), selectionEdited() and fillTable() must use the same role and column.
constexpr int idRole = Qt::UserRole + 1;

// The switch has no default; a value outside the listed kinds falls to the last return and is
// drawn as a plain file.
QString kindSymbol(ZrkArchive::Manifest::Kind kind) {
    switch (kind) {
    case ZrkArchive::Manifest::Kind::file:
        return QStringLiteral("doc");
    case ZrkArchive::Manifest::Kind::folder:
        return QStringLiteral("folder.fill");
    case ZrkArchive::Manifest::Kind::link:
        return QStringLiteral("arrow.triangle.turn.up.right.diamond");
    case ZrkArchive::Manifest::Kind::other:
        return QStringLiteral("questionmark.circle");
    }
    return QStringLiteral("doc");
}

// Builds the row for a node and, by calling itself, the rows for everything under it. The result
// has no parent yet: the caller owns it until addChild() or addTopLevelItem() takes it over. The
// table is used only for its colours and pixel ratio.
QTreeWidgetItem* nodeItem(const ArchiveNode& node, const QWidget& table) {
    auto* item = new QTreeWidgetItem;
    item->setData(0, idRole, toQString(node.id));
    item->setText(0, toQString(node.name));
    const bool link = node.kind == ZrkArchive::Manifest::Kind::link;
    const bool folder = node.kind == ZrkArchive::Manifest::Kind::folder;
    // A link shows the word in place of a size, and the next column gives a file count for folders
    // alone.
    item->setText(1, link ? QStringLiteral("link") : toQString(Format::bytes(node.size)));
    item->setText(2, folder ? toQString(groupedNumber(node.files)) : QString());
    item->setText(3, toQString(TimeText::shortDateAndTime(node.modified)));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    // The symbol is painted into a pixmap, so the theme colour must be resolved to a real one for
    // this table first.
    const QColor colour = (folder ? Theme::signal : Theme::inkSecondary).resolve(table);
    item->setIcon(
        0, QIcon(QPixmap::fromImage(SymbolCatalog::image(kindSymbol(node.kind), QSize(16, 16),
                                                         table.devicePixelRatioF(), colour))));
    if (node.children) {
        for (const auto& child : *node.children) {
            item->addChild(nodeItem(child, table));
        }
    }
    return item;
}

void clear(QLayout& layout) {
    design::clearLayout(layout, design::RowWidgets::deleteNow);
}

} // namespace

// The close and reveal functions may be empty; each is tested before it is called. The widgets
// made in the initialiser list last as long as the view, and only what rebuild() puts into the
// panel and the footer comes and goes.
ArchiveWindowView::ArchiveWindowView(ArchiveDocument& document, std::string home,
                                     std::function<void()> close,
                                     std::function<void(const std::string&)> reveal,
                                     QWidget* parent)
    : QWidget(parent), document_(document), home_(std::move(home)), closeWindow_(std::move(close)),
      reveal_(std::move(reveal)), refresh_(new RefreshScheduler([this] { rebuild(); }, this)),
      title_(new TokenLabel(QString(), uiFont(17, QFont::DemiBold), Theme::ink)),
      summary_(new TokenLabel(QString(), uiFont(12), Theme::inkSecondary)),
      origin_(new TokenLabel(QString(), tokenFont(FontToken::micro), Theme::inkTertiary)),
      headerReveal_(new QuietButton(toQString(ArchiveWindowText::showInFinder))),
      panel_(new QWidget), table_(new QTreeWidget), footer_(new QWidget) {
    setObjectName(QStringLiteral("archiveWindowView"));
    setMinimumSize(640, 420);
    auto* stack = new QStackedLayout(this);
    // Both pages stay visible with the current one on top. The page is added first and so becomes
    // current, which puts it over the backdrop.
    stack->setStackingMode(QStackedLayout::StackAll);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(22, 34, 22, 18);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(
        new SymbolView(QStringLiteral("archivebox"), 22, Theme::signal, QSize(48, 48)));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    title_->setObjectName(QStringLiteral("archiveTitle"));
    // The name is set once here; rebuild() changes the summary and the origin but not this title.
    title_->setText(toQString(PathUtil::lastComponent(document_.path())));
    summary_->setObjectName(QStringLiteral("archiveSummary"));
    origin_->setObjectName(QStringLiteral("archiveOrigin"));
    titles->addWidget(title_);
    titles->addWidget(summary_);
    titles->addWidget(origin_);
    header->addLayout(titles, 1);
    // The cast holds because the initialiser list made this button as a QuietButton.
    static_cast<QuietButton*>(headerReveal_)->setButtonSize(ButtonSize::compact);
    headerReveal_->setObjectName(QStringLiteral("revealArchive"));
    connect(headerReveal_, &QAbstractButton::clicked, this, [this] {
        if (reveal_) {
            reveal_(document_.path());
        }
    });
    header->addWidget(headerReveal_);
    column->addLayout(header);

    table_->setObjectName(QStringLiteral("archiveTable"));
    table_->setColumnCount(4);
    table_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size"),
                             QStringLiteral("Files"), QStringLiteral("Modified")});
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setFont(uiFont(12));
    // Rows keep the order in which the document lists its nodes.
    table_->setSortingEnabled(false);
    // The last column would otherwise take the spare width, which is meant for the names.
    table_->header()->setStretchLastSection(false);
    table_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->setColumnWidth(1, 90);
    table_->setColumnWidth(2, 70);
    table_->setColumnWidth(3, 150);
    connect(table_, &QTreeWidget::itemSelectionChanged, this, &ArchiveWindowView::selectionEdited);
    column->addWidget(table_, 1);
    new QVBoxLayout(panel_);
    panel_->layout()->setAlignment(Qt::AlignCenter);
    // Table and panel have the same stretch, but rebuildContent() shows just one of them, and that
    // one gets all the free height.
    column->addWidget(panel_, 1);
    new QVBoxLayout(footer_);
    footer_->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(footer_);
    stack->addWidget(page);
    stack->addWidget(new WindowBackdrop(Theme::signal));

    // One line for each part of the document the view reads. A further part would need its own
    // signal followed here, or the view would go stale when it changes.
    refresh_->follow(&document_, &ArchiveDocument::manifestDidChange);
    refresh_->follow(&document_, &ArchiveDocument::rootsDidChange);
    refresh_->follow(&document_, &ArchiveDocument::selectionDidChange);
    refresh_->follow(&document_, &ArchiveDocument::stageDidChange);
    refresh_->follow(&document_, &ArchiveDocument::archiveBytesDidChange);
    refresh_->follow(&document_, &ArchiveDocument::noticeDidChange);
    refresh_->follow(&document_, &ArchiveDocument::stopDidChange);
    rebuild();
}

// Sends the whole set of chosen ids, not the difference. If the document answers with a change
// signal, fillTable() finds the rows already matching and leaves them alone.
void ArchiveWindowView::selectionEdited() {
    // Clearing the table or selecting rows in fillTable() also raises this signal. Without the
    // guard, a half-applied selection would overwrite the document's.
    if (filling_) {
        return;
    }
    std::set<std::string> ids;
    for (const auto* item : table_->selectedItems()) {
        ids.insert(item->data(0, idRole).toString().toStdString());
    }
    document_.setSelection(std::move(ids));
}

// Brings the tree in line with the document, first its rows and then which of them are selected.
// The whole run lies between setting and clearing filling_, so an early return added here would
// have to clear it too, or later clicks would be ignored.
void ArchiveWindowView::fillTable() {
    filling_ = true;
    // Rebuilds also come from selection and progress changes. Filling the tree anew each time
    // would fold up opened folders and lose the scroll position.
    if (filled_ != document_.roots()) {
        table_->clear();
        for (const auto& node : document_.roots()) {
            table_->addTopLevelItem(nodeItem(node, *table_));
        }
        filled_ = document_.roots();
    }
    // This reference stays good through the loop because filling_ keeps setSelected() from leading
    // to setSelection().
    const auto& selection = document_.selection();
    // The iterator also visits rows inside folded folders, so a selected child is found even when
    // it is out of sight.
    for (QTreeWidgetItemIterator it(table_); *it != nullptr; ++it) {
        const bool chosen = selection.contains((*it)->data(0, idRole).toString().toStdString());
        // Touches only rows that differ: with a and b chosen in the document and b and c selected
        // in the table, a is switched on, c off, and b is left as it is.
        if ((*it)->isSelected() != chosen) {
            (*it)->setSelected(chosen);
        }
    }
    filling_ = false;
}

// Updates the head, then the content, the footer and the conflict dialog, all from the document's
// present state. It may run many times within one stage, so each step has to bear repeating.
void ArchiveWindowView::rebuild() {
    const auto& stage = document_.stage();
    const auto* finished = std::get_if<ArchiveStage::Finished>(&stage);
    // True only when the extraction has finished and the archive no longer exists; the header's
    // button then has nothing to show and is hidden.
    const bool gone = finished != nullptr && finished->archiveGone;
    const auto& manifest = document_.manifest();
    summary_->setVisible(manifest.has_value());
    origin_->setVisible(manifest.has_value());
    // Without a manifest the labels keep their old text, which does not show because both were
    // hidden above.
    if (manifest) {
        summary_->setText(toQString(archiveSummary(*manifest, document_.archiveBytes())));
        origin_->setText(toQString(
            archiveOrigin(*manifest, TimeText::shortDateAndTime(manifest->created), home_)));
    }
    headerReveal_->setVisible(!gone);
    // The content must come before the footer: it resets message_, which the footer then sets when
    // a finished extraction kept its archive. The other way round, that pointer would be lost.
    rebuildContent();
    rebuildFooter();
    // Several rebuilds can fall within one conflict stage; the test of conflicts_ prevents a
    // second dialog. Once the stage has moved on, a dialog still up is closed.
    if (std::holds_alternative<ArchiveStage::Conflicts>(stage)) {
        if (!conflicts_) {
            showConflicts();
        }
    } else if (conflicts_) {
        conflicts_->close();
    }
}

// Chooses between the tree and the panel. The panel is emptied first in either case, so nothing of
// an earlier stage is left when it is shown again.
void ArchiveWindowView::rebuildContent() {
    const auto& stage = document_.stage();
    clear(*panel_->layout());
    message_ = nullptr;
    close_ = nullptr;
    const auto* finished = std::get_if<ArchiveStage::Finished>(&stage);
    const auto* failed = std::get_if<ArchiveStage::Failed>(&stage);
    const bool loading = std::holds_alternative<ArchiveStage::Loading>(stage);
    // The panel stands in while there is no list to show: loading, failed, or finished with the
    // archive gone. A finished extraction that kept its archive still shows the tree.
    const bool panel =
        loading || failed != nullptr || (finished != nullptr && finished->archiveGone);
    table_->setVisible(!panel);
    panel_->setVisible(panel);
    if (!panel) {
        fillTable();
        // During an extraction the tree stays readable, but its selection cannot be changed.
        table_->setEnabled(!std::holds_alternative<ArchiveStage::Working>(stage));
        return;
    }
    auto* layout = panel_->layout();
    if (loading) {
        layout->addWidget(new TokenLabel(toQString(ArchiveWindowText::reading),
                                         tokenFont(FontToken::body13), Theme::inkSecondary));
        return;
    }
    if (failed != nullptr) {
        layout->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle"), 26,
                                         Theme::warn, QSize(32, 32)));
        layout->addWidget(new TokenLabel(toQString(ArchiveWindowText::cannotOpen),
                                         uiFont(14, QFont::DemiBold), Theme::ink));
        message_ = new TokenLabel(toQString(failed->reason), tokenFont(FontToken::body13),
                                  Theme::inkSecondary);
        message_->setWordWrap(true);
        message_->setAlignment(Qt::AlignCenter);
        message_->setMaximumWidth(420);
        layout->addWidget(message_);
        return;
    }
    // Loading and failure have returned above, so here the stage is Finished with the archive
    // gone, and the pointer is not null.
    layout->addWidget(
        new SymbolView(QStringLiteral("checkmark.circle.fill"), 30, Theme::good, QSize(36, 36)));
    message_ =
        new TokenLabel(toQString(finished->message), tokenFont(FontToken::body13), Theme::ink);
    message_->setObjectName(QStringLiteral("finishedMessage"));
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignCenter);
    message_->setMaximumWidth(440);
    layout->addWidget(message_);
    auto* row = new QHBoxLayout;
    if (finished->reveal) {
        auto* reveal = new QuietButton(toQString(ArchiveWindowText::showInFinder));
        // The path is copied because finished points into the document's stage, which may have
        // been replaced by the time of the click.
        connect(reveal, &QAbstractButton::clicked, this, [this, path = *finished->reveal] {
            if (reveal_) {
                reveal_(path);
            }
        });
        row->addWidget(reveal);
    }
    auto* close = new PrimaryButton(toQString(ArchiveWindowText::close));
    close->setObjectName(QStringLiteral("close"));
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (closeWindow_) {
            closeWindow_();
        }
    });
    row->addWidget(close);
    close_ = close;
    // QLayout itself has no addLayout(); the constructor gave the panel a QVBoxLayout, so the cast
    // holds.
    static_cast<QVBoxLayout*>(layout)->addLayout(row);
}

// Leaves the footer empty, shows progress with a Stop button, or shows the extract buttons, with
// the outcome above them after a finished extraction.
void ArchiveWindowView::rebuildFooter() {
    clear(*footer_->layout());
    extractSelected_ = nullptr;
    extractAll_ = nullptr;
    stop_ = nullptr;
    guidance_ = nullptr;
    progress_ = nullptr;
    const auto& stage = document_.stage();
    const auto* done = std::get_if<ArchiveStage::Finished>(&stage);
    // The same stages in which rebuildContent() shows the panel; the two tests have to stay in
    // step, or buttons would appear with no tree above them.
    if (std::holds_alternative<ArchiveStage::Loading>(stage) ||
        std::holds_alternative<ArchiveStage::Failed>(stage) ||
        (done != nullptr && done->archiveGone)) {
        return;
    }
    auto* layout = static_cast<QVBoxLayout*>(footer_->layout());
    if (const auto* working = std::get_if<ArchiveStage::Working>(&stage)) {
        auto* row = new QHBoxLayout;
        row->setSpacing(14);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(6);
        progress_ = new TokenLabel(
            toQString(extractionProgress(working->phase, working->done, working->total)),
            uiFont(12.5, QFont::Medium), Theme::ink);
        progress_->setObjectName(QStringLiteral("extractionProgress"));
        texts->addWidget(progress_);
        // Stays empty while the total is unknown; 50 of 200 gives 0.25. Unlike the text above it,
        // the bar does not look at the phase.
        std::optional<double> fraction;
        if (working->total >= 1) {
            fraction = std::clamp(
                static_cast<double>(working->done) / static_cast<double>(working->total), 0.0, 1.0);
        }
        texts->addWidget(new ProgressBar(fraction, 8));
        row->addLayout(texts, 1);
        auto* stop = new QuietButton(toQString(ArchiveWindowText::stop));
        stop->setButtonSize(ButtonSize::compact);
        stop->setObjectName(QStringLiteral("stop"));
        connect(stop, &QAbstractButton::clicked, this, [this] {
            // The token is fetched at the click and may be absent. This only asks for a stop: the
            // progress stays until the document changes its stage.
            if (const auto& token = document_.stop()) {
                token->request();
            }
        });
        row->addWidget(stop);
        stop_ = stop;
        layout->addLayout(row);
        return;
    }
    // There is no return after this block: the archive is still there, so the extract buttons
    // follow below the outcome.
    if (const auto* finished = std::get_if<ArchiveStage::Finished>(&stage)) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(
            new SymbolView(QStringLiteral("checkmark.circle.fill"), 14, Theme::good, QSize(16, 16)),
            0, Qt::AlignTop);
        message_ = new TokenLabel(toQString(finished->message), uiFont(12.5), Theme::ink);
        message_->setObjectName(QStringLiteral("finishedMessage"));
        message_->setWordWrap(true);
        row->addWidget(message_, 1);
        if (finished->reveal) {
            auto* reveal = new QuietButton(toQString(ArchiveWindowText::showInFinder));
            reveal->setButtonSize(ButtonSize::compact);
            connect(reveal, &QAbstractButton::clicked, this, [this, path = *finished->reveal] {
                if (reveal_) {
                    reveal_(path);
                }
            });
            row->addWidget(reveal);
        }
        layout->addLayout(row);
    }
    // Ready, conflicts and a finished extraction that kept the archive: the actions.
    const auto& manifest = document_.manifest();
    const std::string root = manifest ? manifest->root : std::string();
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    const bool selected = !document_.selection().empty();
    guidance_ = new TokenLabel(
        toQString(archiveGuidance(document_.notice(), document_.selectedPaths().size(),
                                  document_.selectedBytes(), root)),
        uiFont(12), document_.notice() || selected ? Theme::inkSecondary : Theme::inkTertiary);
    guidance_->setObjectName(QStringLiteral("guidance"));
    guidance_->setWordWrap(true);
    actions->addWidget(guidance_, 1);
    actions->addSpacing(8);
    auto* some = new QuietButton(toQString(ArchiveWindowText::extractSelected));
    some->setObjectName(QStringLiteral("extractSelected"));
    some->setEnabled(selected && manifest.has_value());
    // The paths are asked for at the click, so they are the current ones even if the footer was
    // built earlier.
    connect(some, &QAbstractButton::clicked, this,
            [this] { document_.extract(document_.selectedPaths()); });
    actions->addWidget(some);
    auto* all = new PrimaryButton(toQString(ArchiveWindowText::extractAll));
    all->setObjectName(QStringLiteral("extractAll"));
    all->setEnabled(manifest.has_value());
    // No list of paths means the whole archive.
    connect(all, &QAbstractButton::clicked, this, [this] { document_.extract(std::nullopt); });
    actions->addWidget(all);
    extractSelected_ = some;
    extractAll_ = all;
    layout->addLayout(actions);
}

// To be called only in the conflict stage, as rebuild() does; in any other stage std::get would
// throw.
void ArchiveWindowView::showConflicts() {
    // A copy, not a reference: the answer comes long after this method returns, when the stage may
    // hold something else. Each button's handler carries its own copy to hand back to the
    // document.
    const auto prepared = std::get<ArchiveStage::Conflicts>(document_.stage()).prepared;
    auto* dialog = new QMessageBox(this);
    dialog->setObjectName(QStringLiteral("conflictDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setText(toQString(conflictTitle(prepared.conflicts.size())));
    dialog->setInformativeText(toQString(conflictMessage(prepared)));
    auto* replace =
        dialog->addButton(toQString(ArchiveWindowText::replace), QMessageBox::AcceptRole);
    replace->setObjectName(QStringLiteral("replace"));
    // Replace and keep share the accept role, so the dialog's result cannot tell them apart; each
    // button's own click signal does.
    auto* keep = dialog->addButton(toQString(ArchiveWindowText::keep), QMessageBox::AcceptRole);
    keep->setObjectName(QStringLiteral("keep"));
    auto* cancel = dialog->addButton(toQString(ArchiveWindowText::cancel), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    // Replacing cannot be undone: Return keeps what is there.
    dialog->setDefaultButton(keep);
    connect(replace, &QAbstractButton::clicked, this,
            [this, prepared] { document_.finish(prepared, ZrkArchive::ConflictPolicy::replace); });
    connect(keep, &QAbstractButton::clicked, this, [this, prepared] {
        document_.finish(prepared, ZrkArchive::ConflictPolicy::keepExisting);
    });
    connect(cancel, &QAbstractButton::clicked, this,
            [this, prepared] { document_.cancelConflicts(prepared); });
    conflicts_ = dialog;
    // open() returns at once, whereas exec() would run a nested event loop in the middle of
    // rebuild(). The pointer is set before it, so later rebuilds know that a dialog is up.
    dialog->open();
}

} // namespace orvane

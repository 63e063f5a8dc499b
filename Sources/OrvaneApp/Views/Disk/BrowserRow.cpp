/*
 * Builds one line of the folder browser and keeps it in step with the model. The constructor lays
 * out the parts, then `showTexts` and `followModel` fill them; `setRow` swaps the stored row,
 * remakes the name and kind parts if their inputs differ, and ends in the same two calls. The
 * class itself does not subscribe to the model, so dimming follows a job only at the next
 * `setRow`. Mouse clicks end in the caller's handlers, while the accessible archive and compress
 * actions go straight to the jobs model.
 */
#include "OrvaneApp/Views/Disk/BrowserRow.hpp"

#include "OrvaneApp/Design/Badge.hpp"
#include "OrvaneApp/Design/DimmingFade.hpp"
#include "OrvaneApp/Design/ElidedLabel.hpp"
#include "OrvaneApp/Design/PlainSymbolButton.hpp"
#include "OrvaneApp/Design/PointerOnHover.hpp"
#include "OrvaneApp/Design/RiskBadge.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Jobs/JobsModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Disk/BrowserColumns.hpp"
#include "OrvaneApp/Views/Disk/CategoryText.hpp"
#include "OrvaneApp/Views/Disk/FolderBrowserRules.hpp"
#include "OrvaneApp/Views/Disk/ItemActionRules.hpp"
#include "OrvaneApp/Views/Disk/ItemActionsView.hpp"
#include "OrvaneApp/Views/Disk/RowProblemLine.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace orvane {

using namespace design;

namespace {

constexpr double busyOpacity = design::DimmingFade::dimmedOpacity;

// With no default case, a compiler that checks enum switches can point out a tone added later; the
// last return gives a value outside the three cases the tertiary ink.
DynamicColour toneColour(BadgeTone tone) {
    switch (tone) {
    case BadgeTone::warn:
        return Theme::warn;
    case BadgeTone::info:
        return Theme::info;
    case BadgeTone::tertiary:
        return Theme::inkTertiary;
    }
    return Theme::inkTertiary;
}

TokenLabel* cell(DynamicColour colour, int width, Qt::Alignment alignment) {
    auto* label = new TokenLabel(QString(), uiFont(12), colour);
    label->setFixedWidth(width);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

} // namespace

// The name and kind parts are built in the initialiser list from `row_` and `model_`, so those two
// must stay declared before them in the class.
BrowserRow::BrowserRow(AppModel& model, BrowseRow row, BrowserRowActions actions, QWidget* parent)
    : QWidget(parent), model_(model), row_(std::move(row)), handlers_(std::move(actions)),
      line_(new QHBoxLayout), namePart_(makeNamePart()),
      onDisk_(cell(Theme::ink, BrowserColumns::onDisk, Qt::AlignRight)),
      fileSize_(cell(Theme::inkTertiary, BrowserColumns::fileSize, Qt::AlignRight)),
      files_(cell(Theme::inkTertiary, BrowserColumns::files, Qt::AlignRight)),
      kindPart_(makeKindPart()), actionsView_(nullptr),
      details_(new PlainSymbolButton(QStringLiteral("info.circle"), 13, Theme::inkSecondary,
                                     BrowserColumns::details)),
      problemBox_(new QWidget) {
    setObjectName(QStringLiteral("browserRow"));
    design::enableAccessibleActions();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(BrowserColumns::inset, 5, BrowserColumns::inset, 5);
    column->setSpacing(4);
    line_->setContentsMargins(0, 0, 0, 0);
    line_->setSpacing(0);
    line_->addWidget(namePart_, 1);
    line_->addWidget(onDisk_);
    line_->addWidget(fileSize_);
    line_->addWidget(files_);
    line_->addSpacing(BrowserColumns::kindGap);
    line_->addWidget(kindPart_);
    details_->setObjectName(QStringLiteral("details"));
    PointerOnHover::attach(*details_);
    connect(details_, &QAbstractButton::clicked, this, [this] {
        if (handlers_.details) {
            handlers_.details(row_);
        }
    });
    line_->addWidget(details_);
    column->addLayout(line_);

    // The left indent of 22 equals the symbol's 16 plus the name part's spacing of 6, so the
    // problem line starts under the name; the right one equals the width of the details button.
    auto* indented = new QHBoxLayout(problemBox_);
    indented->setContentsMargins(22, 0, 28, 0);
    column->addWidget(problemBox_);

    setMinimumHeight(18);
    PointerOnHover::attach(*this);
    showTexts();
    followModel(true);
}

QStringList BrowserRow::accessibleActionNames() const {
    QStringList names;
    // Judged now, by the same rules as the buttons. A row whose item a job holds takes no
    // input, so nothing but its details is offered until the job lets go.
    const auto& jobs = model_.jobs();
    // Worked out afresh rather than read from `busy_`, which is only as recent as the last
    // `followModel`.
    if (!isBusy(row_.item.path, model_.removals().removingPaths(), jobs.archiveJob(),
                jobs.compressionJob())) {
        const ItemRefusals refusals = itemRefusals(row_, model_);
        if (!refusals.archive) {
            names << QString::fromUtf8(FolderBrowserText::archiveAction);
        }
        if (!refusals.compress) {
            names << QString::fromUtf8(FolderBrowserText::compressAction);
        }
        if (!refusals.remove) {
            names << QString::fromUtf8(FolderBrowserText::deleteAction);
        }
    }
    names << QString::fromUtf8(FolderBrowserText::detailsAction);
    return names;
}

// Matches by text against the same constants that `accessibleActionNames` offers, so a name
// outside them does nothing, as does an action whose handler was not given.
void BrowserRow::runAccessibleAction(const QString& name) {
    const std::string action = name.toStdString();
    if (action == FolderBrowserText::archiveAction) {
        model_.jobs().archive({row_.item.path}, ActionArea::disk);
    } else if (action == FolderBrowserText::compressAction) {
        model_.jobs().compress({row_.item.path}, ActionArea::disk);
    } else if (action == FolderBrowserText::deleteAction) {
        if (handlers_.remove) {
            handlers_.remove(row_);
        }
    } else if (action == FolderBrowserText::detailsAction && handlers_.details) {
        handlers_.details(row_);
    }
}

void BrowserRow::setRow(BrowseRow row) {
    // The new row goes in before any part is made, because `makeNamePart` and `makeKindPart` read
    // `row_`; the old one is kept only to compare.
    const BrowseRow previous = std::exchange(row_, std::move(row));
    const auto& item = row_.item;
    if (item.kind != previous.item.kind || item.name != previous.item.name ||
        item.flags != previous.item.flags) {
        auto* made = makeNamePart();
        replacePart(namePart_, made);
        namePart_ = made;
    }
    const std::string& home = model_.removalPolicy().home();
    // Compares the finished cells, not the fields behind them, so a new row that leads to the same
    // risk and text keeps its widget.
    if (browserKindCell(row_, home) != browserKindCell(previous, home)) {
        auto* made = makeKindPart();
        replacePart(kindPart_, made);
        kindPart_ = made;
    }
    showTexts();
    followModel(false);
}

// A hidden cell takes no room in the line, so the name, the part with the stretch, gains its
// width. By `shownAt`, a row needs 684 without either column, 764 with the file count and 854 with
// both: at 800 the file count stays and the file size goes, which leaves the name part 186.
void BrowserRow::showColumns(BrowserColumns::Shown shown) {
    fileSize_->setVisible(shown.fileSize);
    files_->setVisible(shown.files);
}

const QLabel& BrowserRow::onDiskCell() const {
    return *onDisk_;
}

const QLabel& BrowserRow::fileSizeCell() const {
    return *fileSize_;
}

const QLabel& BrowserRow::filesCell() const {
    return *files_;
}

QWidget* BrowserRow::makeNamePart() const {
    const auto& item = row_.item;
    auto* part = new QWidget;
    auto* box = new QHBoxLayout(part);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    box->addWidget(
        new SymbolView(toQString(itemSymbol(item.kind)), 13, Theme::inkSecondary, QSize(16, 16)));
    auto* name = new ElidedLabel(toQString(item.name), uiFont(12, QFont::Medium), Theme::ink);
    name->setObjectName(QStringLiteral("name"));
    // Ignoring the label's own width lets a long name be cut short instead of widening the row and
    // pushing the columns out of line.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    box->addWidget(name, 1);
    for (const auto& badge : flagBadges(item.flags)) {
        box->addWidget(new Badge(toQString(badge.text), toneColour(badge.tone)));
    }
    return part;
}

QWidget* BrowserRow::makeKindPart() const {
    auto* part = new QWidget;
    part->setFixedWidth(BrowserColumns::kind);
    auto* box = new QHBoxLayout(part);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    const BrowserKindCell cell = browserKindCell(row_, model_.removalPolicy().home());
    if (cell.risk) {
        box->addWidget(new RiskBadge(*cell.risk));
    }
    auto* text = new TokenLabel(toQString(cell.text), uiFont(11), Theme::inkSecondary);
    text->setObjectName(QStringLiteral("kindText"));
    box->addWidget(text, 1);
    return part;
}

ItemActionsView* BrowserRow::makeActions(ItemActionsLook look) {
    // Reads `row_` at the click, so a view kept through several `setRow` calls still hands over
    // the latest row.
    auto* view = new ItemActionsView(model_, std::move(look), [this] {
        if (handlers_.remove) {
            handlers_.remove(row_);
        }
    });
    view->setFixedWidth(BrowserColumns::actions);
    return view;
}

void BrowserRow::replacePart(QWidget* part, QWidget* made) {
    // `replaceWidget` gives back the old layout item, which is then ours to delete, and leaves the
    // old widget alive, hence two deletes. The caller must point its member at `made` afterwards,
    // since `part` is gone.
    delete line_->replaceWidget(part, made);
    delete part;
}

void BrowserRow::showTexts() {
    const auto& item = row_.item;
    // A negative size is shown as zero: -1 gives the text for 0 bytes.
    onDisk_->setText(toQString(Format::bytes(std::max<std::int64_t>(item.allocatedSize, 0))));
    fileSize_->setText(toQString(Format::bytes(std::max<std::int64_t>(item.logicalSize, 0))));
    files_->setText(toQString(fileCountCell(item)));
    details_->setAccessibleName(toQString(FolderBrowserText::detailsFor + item.name));
    setAccessibleName(toQString(item.name));
    setAccessibleDescription(
        isFolderLike(item.kind) ? QString::fromUtf8(FolderBrowserText::opensFolder) : QString());
}

void BrowserRow::followModel(bool first) {
    const auto& item = row_.item;
    const CleanupRemovals& removals = model_.removals();
    const auto& jobs = model_.jobs();
    const bool busy =
        isBusy(item.path, removals.removingPaths(), jobs.archiveJob(), jobs.compressionJob());
    // Acts only when the state flips, so an unchanged row keeps its effect. Setting an effect, or
    // null, deletes the one before it, and disabling the row disables its child buttons too.
    if (first || busy != busy_) {
        busy_ = busy;
        if (busy_) {
            auto* fade = new QGraphicsOpacityEffect(this);
            fade->setOpacity(busyOpacity);
            setGraphicsEffect(fade);
        } else {
            setGraphicsEffect(nullptr);
        }
        setEnabled(!busy_);
    }

    auto actionsLook = itemActionsLook(row_, model_);
    if (actionsView_ == nullptr) {
        actionsView_ = makeActions(std::move(actionsLook));
        // Happens once, from the constructor: the details button is already in the line, and the
        // actions belong just before it. Until then `actionsView_` is null and `actions()` must
        // not be called.
        line_->insertWidget(line_->indexOf(details_), actionsView_);
    } else if (actionsLook != actionsView_->look()) {
        auto* made = makeActions(std::move(actionsLook));
        replacePart(actionsView_, made);
        actionsView_ = made;
    }

    std::optional<RowProblemLook> problemLook;
    if (!removals.removingPaths().contains(item.path)) {
        problemLook = rowProblemLook(model_, item.path, item.name);
    }
    // An equal look keeps the existing line. The first run must go on regardless: the stored look
    // starts out unset, so an item without a problem would compare equal and the empty box would
    // never be hidden.
    if (!first && problemLook == problemLook_) {
        return;
    }
    problemLook_ = std::move(problemLook);
    delete problem_;
    problem_ = nullptr;
    if (problemLook_) {
        problem_ = new RowProblemLine(model_, item.path, item.name);
        problemBox_->layout()->addWidget(problem_);
    }
    problemBox_->setVisible(problem_ != nullptr && problem_->problem() != nullptr);
}

void BrowserRow::mouseReleaseEvent(QMouseEvent* event) {
    // The widget pressed also gets the release, even when the pointer has left it, so the position
    // is checked and dragging off the row cancels the click. Qt reports a double click as press,
    // release, double click, release, so `clicked` runs with false, true and false.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        clicked(false);
    }
    QWidget::mouseReleaseEvent(event);
}

void BrowserRow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        clicked(true);
    }
    QWidget::mouseDoubleClickEvent(event);
}

// `rowClick` decides from the item's kind and the sort of click. A handler must leave the row
// alive, because the mouse event methods call their base class after this returns.
void BrowserRow::clicked(bool doubleClick) {
    if (busy_) {
        return;
    }
    switch (rowClick(row_.item.kind, doubleClick)) {
    case RowClick::nothing:
        break;
    case RowClick::browse:
        if (handlers_.browse) {
            handlers_.browse(row_.item);
        }
        break;
    case RowClick::details:
        if (handlers_.details) {
            handlers_.details(row_);
        }
        break;
    }
}

} // namespace orvane

/*
 * Assembles the Disk screen once and then redraws it from the model. The constructor lays out the
 * fixed sections and ties model signals to a refresh scheduler, whose callback is rebuild(). That
 * pass sets the status line, recreates the header's scan controls and refills three slot widgets,
 * while the folder browser and the fixed notices are merely shown or hidden. Sheets and the delete
 * confirmation open on top without blocking; what they present is kept in an optional that is
 * cleared when they finish. Raw pointers to replaced parts must be reset in the same pass that
 * deletes the parts.
 */
#include "OrvaneApp/Views/Disk/StorageView.hpp"

#include "OrvaneApp/Design/LayoutClearing.hpp"
#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Design/Page.hpp"
#include "OrvaneApp/Design/PageHeader.hpp"
#include "OrvaneApp/Design/PlainSymbolButton.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Index/IndexModel.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Storage/HomeVolume.hpp"
#include "OrvaneApp/Views/Cleanup/LastActionBanner.hpp"
#include "OrvaneApp/Views/Disk/CategorySheet.hpp"
#include "OrvaneApp/Views/Disk/DiskText.hpp"
#include "OrvaneApp/Views/Disk/FileActionBanner.hpp"
#include "OrvaneApp/Views/Disk/FolderBrowser.hpp"
#include "OrvaneApp/Views/Disk/ItemActionRules.hpp"
#include "OrvaneApp/Views/Disk/ItemDetailSheet.hpp"
#include "OrvaneApp/Views/Disk/ScanControls.hpp"
#include "OrvaneApp/Views/Disk/SpaceCard.hpp"
#include "OrvaneApp/Views/Disk/SystemDataCard.hpp"
#include "OrvaneApp/Views/Disk/UnreadableNotice.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"
#include "OrvaneApp/Views/Revealer.hpp"

#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

namespace {

// Replaces the one child of `slot` with `widget` (or with nothing).
void fill(QWidget& slot, QWidget* widget) {
    // The old child is destroyed here, so a raw pointer kept to it dangles afterwards: callers
    // clear or reassign theirs. An empty slot is hidden, which also keeps the page layout from
    // leaving spacing around it.
    auto* layout = slot.layout();
    design::clearLayout(*layout, design::RowWidgets::deleteNow);
    if (widget != nullptr) {
        layout->addWidget(widget);
    }
    slot.setVisible(widget != nullptr);
}

// Makes an empty holder with a fixed place in the page, so that fill() can swap its content
// without working out an insert position. It starts without a parent and gets one when the
// constructor adds it to the sections.
QWidget* slot() {
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    return widget;
}

} // namespace

// Delegates with a reveal function made for the disk area, so both constructors share one setup
// path.
StorageView::StorageView(AppModel& model, QWidget* parent)
    : StorageView(model, revealer(model, ActionArea::disk), parent) {}

// Builds the parts that live as long as the view, in their order from top to bottom, then
// subscribes to the model and draws once. The helper objects in the initialiser list follow the
// declaration order of the fields; reveal_ comes before the body that hands it on.
StorageView::StorageView(AppModel& model, std::function<void(const std::string&)> reveal,
                         QWidget* parent)
    : QWidget(parent), model_(model), reveal_(std::move(reveal)),
      refresh_(new RefreshScheduler([this] { rebuild(); }, this)), page_(new Page),
      header_(new PageHeader(toQString(DiskText::title), QString())), unreadableSlot_(slot()),
      spaceSlot_(slot()), systemSlot_(slot()) {
    setObjectName(QStringLiteral("storageView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page_);

    auto& sections = page_->sections();
    sections.addWidget(header_);
    // The notice is made with a title only; rebuild() fills in the message when there is an error
    // to show.
    NoticeView::Content failed;
    failed.kind = NoticeKind::warning;
    failed.title = toQString(DiskText::initErrorTitle);
    initError_ = new NoticeView(failed);
    initError_->setObjectName(QStringLiteral("initError"));
    sections.addWidget(initError_);
    sections.addWidget(new LastActionBanner(model_, ActionArea::disk));
    // Passes the field, not the parameter: `reveal` was moved from in the initialiser list and may
    // be empty by now.
    sections.addWidget(new FileActionBanner(model_.jobs(), ActionArea::disk, reveal_));
    scanControls_ = new ScanControls(model_);
    sections.addWidget(scanControls_);
    sections.addWidget(unreadableSlot_);
    sections.addWidget(spaceSlot_);
    // The browser calls back into this view for details and deletion, so the sheets belong to the
    // screen and not to a row.
    browser_ = new FolderBrowser(
        model_, [this](const BrowseRow& row) { showDetails(row); },
        [this](const BrowseRow& row) { askToDelete(row); });
    sections.addWidget(browser_);
    sections.addWidget(systemSlot_);
    NoticeView::Content empty;
    empty.kind = NoticeKind::empty;
    empty.title = toQString(DiskText::notScannedTitle);
    empty.message = toQString(DiskText::notScannedMessage);
    notScanned_ = new NoticeView(empty);
    notScanned_->setObjectName(QStringLiteral("notScanned"));
    sections.addWidget(notScanned_);
    // The stretch takes up spare height at the bottom, so the sections stay packed at the top when
    // few are visible.
    sections.addStretch(1);

    // One loop can cover these signals because their member pointers share a single type; a signal
    // with another signature needs its own follow() call, since the braced list would no longer
    // deduce.
    for (const auto change :
         {&IndexModel::overviewDidChange, &IndexModel::systemDataDidChange,
          &IndexModel::unreadableFoldersDidChange, &IndexModel::scanningDidChange,
          &IndexModel::scanMessageDidChange, &IndexModel::rootsDidChange}) {
        refresh_->follow(&model_.index(), change);
    }
    // The status line and the space card count only what the Clean up list still shows.
    refresh_->follow(&model_.cleanup(), &CleanupModel::proposalsDidChange);
    for (const auto change :
         {&CleanupRemovals::removedPathsDidChange, &CleanupRemovals::removedIDsDidChange}) {
        refresh_->follow(&model_.removals(), change);
    }
    // Whether the storage side opened is the shell's own record.
    refresh_->follow(&model_, &AppModel::storageServicesDidChange);
    // The quarantine's size appears in the status line, and the helper's state decides the wording
    // and the action of the unreadable-folders notice.
    refresh_->follow(&model_.quarantine(), &QuarantineModel::quarantineBytesDidChange);
    refresh_->follow(&model_.quarantine(), &QuarantineModel::sysHelperInstalledDidChange);
    refresh_->follow(&model_.live(), &LiveModel::snapshotDidChange);
    refresh_->follow(&model_, &AppModel::fullDiskAccessGrantedDidChange);
    // The first draw is direct and must come last: rebuild() dereferences initError_,
    // scanControls_, browser_ and notScanned_ without null checks.
    rebuild();
}

// Recreates the scan button and its menu instead of updating them, as the title depends on whether
// scan data exists. During a scan there are no controls, and the accessors return null.
void StorageView::rebuildHeaderControls() {
    const IndexModel& index = model_.index();
    // Deleting the container also deletes the two buttons and the menu below it, so the four
    // pointers are cleared before the early return. On the first pass the pointer is null, and
    // deleting null does nothing.
    delete headerControls_;
    headerControls_ = nullptr;
    scanButton_ = nullptr;
    scanMenuButton_ = nullptr;
    scanMenu_ = nullptr;
    if (index.scanning()) {
        return;
    }
    headerControls_ = new QWidget;
    auto* row = new QHBoxLayout(headerControls_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The overview may be absent, so its presence is tested before it is read.
    const bool hasScanData = index.overview() && index.overview()->hasScanData;
    auto* scan = new QuietButton(toQString(scanButtonTitle(hasScanData)));
    scan->setObjectName(QStringLiteral("scanButton"));
    scan->setToolTip(toQString(DiskText::scanTip));
    // The handler just starts the scan. Calling rebuild() from here would delete the button while
    // its own clicked signal is still being delivered; the scheduler puts the redraw off to a
    // later turn of the event loop.
    connect(scan, &QAbstractButton::clicked, this,
            [this] { model_.index().startScan(ScanKind::fullHome); });
    row->addWidget(scan);
    auto* menuButton =
        new PlainSymbolButton(QStringLiteral("ellipsis"), 14, Theme::inkSecondary, 24);
    menuButton->setObjectName(QStringLiteral("scanMenu"));
    menuButton->setToolTip(toQString(DiskText::otherScansTip));
    menuButton->setAccessibleName(toQString(DiskText::otherScansTip));
    // The button owns the menu, so both go together when the header controls are deleted.
    auto* menu = new QMenu(menuButton);
    const std::pair<const char*, ScanKind> entries[] = {
        {DiskText::menuQuick, ScanKind::quick},
        {DiskText::menuDeveloper, ScanKind::developer},
        {DiskText::menuAITools, ScanKind::aiTools},
        {DiskText::menuVolume, ScanKind::fullVolume}};
    for (const auto& [title, kind] : entries) {
        // The kind is copied into the handler because the entries array is local and gone by the
        // time an action is triggered.
        menu->addAction(toQString(title), this,
                        [this, kind = kind] { model_.index().startScan(kind); });
    }
    // Opens the menu with its top left corner at the button's bottom left. popup() returns at
    // once, unlike exec(), so no nested event loop runs here.
    connect(menuButton, &QAbstractButton::clicked, menu, [menu, menuButton] {
        menu->popup(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
    });
    row->addWidget(menuButton);
    header_->trailing().addWidget(headerControls_);
    scanButton_ = scan;
    scanMenuButton_ = menuButton;
    scanMenu_ = menu;
}

// Reads the model afresh and keeps no earlier values to compare with, so it can run at any time
// after construction and repeated runs are harmless.
void StorageView::rebuild() {
    const auto& storage = model_.storage();
    const IndexModel& index = model_.index();
    header_->subtitleLabel()->setText(toQString(diskStatusLine(
        homeVolume(model_), homeCleanupTotals(model_), model_.quarantine().quarantineBytes())));
    rebuildHeaderControls();

    initError_->setVisible(storage.initError.has_value());
    if (storage.initError) {
        initError_->messageLabel()->setText(toQString(*storage.initError));
    }
    // The controls stay visible after a scan has ended for as long as there is a message to read.
    scanControls_->setVisible(index.scanning() || index.scanMessage().has_value());
    rebuildUnreadable();
    rebuildContent();
}

// Replaces the notice about unreadable folders, or empties its slot when there is nothing to
// report or a scan is running.
void StorageView::rebuildUnreadable() {
    const IndexModel& index = model_.index();
    // Without an overview the count is 0, yet the notice can still appear: unreadableNotice()
    // takes the larger of the count and the list, so 0 with two listed folders gives "2 folders".
    const std::int64_t count = index.overview() ? index.overview()->unreadableDirectories : 0;
    const auto text =
        unreadableNotice(count, index.unreadableFolders(), model_.removalPolicy().home(),
                         model_.quarantine().sysHelperInstalled());
    // Cleared before fill() deletes the old notice, so the early return cannot leave a dangling
    // pointer.
    unreadable_ = nullptr;
    if (!text || index.scanning()) {
        fill(*unreadableSlot_, nullptr);
        return;
    }
    NoticeView::Content content;
    content.kind = NoticeKind::permission;
    content.title = toQString(text->title);
    content.message = toQString(text->message);
    if (text->actionTitle) {
        content.actionTitle = toQString(*text->actionTitle);
        // The helper's state is asked again at the click, so the action follows the state at that
        // moment even if the title was written earlier.
        content.action = [this] {
            if (model_.quarantine().sysHelperInstalled()) {
                model_.index().scanSystemData(false);
            } else {
                model_.quarantine().installSysHelper(false);
            }
        };
    }
    unreadable_ = new NoticeView(content);
    unreadable_->setObjectName(QStringLiteral("unreadableFolders"));
    fill(*unreadableSlot_, unreadable_);
}

// Chooses between the cards, the browser and the "not scanned" notice. The two cards are made anew
// on each pass, while the browser is one lasting widget whose visibility alone changes here.
void StorageView::rebuildContent() {
    const auto& storage = model_.storage();
    const IndexModel& index = model_.index();
    const bool hasScanData = index.overview() && index.overview()->hasScanData;
    if (hasScanData) {
        fill(*spaceSlot_, new SpaceCard(model_, *index.overview(), [this](DataCategory category) {
            openCategorySheet(category);
        }));
        // fill() leaves exactly one item in the slot, the card just made, so taking item 0 and
        // casting it is valid.
        space_ = static_cast<SpaceCard*>(spaceSlot_->layout()->itemAt(0)->widget());
        if (index.systemData()) {
            fill(*systemSlot_, new SystemDataCard(*index.systemData()));
            systemData_ = static_cast<SystemDataCard*>(systemSlot_->layout()->itemAt(0)->widget());
        } else {
            fill(*systemSlot_, nullptr);
            systemData_ = nullptr;
        }
    } else {
        fill(*spaceSlot_, nullptr);
        fill(*systemSlot_, nullptr);
        // The cards were deleted by the two fill() calls above, so their pointers must go too.
        space_ = nullptr;
        systemData_ = nullptr;
    }
    // The scanned roots arrive before the overview, which waits for the planner: the browser
    // shows them at once.
    const bool hasRoots = hasScanData || !index.roots().empty();
    browser_->setVisible(hasRoots);
    // With no roots, no opening error and no scan, this notice shows. Starting a scan hides it,
    // and the first root then brings up the browser while the space card still waits for scan
    // data.
    notScanned_->setVisible(!hasRoots && !storage.initError && !index.scanning());
}

// Defined here because converting the QPointer needs the complete type, which the header only
// forward-declares. The result is null once the closed sheet has been deleted.
ItemDetailSheet* StorageView::detailSheet() const {
    return detail_;
}

CategorySheet* StorageView::categorySheet() const {
    return categorySheet_;
}

// Opens the sheet window-modally and returns at once. selected_ holds a copy of the row for as
// long as the sheet is open, and finished clears it however the sheet is closed.
void StorageView::showDetails(const BrowseRow& row) {
    selected_ = row;
    auto* sheet = new ItemDetailSheet(model_, row, reveal_, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { selected_.reset(); });
    detail_ = sheet;
    sheet->open();
}

// Asks first and moves nothing itself; the removal happens only through the handler of the move
// button. Cancelling merely closes the dialog and clears pendingDelete_.
void StorageView::askToDelete(const BrowseRow& row) {
    pendingDelete_ = row;
    auto* dialog = new QMessageBox(this);
    dialog->setObjectName(QStringLiteral("deleteConfirmation"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setText(toQString(deleteTitle(row.item.name)));
    dialog->setInformativeText(toQString(deleteMessage(row, model_.removalPolicy().home())));
    auto* move = dialog->addButton(toQString(DiskText::moveToQuarantine), QMessageBox::AcceptRole);
    move->setObjectName(QStringLiteral("moveToQuarantine"));
    dialog->addButton(toQString(DiskText::cancel), QMessageBox::RejectRole)
        ->setObjectName(QStringLiteral("cancel"));
    // The row is captured by copy, since the reference may not outlive this call while the dialog
    // does. It also makes the removal independent of pendingDelete_, which the finished handler
    // resets.
    connect(move, &QAbstractButton::clicked, this, [this, row] {
        // Uses the same action area that the two banners at the top of the page were built with.
        model_.removals().removePaths({row.item.path}, row.item.name, ActionArea::disk);
    });
    connect(dialog, &QDialog::finished, this, [this] { pendingDelete_.reset(); });
    deleteDialog_ = dialog;
    dialog->open();
}

// Follows the pattern of showDetails(), with an extra load() once the sheet is open.
// categorySheet_ and openCategory_ are already set by then, so code that runs during the load sees
// the sheet as presented.
void StorageView::openCategorySheet(DataCategory category) {
    openCategory_ = category;
    auto* sheet = new CategorySheet(model_, category, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { openCategory_.reset(); });
    categorySheet_ = sheet;
    sheet->open();
    sheet->load();
}

} // namespace orvane

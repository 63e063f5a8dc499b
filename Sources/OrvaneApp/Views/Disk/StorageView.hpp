#pragma once
// The Disk screen: how full the start-up volume is, scans and their progress, the space by
// category, the folder browser with its treemap, and the System Data explanation; it presents
// the item detail sheet, the move-to-quarantine confirmation and the category sheet. Created
// when its section is chosen with every piece of view state at its start; everything it shows
// comes from the model, and every change goes through the model.

#include "OrvaneApp/Model/Index/BrowseRow.hpp"
#include "OrvaneCore/Records/DataCategory.hpp"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QAbstractButton;

class QMenu;
class QVBoxLayout;

namespace orvane {

class AppModel;
class CategorySheet;
class FolderBrowser;
class ItemDetailSheet;
class RefreshScheduler;
class ScanControls;
class SpaceCard;
class SystemDataCard;
namespace design {
class NoticeView;
class Page;
class PageHeader;
} // namespace design

class StorageView : public QWidget {
    Q_OBJECT

public:
    explicit StorageView(AppModel& model, QWidget* parent = nullptr);
    // With `reveal` in place of the file manager (tests).
    StorageView(AppModel& model, std::function<void(const std::string&)> reveal,
                QWidget* parent = nullptr);

    // --- Presented state ----------------------------------------------------------------------
    const std::optional<BrowseRow>& selected() const { return selected_; }
    const std::optional<BrowseRow>& pendingDelete() const { return pendingDelete_; }
    const std::optional<DataCategory>& openCategory() const { return openCategory_; }
    // Opens the item's detail sheet, asks to move it to the quarantine, opens a category sheet.
    void showDetails(const BrowseRow& row);
    void askToDelete(const BrowseRow& row);
    void openCategorySheet(DataCategory category);

    // --- Parts, for tests and renders -------------------------------------------------------
    design::PageHeader& header() const { return *header_; }
    // Null while not shown.
    QAbstractButton* scanButton() const { return scanButton_; }
    QAbstractButton* scanMenuButton() const { return scanMenuButton_; }
    QMenu* scanMenu() const { return scanMenu_; }
    ScanControls* scanControls() const { return scanControls_; }
    SpaceCard* spaceCard() const { return space_; }
    FolderBrowser* browser() const { return browser_; }
    SystemDataCard* systemDataCard() const { return systemData_; }
    design::NoticeView* notScannedNotice() const { return notScanned_; }
    design::NoticeView* initErrorNotice() const { return initError_; }
    // The notice about the folders the scans could not read; null without any.
    design::NoticeView* unreadableFoldersNotice() const { return unreadable_; }
    ItemDetailSheet* detailSheet() const;
    QMessageBox* deleteDialog() const { return deleteDialog_; }
    CategorySheet* categorySheet() const;
    design::Page& page() const { return *page_; }

    // Rebuilds now rather than at the next turn of the event loop.
    void rebuild();

private:
    void rebuildHeaderControls();
    void rebuildUnreadable();
    void rebuildContent();

    AppModel& model_;
    std::function<void(const std::string&)> reveal_;
    RefreshScheduler* refresh_;
    design::Page* page_;
    design::PageHeader* header_;
    QAbstractButton* scanButton_ = nullptr;
    QAbstractButton* scanMenuButton_ = nullptr;
    QMenu* scanMenu_ = nullptr;
    QWidget* headerControls_ = nullptr;
    design::NoticeView* initError_ = nullptr;
    ScanControls* scanControls_ = nullptr;
    QWidget* unreadableSlot_;
    design::NoticeView* unreadable_ = nullptr;
    QWidget* spaceSlot_;
    QWidget* systemSlot_;
    SpaceCard* space_ = nullptr;
    FolderBrowser* browser_ = nullptr;
    SystemDataCard* systemData_ = nullptr;
    design::NoticeView* notScanned_ = nullptr;
    QPointer<ItemDetailSheet> detail_;
    QPointer<QMessageBox> deleteDialog_;
    QPointer<CategorySheet> categorySheet_;

    std::optional<BrowseRow> selected_;
    std::optional<BrowseRow> pendingDelete_;
    std::optional<DataCategory> openCategory_;
};

} // namespace orvane

#pragma once
// One row of the folder browser: the item's kind, name and flag badges, its sizes and file
// count, its risk and category, its action buttons and details button, and the problem line
// under it. A folder or package opens on a click; any other item shows its details on a
// double click. While a job works on the item the row is dimmed and takes no input.
//
// The browser keeps a row for as long as its item is listed and hands it the item's latest
// form with `setRow`: the row then makes again only the parts whose inputs changed.

#include "OrvaneApp/Design/AccessibleActions.hpp"
#include "OrvaneApp/Model/Index/BrowseRow.hpp"
#include "OrvaneApp/Views/Disk/BrowserColumns.hpp"
#include "OrvaneApp/Views/Disk/RowProblemLine.hpp"

#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;

namespace orvane {

class AppModel;
class ItemActionsView;
struct ItemActionsLook;
namespace design {
class TokenLabel;
}

struct BrowserRowActions {
    std::function<void(const IndexedItem&)> browse;
    std::function<void(const BrowseRow&)> details;
    std::function<void(const BrowseRow&)> remove;
};

// For assistive technologies the row offers "Archive", "Compress" and "Delete" exactly when
// their rules allow them, and "Details" always.
class BrowserRow : public QWidget, public design::AccessibleActionsSource {
    Q_OBJECT

public:
    BrowserRow(AppModel& model, BrowseRow row, BrowserRowActions actions,
               QWidget* parent = nullptr);

    // Shows `row`, the latest form of the row's item, and what the model says of the item now.
    void setRow(BrowseRow row);

    const BrowseRow& row() const { return row_; }
    bool busy() const { return busy_; }
    ItemActionsView& actions() const { return *actionsView_; }
    QAbstractButton& detailsButton() const { return *details_; }
    // Null while the item's move to the quarantine runs.
    RowProblemLine* problemLine() const { return problem_; }
    // The ON DISK, FILE SIZE and FILES cells.
    const QLabel& onDiskCell() const;
    const QLabel& fileSizeCell() const;
    const QLabel& filesCell() const;
    // Hides the cells of the columns that gave way at the list's width.
    void showColumns(BrowserColumns::Shown shown);

    QStringList accessibleActionNames() const override;
    void runAccessibleAction(const QString& name) override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void clicked(bool doubleClick);
    QWidget* makeNamePart() const;
    QWidget* makeKindPart() const;
    ItemActionsView* makeActions(ItemActionsLook look);
    // Puts `made` where `part` is in the main line and deletes `part`.
    void replacePart(QWidget* part, QWidget* made);
    // The texts of the cells, the details button and the row itself.
    void showTexts();
    // What the model says of the item: busy or not, the actions and the problem line; `first`
    // makes the problem line whatever it showed before.
    void followModel(bool first);

    AppModel& model_;
    BrowseRow row_;
    BrowserRowActions handlers_;
    bool busy_ = false;
    QHBoxLayout* line_;
    QWidget* namePart_;
    design::TokenLabel* onDisk_;
    design::TokenLabel* fileSize_;
    design::TokenLabel* files_;
    QWidget* kindPart_;
    ItemActionsView* actionsView_;
    QAbstractButton* details_;
    QWidget* problemBox_;
    RowProblemLine* problem_ = nullptr;
    // What the problem line shows; none while the item's move to the quarantine runs.
    std::optional<RowProblemLook> problemLook_;
};

} // namespace orvane

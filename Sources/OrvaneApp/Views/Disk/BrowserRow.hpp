#pragma once
// One row of the folder browser: the item's kind, name and flag badges, its sizes and file
// count, its risk and category, its action buttons and details button, and the problem line
// under it. A folder or package opens on a click; any other item shows its details on a
// double click. While a job works on the item the row is dimmed and takes no input.

#include "OrvaneApp/Model/BrowseRow.hpp"

#include <QWidget>
#include <functional>

class QAbstractButton;

namespace orvane {

class AppModel;
class ItemActionsView;
class RowProblemLine;

struct BrowserRowActions {
    std::function<void(const IndexedItem&)> browse;
    std::function<void(const BrowseRow&)> details;
    std::function<void(const BrowseRow&)> remove;
};

class BrowserRow : public QWidget {
    Q_OBJECT

public:
    BrowserRow(AppModel& model, BrowseRow row, BrowserRowActions actions,
               QWidget* parent = nullptr);

    const BrowseRow& row() const { return row_; }
    bool busy() const { return busy_; }
    ItemActionsView& actions() const { return *actionsView_; }
    QAbstractButton& detailsButton() const { return *details_; }
    // Null while the item's move to the quarantine runs.
    RowProblemLine* problemLine() const { return problem_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void clicked(bool doubleClick);

    BrowseRow row_;
    BrowserRowActions handlers_;
    bool busy_ = false;
    ItemActionsView* actionsView_;
    QAbstractButton* details_;
    RowProblemLine* problem_ = nullptr;
};

} // namespace orvane

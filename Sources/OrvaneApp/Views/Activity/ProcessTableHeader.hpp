#pragma once
// The process table's header row: one button per sortable column, in the rows' widths, and an
// empty cell above the rows' actions menu. The sort column shows a chevron; in the tree the
// buttons are off and say why.

#include "OrvaneApp/Views/Activity/ProcessListRules.hpp"

#include <QAbstractButton>
#include <map>

namespace orvane {

// One header cell: the whole cell is the button.
class ProcessColumnCell : public QAbstractButton {
    Q_OBJECT

public:
    ProcessColumnCell(ProcessSort column, Qt::Alignment alignment, QWidget* parent = nullptr);

    ProcessSort column() const { return column_; }
    bool active() const { return active_; }
    // Bold with a chevron while `active`; off with the tree's help while `tree`.
    void setState(bool active, bool tree);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProcessSort column_;
    Qt::Alignment alignment_;
    bool active_ = false;
};

class ProcessTableHeader : public QWidget {
    Q_OBJECT

public:
    explicit ProcessTableHeader(QWidget* parent = nullptr);

    ProcessColumnCell* cell(ProcessSort column) const { return cells_.at(column); }
    void setState(const ProcessListOptions& options, bool networkShown);

signals:
    // The user pressed the header of `column`.
    void sortChosen(ProcessSort column);

private:
    std::map<ProcessSort, ProcessColumnCell*> cells_;
};

} // namespace orvane

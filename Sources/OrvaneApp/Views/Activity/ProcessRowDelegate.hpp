#pragma once
// Paints the cells of one process row: the name cell (tree indent, icon, name with its policy
// and CPU-limit badges, whose process it is), the figures with the CPU load bar, and the
// actions glyph; a hairline under every row. Rows are painted rather than built from widgets,
// so a snapshot costs no widget churn.

#include <QStyledItemDelegate>

namespace orvane {

class IconCache;

class ProcessRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // The row's padding and height: two lines of text beside a 24-point icon.
    static constexpr int sidePadding = 8;
    static constexpr int rowHeight = 44;
    // The widths of the figure columns, as the header draws them; the name takes the rest.
    static constexpr int cpuWidth = 86;
    static constexpr int memoryWidth = 86;
    static constexpr int energyWidth = 80;
    static constexpr int diskWidth = 86;
    static constexpr int networkWidth = 92;
    static constexpr int actionsWidth = 36;
    // A column's width in the view (the last one also carries the row's right padding).
    static int columnWidth(int column);

    ProcessRowDelegate(IconCache& icons, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    IconCache& icons_;
};

} // namespace orvane

/*
 * Builds and paints the clickable column titles of the process table. The header creates one cell
 * for each sort column, gives the figure cells the widths that ProcessRowDelegate uses, and turns
 * a cell's click into sortChosen with that column. A click does not mark the column by itself: the
 * new options have to come back through the header's setState, which passes each cell its active
 * and tree state. The cell then repaints from that state.
 */
#include "OrvaneApp/Views/Activity/ProcessTableHeader.hpp"

#include "OrvaneApp/Design/PointerOnHover.hpp"
#include "OrvaneApp/Design/SymbolCatalog.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Views/Activity/ProcessRowDelegate.hpp"
#include "OrvaneApp/Views/Activity/ProcessTableModel.hpp"
#include "OrvaneApp/Views/QtText.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

namespace orvane {

using namespace design;

namespace {

constexpr double chevronSide = 8;
constexpr double chevronGap = 3;
constexpr int bottomPadding = 6;

QFont labelFont(bool active) {
    return uiFont(11.5, active ? QFont::DemiBold : QFont::Medium);
}

// The name column's 0 is not used as a width: its cell stretches instead of being fixed.
int widthOf(ProcessSort column) {
    switch (column) {
    case ProcessSort::cpu:
        return ProcessRowDelegate::cpuWidth;
    case ProcessSort::memory:
        return ProcessRowDelegate::memoryWidth;
    case ProcessSort::power:
        return ProcessRowDelegate::energyWidth;
    case ProcessSort::disk:
        return ProcessRowDelegate::diskWidth;
    case ProcessSort::network:
        return ProcessRowDelegate::networkWidth;
    case ProcessSort::name:
        return 0;
    }
    return 0;
}

} // namespace

ProcessColumnCell::ProcessColumnCell(ProcessSort column, Qt::Alignment alignment, QWidget* parent)
    : QAbstractButton(parent), column_(column), alignment_(alignment) {
    // The column's raw value serves as caption, accessible name and, after "column", object name,
    // so renaming it changes all three.
    setText(toQString(rawValue(column)));
    setObjectName(QStringLiteral("column") + text());
    setAccessibleName(text());
    setFocusPolicy(Qt::TabFocus);
    PointerOnHover::attach(*this);
    setState(false, false);
}

// In the tree the cell is disabled, so it emits no clicks and sortChosen stays silent. The tool
// tip depends on the tree state too and is fetched again here.
void ProcessColumnCell::setState(bool active, bool tree) {
    active_ = active;
    setEnabled(!tree);
    setToolTip(QString::fromStdString(processColumnHelp(column_, tree)));
    update();
}

// Measures with the bold font and reserves the chevron even while inactive, so the hint stays the
// same when the sort moves to another column. A label 40 wide asks for 40 + 3 + 8 = 51.
QSize ProcessColumnCell::sizeHint() const {
    const QFontMetricsF metrics(labelFont(true));
    return QSizeF(metrics.horizontalAdvance(text()) + chevronGap + chevronSide,
                  std::ceil(metrics.height()))
        .toSize();
}

void ProcessColumnCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFont font = labelFont(active_);
    const QFontMetricsF metrics(font);
    const QColor colour = (active_ ? Theme::ink : Theme::inkTertiary).resolve(*this);
    const double labelWidth = metrics.horizontalAdvance(text());
    const double width = labelWidth + (active_ ? chevronGap + chevronSide : 0);
    const QRectF bounds(rect());
    // A right-aligned label moves left to make room for its chevron. In a cell 70 wide, a label
    // measuring 30 starts at 40 when inactive and at 70 - 41 = 29 when active, so the chevron ends
    // at the cell's right edge.
    const double left =
        alignment_.testFlag(Qt::AlignRight) ? bounds.right() - width : bounds.left();
    painter.setFont(font);
    painter.setPen(colour);
    // The extra unit of width keeps rounding from clipping the last letter.
    painter.drawText(QRectF(left, bounds.top(), labelWidth + 1, bounds.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
    if (active_) {
        const QRectF chevron(left + labelWidth + chevronGap, bounds.center().y() - chevronSide / 2,
                             chevronSide, chevronSide);
        SymbolCatalog::paint(painter, chevron, toQString(processColumnChevron(column_)), colour);
    }
}

ProcessTableHeader::ProcessTableHeader(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("processHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(ProcessRowDelegate::sidePadding, 0, ProcessRowDelegate::sidePadding,
                            bottomPadding);
    row->setSpacing(0);
    // The header's order: the name first, then the figures as the rows show them.
    for (const auto column : {ProcessSort::name, ProcessSort::cpu, ProcessSort::memory,
                              ProcessSort::power, ProcessSort::disk, ProcessSort::network}) {
        const bool isName = column == ProcessSort::name;
        auto* cell = new ProcessColumnCell(column, isName ? Qt::AlignLeft : Qt::AlignRight, this);
        if (isName) {
            // The name cell takes the width that the fixed cells and the actions gap leave over.
            cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            row->addWidget(cell, 1);
        } else {
            cell->setFixedWidth(widthOf(column));
            row->addWidget(cell);
        }
        connect(cell, &QAbstractButton::clicked, this, [this, column] { emit sortChosen(column); });
        cells_[column] = cell;
    }
    // Above the rows' actions menu.
    row->addSpacing(ProcessRowDelegate::actionsWidth);
}

void ProcessTableHeader::setState(const ProcessListOptions& options, bool networkShown) {
    for (const auto& [column, cell] : cells_) {
        cell->setState(processColumnActive(column, options), options.tree);
    }
    // A hidden cell gives up its place in the layout, and the name cell grows by that width. The
    // constructor has filled all six entries, so at() finds this one.
    cells_.at(ProcessSort::network)->setVisible(networkShown);
}

} // namespace orvane

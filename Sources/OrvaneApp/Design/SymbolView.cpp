/*
 * Paints one catalogue symbol in the middle of a fixed box, resolving its colour at each paint so
 * that a changed palette takes effect without rebuilding the view.
 */
#include "OrvaneApp/Design/SymbolView.hpp"

#include "OrvaneApp/Design/SymbolCatalog.hpp"

#include <QPainter>

namespace orvane::design {

SymbolView::SymbolView(const QString& symbol, double symbolSize, DynamicColour colour,
                       const QSize& box, QWidget* parent)
    : QWidget(parent), symbol_(symbol), symbolSize_(symbolSize), colour_(colour) {
    SymbolCatalog::iconPath(symbol); // a symbol with no icon is a fault, found here
    setFixedSize(box);
    setAttribute(Qt::WA_NoSystemBackground);
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Taken from a QRectF because QRect::center rounds to whole pixels: a box 21 wide has its
    // centre at 10.5, not 10.
    const QPointF centre = QRectF(rect()).center();
    const QRectF target(centre.x() - symbolSize_ / 2, centre.y() - symbolSize_ / 2, symbolSize_,
                        symbolSize_);
    SymbolCatalog::paint(painter, target, symbol_, colour_.resolve(*this));
}

} // namespace orvane::design

/*
 * Paints one catalogue symbol in the middle of a fixed square, with the colour resolved on each
 * paint and a ring for keyboard focus.
 */
#include "OrvaneApp/Design/PlainSymbolButton.hpp"

#include "OrvaneApp/Design/PointerOnHover.hpp"
#include "OrvaneApp/Design/SymbolCatalog.hpp"

#include <QPainter>

namespace orvane::design {

PlainSymbolButton::PlainSymbolButton(const QString& symbol, double symbolSize, DynamicColour colour,
                                     int side, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), symbolSize_(symbolSize), colour_(colour) {
    SymbolCatalog::iconPath(symbol); // a symbol with no icon is a fault, found here
    setFixedSize(side, side);
    // Reached with Tab only: a click does not move the focus here.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    PointerOnHover::attach(*this);
}

void PlainSymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With a side of 24 and a symbol size of 10 the centre is 12, so the symbol spans 7 to 17 both
    // ways.
    const QPointF centre = QRectF(rect()).center();
    SymbolCatalog::paint(painter,
                         QRectF(centre.x() - symbolSize_ / 2, centre.y() - symbolSize_ / 2,
                                symbolSize_, symbolSize_),
                         symbol_, colour_.resolve(*this));
    // The ring shows only after focus was moved with the keyboard in this window.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(withOpacity(Theme::signal.resolve(*this), 0.85), 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
}

} // namespace orvane::design

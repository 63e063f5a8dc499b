/*
 * Paints a fixed nine-pixel rounded square, resolving its colours at each paint so that they
 * follow the widget's current appearance.
 */
#include "OrvaneApp/Views/Disk/Swatch.hpp"

#include <QPainter>
#include <QPainterPath>

namespace orvane {

using namespace design;

Swatch::Swatch(DynamicColour colour, double opacity, double radius, bool outlined, QWidget* parent)
    : QWidget(parent), colour_(colour), opacity_(opacity), radius_(radius), outlined_(outlined) {
    setFixedSize(9, 9);
}

void Swatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The inset is half the 0.8 outline: the path runs from 0.4 to 8.6, so the stroke centred on
    // it spans 0 to 9 and is not clipped.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4), radius_, radius_);
    painter.fillPath(shape, withOpacity(colour_.resolve(*this), opacity_));
    if (outlined_) {
        painter.setPen(QPen(Theme::edge.resolve(*this), 0.8));
        painter.drawPath(shape);
    }
}

} // namespace orvane

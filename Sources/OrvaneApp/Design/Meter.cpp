/*
 * Paints a rounded track and, over it, a tinted fill as wide as the shown fraction. The fraction
 * is stored as given and limited on reading, in shownFraction(). Painting and accessible text both
 * go through that method, so the two agree.
 */
#include "OrvaneApp/Design/Meter.hpp"

#include "OrvaneApp/Design/Math/BarGeometry.hpp"
#include "OrvaneApp/Design/Math/Saturating.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace orvane::design {

Meter::Meter(double fraction, DynamicColour tint, double height, QWidget* parent)
    : QWidget(parent), fraction_(fraction), tint_(tint), height_(height) {
    enableAccessibleValues();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Widget heights are whole pixels, so a fractional height is rounded up. paintEvent centres
    // the exact height: 4.5 gives a track from 0.25 to 4.75 in a widget 5 high.
    setFixedHeight(static_cast<int>(std::ceil(height_)));
}

void Meter::setFraction(double fraction) {
    fraction_ = fraction;
    update();
}

double Meter::shownFraction() const {
    return BarGeometry::meterFraction(fraction_);
}

QString Meter::accessibleValueText() const {
    return QString::fromStdString(percentValueText(shownFraction()));
}

QSize Meter::sizeHint() const {
    return {120, static_cast<int>(std::ceil(height_))};
}

void Meter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, (height() - height_) / 2, width(), height_);
    const double radius = std::min(track.width(), track.height()) / 2;
    QPainterPath trackShape;
    trackShape.addRoundedRect(track, radius, radius);
    painter.fillPath(trackShape, Theme::well.resolve(*this));
    const QRectF fill(track.left(), track.top(), shownFraction() * track.width(), track.height());
    if (fill.width() <= 0) {
        return;
    }
    const QColor tint = tint_.resolve(*this);
    QLinearGradient gradient(fill.topLeft(), fill.topRight());
    gradient.setColorAt(0, withOpacity(tint, 0.75));
    gradient.setColorAt(1, tint);
    QPainterPath fillShape;
    // The fill has its own radius, since a small fill can be narrower than the track is high: 3
    // wide in a height of 8 gives 1.5, not 4.
    const double fillRadius = std::min(fill.width(), fill.height()) / 2;
    fillShape.addRoundedRect(fill, fillRadius, fillRadius);
    painter.fillPath(fillShape, gradient);
}

} // namespace orvane::design

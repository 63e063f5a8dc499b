/*
 * Builds painter paths for rounded rectangles and capsules, a capsule being the rounded rectangle
 * with the largest radius that fits.
 */
#include "OrvaneApp/Design/Shapes.hpp"

#include <algorithm>

namespace orvane::design {

QPainterPath roundedShape(const QRectF& rect, double radius) {
    QPainterPath path;
    // In a rectangle of 100 by 30, a radius of 20 becomes 15.
    const double clamped = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    if (clamped <= 0) {
        path.addRect(rect);
    } else {
        path.addRoundedRect(rect, clamped, clamped);
    }
    return path;
}

QPainterPath capsuleShape(const QRectF& rect) {
    return roundedShape(rect, std::min(rect.width(), rect.height()) / 2);
}

} // namespace orvane::design

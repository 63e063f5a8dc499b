#pragma once
// The two outlines the design system draws with: rounded rectangles and capsules.

#include <QPainterPath>
#include <QRectF>

namespace orvane::design {

// A rectangle with corners of `radius` (clamped to half the shorter side); 0 gives square
// corners.
QPainterPath roundedShape(const QRectF& rect, double radius);

// A rectangle whose short sides are half circles.
QPainterPath capsuleShape(const QRectF& rect);

} // namespace orvane::design

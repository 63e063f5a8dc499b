/*
 * Cuts rectangles and rounded shapes into bands of whole rows, after finding how the painter
 * scales rows. Scales that are not whole numbers yield a single band, and deviceRowsPerRow reports
 * rotation as 0, which leads to the same result. Bands run from top to bottom without gaps or
 * overlaps.
 */
#include "OrvaneApp/Design/Internal/ShapeBands.hpp"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace orvane::design::detail {

namespace {

// The shape's rows as a whole-row rectangle reaching a pixel beyond either side.
QRect rowsOf(const QRectF& shape, int top, int bottom) {
    // `bottom` is exclusive, while QRect's corner points are inclusive, hence the two subtractions
    // below.
    const int left = static_cast<int>(std::floor(shape.left())) - 1;
    const int right = static_cast<int>(std::ceil(shape.right())) + 1;
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

} // namespace

double deviceRowsPerRow(const QPainter& painter) {
    // The absolute value makes a vertically flipped painter count like an upright one.
    const QTransform transform = painter.deviceTransform();
    if (transform.isRotating()) {
        return 0;
    }
    return std::abs(transform.m22());
}

int wholeDeviceScale(const QPainter& painter) {
    const QTransform device = painter.deviceTransform();
    const double ratio = device.m22();
    // Translation is accepted here; callers that need whole shifts test them themselves.
    if (device.type() > QTransform::TxScale || device.m11() != ratio || ratio < 1 ||
        ratio != std::round(ratio)) {
        return 0;
    }
    return static_cast<int>(ratio);
}

std::vector<QRect> rowBands(const QRect& exposed, double deviceRowsPerRow, int deviceRowsPerBand) {
    if (exposed.isEmpty()) {
        return {};
    }
    const double whole = std::round(deviceRowsPerRow);
    if (whole < 1 || std::abs(deviceRowsPerRow - whole) > 1e-9) {
        return {exposed};
    }
    // Rounded down to stay within the limit: 64 device rows at scale 3 give 21 rows, or 63 device
    // rows. At least one row keeps the loop moving.
    const int step = std::max(1, static_cast<int>(deviceRowsPerBand / whole));
    std::vector<QRect> bands;
    for (int row = exposed.top(); row <= exposed.bottom(); row += step) {
        bands.emplace_back(QPoint(exposed.left(), row),
                           QPoint(exposed.right(), std::min(exposed.bottom(), row + step - 1)));
    }
    return bands;
}

std::vector<ShapeBand> shapeBands(const QRectF& shape, double radius, const QRectF& exposed,
                                  double deviceRowsPerRow) {
    // The outline of the shape reaches half a pixel past its edge; the rows it touches count.
    const QRectF reach = shape.adjusted(-1, -1, 1, 1);
    // A null `exposed` asks for the whole shape.
    const QRectF wanted = exposed.isNull() ? reach : reach & exposed;
    if (wanted.isEmpty()) {
        return {};
    }
    const int top = static_cast<int>(std::floor(wanted.top()));
    const int bottom = static_cast<int>(std::ceil(wanted.bottom()));
    const double whole = std::round(deviceRowsPerRow);
    if (whole < 1 || std::abs(deviceRowsPerRow - whole) > 1e-9) {
        return {{rowsOf(shape, top, bottom), false}};
    }
    // A radius over half the shorter side is cut to that half, so a pill 20 high has no straight
    // rows.
    const double corner = std::clamp(radius, 0.0, std::min(shape.width(), shape.height()) / 2);
    // Rows wholly between the corners' arcs, their outline and the rim inside it.
    const int straightTop = static_cast<int>(std::ceil(shape.top() + corner + 1));
    const int straightBottom = static_cast<int>(std::floor(shape.bottom() - corner - 1));
    const int step = std::max(1, static_cast<int>(bandDeviceRows / whole));
    std::vector<ShapeBand> bands;
    // For a shape from 0 to 100 with radius 13 at scale 1, the bands are -1 to 14, 14 to 78, 78 to
    // 86 and 86 to 101, ends excluded; the middle two are straight. Ending bands at both limits
    // keeps curved and straight rows apart.
    for (int row = top; row < bottom;) {
        const bool straight = row >= straightTop && row < straightBottom;
        int end = std::min(bottom, row + step);
        if (straight) {
            end = std::min(end, straightBottom);
        } else if (row < straightTop) {
            end = std::min(end, std::max(straightTop, row + 1));
        }
        bands.push_back({rowsOf(shape, row, end), straight});
        row = end;
    }
    return bands;
}

} // namespace orvane::design::detail

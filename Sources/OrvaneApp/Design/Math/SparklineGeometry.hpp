#pragma once
// Where a sparkline's points sit in its rectangle: the values spread evenly across the width,
// the value range mapped onto the height, larger values higher.

#include <QPointF>
#include <QSizeF>
#include <optional>
#include <span>
#include <vector>

namespace orvane::design {

struct SparklineGeometry {
    double lower = 0;
    double upper = 0;

    // The range: `domain` when given, else from the smaller of 0 and the lowest value to the
    // highest. Values that are not finite are skipped.
    static SparklineGeometry forValues(std::span<const double> values,
                                       std::optional<std::pair<double, double>> domain);

    // One point per value, none with fewer than two values. A value that is not finite gets no
    // point. When the range is empty (all values equal and not zero) the line runs along the
    // middle.
    std::vector<QPointF> points(std::span<const double> values, QSizeF size) const;
};

} // namespace orvane::design

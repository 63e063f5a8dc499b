/*
 * Plots a list of values as one round-joined line across the whole widget, recomputing the points
 * from the current values and size at each paint, so neither a resize nor new data leaves stale
 * geometry behind.
 */
#include "OrvaneApp/Design/Sparkline.hpp"

#include "OrvaneApp/Design/Math/SparklineGeometry.hpp"

#include <QPainter>

namespace orvane::design {

Sparkline::Sparkline(std::vector<double> values, DynamicColour colour,
                     std::optional<std::pair<double, double>> domain, QWidget* parent)
    : QWidget(parent), values_(std::move(values)), colour_(colour), domain_(domain) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void Sparkline::setValues(std::vector<double> values) {
    // The domain given at construction stays in force; new values are placed by the same one.
    values_ = std::move(values);
    update();
}

std::vector<QPointF> Sparkline::linePoints() const {
    return SparklineGeometry::forValues(values_, domain_).points(values_, QSizeF(size()));
}

void Sparkline::paintEvent(QPaintEvent*) {
    const auto points = linePoints();
    if (points.size() < 2) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour_.resolve(*this), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(points.data(), static_cast<int>(points.size()));
}

} // namespace orvane::design

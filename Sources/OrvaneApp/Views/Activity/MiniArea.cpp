/*
 * Paints a list of values as a line with a fading fill beneath it. The setters store their input
 * and ask for a repaint; the geometry is worked out anew in paintEvent() from the current size.
 */
#include "OrvaneApp/Views/Activity/MiniArea.hpp"

#include "OrvaneApp/Views/Activity/ActivityRules.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace orvane {

using namespace design;

MiniArea::MiniArea(std::optional<std::pair<double, double>> domain, QWidget* parent)
    : QWidget(parent), domain_(domain) {
    setFixedHeight(chartHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName({});
}

void MiniArea::setValues(std::vector<double> values) {
    values_ = std::move(values);
    update();
}

void MiniArea::setColour(DynamicColour colour) {
    colour_ = colour;
    update();
}

void MiniArea::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    // A single value makes no line, and n would be 0 in the division below, so a flat strip 1 high
    // is drawn instead.
    if (values_.size() < 2) {
        painter.fillRect(QRectF(0, h - 1, w, 1), Theme::well.resolve(*this));
        return;
    }
    const auto [low, high] = miniAreaBounds(values_, domain_);
    const auto n = static_cast<double>(values_.size() - 1);
    QPainterPath line;
    for (std::size_t i = 0; i < values_.size(); ++i) {
        const double v = std::clamp(values_[i], low, high);
        // With bounds 0 to 100 and a height of 30, a value of 25 lands at y = 22.5, since y grows
        // downwards. The bounds must differ, as their distance is the divisor.
        const QPointF point(w * static_cast<double>(i) / n, (1 - (v - low) / (high - low)) * h);
        i == 0 ? line.moveTo(point) : line.lineTo(point);
    }
    // Only this copy is closed along the bottom, so the stroke below follows the values and not
    // the sides.
    QPainterPath area = line;
    area.lineTo(w, h);
    area.lineTo(0, h);
    area.closeSubpath();
    const QColor colour = colour_.resolve(*this);
    QLinearGradient gradient(0, 0, 0, h);
    gradient.setColorAt(0, withOpacity(colour, 0.22));
    gradient.setColorAt(1, withOpacity(colour, 0.03));
    painter.fillPath(area, gradient);
    painter.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(line);
}

} // namespace orvane

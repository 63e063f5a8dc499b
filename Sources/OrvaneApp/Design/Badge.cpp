#include "OrvaneApp/Design/Badge.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace orvane::design {
namespace {

constexpr double insetX = 7;
constexpr double insetY = 2;

QFont badgeFont() {
    return uiFont(10, QFont::DemiBold);
}

} // namespace

Badge::Badge(QString text, DynamicColour colour, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), colour_(colour) {
    setAccessibleName(text_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Badge::sizeHint() const {
    const QFontMetricsF metrics(badgeFont());
    return QSizeF(std::ceil(metrics.horizontalAdvance(text_)) + 2 * insetX,
                  std::ceil(metrics.height()) + 2 * insetY)
        .toSize();
}

void Badge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    const QColor colour = colour_.resolve(*this);
    painter.fillPath(capsule, withOpacity(colour, 0.14));
    painter.setFont(badgeFont());
    painter.setPen(colour);
    painter.drawText(bounds, Qt::AlignCenter, text_);
}

} // namespace orvane::design

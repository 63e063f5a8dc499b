/*
 * Measures and paints a one-line capsule of text. The widget goes through the same static sizing
 * and drawing that item views call, so a badge looks alike in both places.
 */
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

QSizeF Badge::sizeFor(const QString& text) {
    const QFontMetricsF metrics(badgeFont());
    // Rounding up comes before the insets, so the text always fits: 30.2 by 12.5 gives 31 + 14 =
    // 45 by 13 + 4 = 17.
    return {std::ceil(metrics.horizontalAdvance(text)) + 2 * insetX,
            std::ceil(metrics.height()) + 2 * insetY};
}

void Badge::paint(QPainter& painter, const QRectF& bounds, const QString& text,
                  const QColor& colour) {
    // The painter may belong to a view that goes on drawing with it, so its font, pen and hints
    // are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    // Radii of half the height turn both ends into semicircles.
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.fillPath(capsule, withOpacity(colour, 0.14));
    painter.setFont(badgeFont());
    painter.setPen(colour);
    painter.drawText(bounds, Qt::AlignCenter, text);
    painter.restore();
}

QSize Badge::sizeHint() const {
    return sizeFor(text_).toSize();
}

void Badge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), text_, colour_.resolve(*this));
}

} // namespace orvane::design

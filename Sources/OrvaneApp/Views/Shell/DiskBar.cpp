/*
 * Paints a volume's space as one capsule, with a hatched fill that also works as a widget of its
 * own. setFigures stores the byte counts and schedules a repaint only if the resulting widths
 * differ. paintEvent derives the same widths again from the stored counts and the current width,
 * so a resize needs no new figures.
 */
#include "OrvaneApp/Views/Shell/DiskBar.hpp"

#include "OrvaneApp/Design/Shapes.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Views/Shell/DiskBarRules.hpp"
#include "OrvaneApp/Views/Shell/ShellColours.hpp"

#include <QPainter>
#include <QPainterPath>

namespace orvane {

using namespace design;

// Widget heights are whole numbers, so a fractional height is rounded up here while painting keeps
// the exact value.
DiskBar::DiskBar(double height, QWidget* parent) : QWidget(parent), height_(height) {
    setFixedHeight(static_cast<int>(std::ceil(height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QString());
}

void DiskBar::setFigures(std::int64_t total, std::int64_t free, std::int64_t recommended,
                         std::int64_t yourCall) {
    // Free space moves by a few bytes at nearly every snapshot; a bar that would be drawn the
    // same is not painted again.
    const bool same = diskBarSegments(total_, free_, recommended_, yourCall_, width()) ==
                      diskBarSegments(total, free, recommended, yourCall, width());
    // Stored even when nothing is repainted, so that the next comparison or paint starts from the
    // latest figures.
    total_ = total;
    free_ = free;
    recommended_ = recommended;
    yourCall_ = yourCall;
    if (!same) {
        update();
    }
}

QSize DiskBar::sizeHint() const {
    return {200, static_cast<int>(std::ceil(height_))};
}

void DiskBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar(0, 0, width(), height_);
    const QPainterPath capsule = capsuleShape(bar);
    const DiskBarSegments segments =
        diskBarSegments(total_, free_, recommended_, yourCall_, bar.width());

    painter.save();
    // The parts are plain rectangles; this clip gives the bar its rounded ends.
    painter.setClipPath(capsule);
    double x = 0;
    const auto fill = [&](double width, const QColor& colour) {
        painter.fillRect(QRectF(x, 0, width, height_), colour);
        x += width;
    };
    fill(segments.otherUsed, diskUsedColour.resolve(*this));
    // Hatch::paint does not move x as fill does, so x is advanced by hand; otherwise the next part
    // would cover the hatch.
    if (segments.yourCall) {
        Hatch::paint(painter, QRectF(x, 0, *segments.yourCall, height_),
                     Theme::warn.resolve(*this));
        x += *segments.yourCall;
    }
    if (segments.recommended) {
        fill(*segments.recommended, Theme::signal.resolve(*this));
    }
    fill(segments.free, diskFreeColour.resolve(*this));
    painter.restore();

    // Drawn after restore, outside the capsule clip, and inset by 0.25, half the pen's width, so
    // that the whole stroke stays inside the bar.
    painter.setPen(QPen(Theme::glassOutline.resolve(*this), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(capsuleShape(bar.adjusted(0.25, 0.25, -0.25, -0.25)));
}

Hatch::Hatch(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) {}

void Hatch::paint(QPainter& painter, const QRectF& rect, const QColor& colour) {
    painter.save();
    // Intersecting keeps the clip the caller has set; replacing it would let the hatch spill over
    // the capsule's rounded ends.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.fillRect(rect, withOpacity(colour, 0.28));
    painter.setPen(QPen(withOpacity(colour, 0.85), 1.6));
    const double height = rect.height();
    for (const double x : hatchStrokeStarts(rect.width(), height)) {
        painter.drawLine(QPointF(rect.left() + x, rect.top() + height),
                         QPointF(rect.left() + x + height, rect.top()));
    }
    painter.restore();
}

void Hatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, rect(), colour_);
}

} // namespace orvane

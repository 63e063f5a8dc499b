/*
 * Paints a key whose every proportion derives from one side length, back to front: lip, face, rim,
 * then glyph.
 */
#include "OrvaneApp/Design/Keycap.hpp"

#include "OrvaneApp/Design/Theme.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace orvane::design {

Keycap::Keycap(QString glyph, double size, QWidget* parent)
    : QWidget(parent), glyph_(std::move(glyph)), size_(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// For size 20 the height 21.4 rounds to 21, and the extra row makes 22, enough for the lip that
// ends at 21.4.
QSize Keycap::sizeHint() const {
    // Room below the key for its lip.
    return QSizeF(size_, size_ * 1.07).toSize() + QSize(0, 1);
}

void Keycap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF key(0, 0, size_, size_);
    const double radius = size_ * 0.27;
    QPainterPath shape;
    shape.addRoundedRect(key, radius, radius);

    // The same outline moved down; the face then covers all but its lowest edge.
    painter.fillPath(shape.translated(0, size_ * 0.07), Theme::keyLip.resolve(*this));
    QLinearGradient face(key.topLeft(), key.bottomLeft());
    face.setColorAt(0, Theme::keyTop.resolve(*this));
    face.setColorAt(1, Theme::keyBottom.resolve(*this));
    painter.fillPath(shape, face);
    QLinearGradient rim(key.topLeft(), key.bottomLeft());
    rim.setColorAt(0, Theme::rimLight.resolve(*this));
    rim.setColorAt(1, Theme::rimFade.resolve(*this));
    QPainterPath inner;
    // Inset by half the pen's width, so the stroke's outer edge meets the key's edge instead of
    // spilling over it.
    const QRectF rimRect = key.adjusted(0.4, 0.4, -0.4, -0.4);
    inner.addRoundedRect(rimRect, radius - 0.4, radius - 0.4);
    painter.strokePath(inner, QPen(QBrush(rim), 0.8));

    painter.setFont(uiFont(size_ * 0.48, QFont::DemiBold));
    painter.setPen(Theme::ink.resolve(*this));
    // Centred on the key, not the widget, which is taller by the lip.
    painter.drawText(key, Qt::AlignCenter, glyph_);
}

} // namespace orvane::design

/*
 * Draws a push button as a raised key with a glyph and a label, leaving clicks and the label's
 * text to QAbstractButton. sizeHint and paintEvent share the same fonts and spacing constants, so
 * the text fits the width asked for. The cursor follows the enabled state.
 */
#include "OrvaneApp/Design/KeycapButton.hpp"

#include "OrvaneApp/Design/Theme.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace orvane::design {
namespace {

constexpr double keyHeight = 40;
constexpr double paddingX = 18;
constexpr double contentSpacing = 9;
constexpr double radius = 13;
// Room under the key for its slab.
constexpr double slabRoom = 3;

QFont glyphFont() {
    return uiFont(17, QFont::DemiBold);
}
QFont labelFont() {
    return uiFont(14, QFont::DemiBold);
}

} // namespace

KeycapButton::KeycapButton(QString glyph, const QString& label, QWidget* parent)
    : QAbstractButton(parent), glyph_(std::move(glyph)) {
    setText(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // No change event has come yet, so the first cursor is set here.
    updateCursor();
}

// A glyph 12 wide and a label 50 wide give 12 + 9 + 50 + 36 = 107 by 43. Rounding up keeps a
// fractional width from cutting the label.
QSize KeycapButton::sizeHint() const {
    const double content = QFontMetricsF(glyphFont()).horizontalAdvance(glyph_) + contentSpacing +
                           QFontMetricsF(labelFont()).horizontalAdvance(text());
    return QSizeF(std::ceil(content + 2 * paddingX), keyHeight + slabRoom).toSize();
}

void KeycapButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        updateCursor();
    }
}

void KeycapButton::updateCursor() {
    if (isEnabled()) {
        setCursor(Qt::PointingHandCursor);
    } else {
        // Falls back to the parent's cursor.
        unsetCursor();
    }
}

void KeycapButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    const double sunk = sink();
    // The key keeps its height and moves down by the sink, taking the rim and text with it.
    const QRectF key(0, sunk, width(), keyHeight);
    QPainterPath shape;
    shape.addRoundedRect(key, radius, radius);
    const QColor signal = Theme::signal.resolve(*this);
    const QColor deep = Theme::signalDeep.resolve(*this);

    // The slab sits 3 points below the resting face, 1 below the pressed one.
    painter.fillPath(shape.translated(0, sunk > 0 ? 1 : 3), deep);
    QLinearGradient face(key.topLeft(), key.bottomLeft());
    face.setColorAt(0, signal);
    face.setColorAt(1, deep);
    painter.fillPath(shape, face);
    // The white fades out at half height, 20 below the key's top, and the lower half gets none.
    QLinearGradient gloss(key.topLeft(), key.bottomLeft());
    gloss.setColorAt(0, withOpacity(Qt::white, 0.28));
    gloss.setColorAt(0.5, withOpacity(Qt::white, 0));
    painter.fillPath(shape, gloss);
    QPainterPath rim;
    rim.addRoundedRect(key.adjusted(0.4, 0.4, -0.4, -0.4), radius - 0.4, radius - 0.4);
    painter.strokePath(rim, QPen(withOpacity(Qt::white, 0.35), 0.8));

    const QColor onSignal = Theme::onSignal.resolve(*this);
    const QFontMetricsF glyphMetrics(glyphFont());
    painter.setPen(onSignal);
    painter.setFont(glyphFont());
    // Both texts start from this box: with a glyph 12 wide, the label begins at 18 + 12 + 9 = 39.
    const QRectF content = key.adjusted(paddingX, 0, -paddingX, 0);
    painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, glyph_);
    painter.setFont(labelFont());
    painter.drawText(
        content.adjusted(glyphMetrics.horizontalAdvance(glyph_) + contentSpacing, 0, 0, 0),
        Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace orvane::design

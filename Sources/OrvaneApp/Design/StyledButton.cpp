/*
 * Measures, paints and hit-tests a capsule button whose look is worked out anew from its style,
 * state, tint and appearance at each paint. The style and size give the font and padding, the
 * label is measured with that font, and both the size hint and the painting start from that one
 * measure. Painting goes from the capsule to the focus ring to the label, so the label lies on
 * top. Setters that can change the measure also ask the layout for new geometry; the tint only
 * repaints.
 */
#include "OrvaneApp/Design/StyledButton.hpp"

#include "OrvaneApp/Design/Internal/ShapeBands.hpp"
#include "OrvaneApp/Design/PointerOnHover.hpp"
#include "OrvaneApp/Design/Shapes.hpp"
#include "OrvaneApp/Design/SymbolCatalog.hpp"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <cmath>

namespace orvane::design {

namespace {

constexpr double symbolGap = 5;
constexpr double focusRingWidth = 1.5;

} // namespace

StyledButton::StyledButton(ButtonStyle style, const QString& text, QWidget* parent)
    : QAbstractButton(parent), style_(style) {
    setText(text);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_NoSystemBackground);
    setFont(labelFont());
    PointerOnHover::attach(*this);
}

void StyledButton::setButtonSize(ButtonSize size) {
    // The primary style has no mini size here: it falls back to compact, and buttonSize() then
    // reports compact, not the size asked for.
    if (style_ == ButtonStyle::primary && size == ButtonSize::mini) {
        size = ButtonSize::compact;
    }
    size_ = size;
    setFont(labelFont());
    updateGeometry();
    update();
}

void StyledButton::setSymbol(const QString& symbol) {
    // The lookup comes first, so a throw leaves the old symbol in place. It checks the name only;
    // the icon file is first read when the symbol is painted.
    SymbolCatalog::iconPath(symbol); // a symbol with no icon is a fault, found here
    symbol_ = symbol;
    updateGeometry();
    update();
}

void StyledButton::setTint(const DynamicColour& tint) {
    tint_ = tint;
    update();
}

ButtonLook StyledButton::look() const {
    return buttonLook(style_, {isEnabled(), isDown(), isCheckable() && isChecked()}, tint_,
                      appearance(*this));
}

QFont StyledButton::labelFont() const {
    const ButtonMetrics metrics = buttonMetrics(style_, size_);
    return uiFont(metrics.fontSize, metrics.weight);
}

// The symbol takes a square of 0.8 of the font height, plus the gap when text follows: at a height
// of 20 that is 16 + 5 = 21 before the text. paintEvent repeats these proportions, so change both
// together or the label drifts off centre.
QSizeF StyledButton::labelSize() const {
    const QFontMetricsF metrics(labelFont());
    double width = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    if (!symbol_.isEmpty()) {
        width += metrics.height() * 0.8 + (text().isEmpty() ? 0 : symbolGap);
    }
    return {width, metrics.height()};
}

QSize StyledButton::sizeHint() const {
    const ButtonMetrics metrics = buttonMetrics(style_, size_);
    const QSizeF label = labelSize();
    // Rounded up, so that a fractional label never loses part of its padding.
    return {static_cast<int>(std::ceil(label.width() + 2 * metrics.horizontalPadding)),
            static_cast<int>(std::ceil(label.height() + 2 * metrics.verticalPadding))};
}

bool StyledButton::showsFocusRing() const {
    // Focus alone is not enough, as code can also set it; Qt marks the window with this attribute
    // when the keyboard moves the focus.
    return hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

bool StyledButton::hitButton(const QPoint& position) const {
    // Tests the centre of the pixel, not its top left corner. Presses in the widget's corners,
    // outside the half circles, do not count as hits.
    return capsuleShape(QRectF(rect())).contains(QPointF(position) + QPointF(0.5, 0.5));
}

void StyledButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance current = appearance(*this);
    const ButtonLook look = this->look();
    const QRectF capsule(rect());
    const QPainterPath shape = capsuleShape(capsule);

    detail::paintInBands(
        painter, rect(),
        [&] {
            // The capsule's opacity must not reach the ring and label drawn later, and each run of
            // this lambda has to leave the painter as it found it.
            painter.save();
            painter.setOpacity(look.capsuleOpacity);
            if (style_ == ButtonStyle::primary) {
                QLinearGradient body(capsule.topLeft(), capsule.bottomLeft());
                body.setColorAt(0, Theme::signal.resolve(current));
                body.setColorAt(1, Theme::signalDeep.resolve(current));
                painter.fillPath(shape, body);
                QLinearGradient gloss(capsule.topLeft(),
                                      QPointF(capsule.left(), capsule.center().y()));
                gloss.setColorAt(0, withOpacity(Theme::plainWhite.resolve(current), 0.25));
                gloss.setColorAt(1, withOpacity(Theme::plainWhite.resolve(current), 0));
                painter.fillPath(shape, gloss);
                // Half the 0.6 pen, so the stroke's outer edge meets the capsule's edge instead of
                // spilling over it; the 0.4 for the 0.8 rim below follows the same rule.
                const double inset = 0.3;
                painter.setPen(QPen(withOpacity(Theme::plainWhite.resolve(current), 0.3), 0.6));
                painter.drawPath(capsuleShape(capsule.adjusted(inset, inset, -inset, -inset)));
            } else {
                painter.fillPath(shape, look.fill.resolve(current));
                QLinearGradient rim(capsule.topLeft(), capsule.bottomLeft());
                rim.setColorAt(0, Theme::rimLight.resolve(current));
                rim.setColorAt(1, Theme::rimFade.resolve(current));
                const double inset = 0.4;
                painter.setPen(QPen(QBrush(rim), 0.8));
                painter.drawPath(capsuleShape(capsule.adjusted(inset, inset, -inset, -inset)));
                painter.setPen(QPen(Theme::glassOutline.resolve(current), 0.5));
                painter.drawPath(shape);
            }
            painter.restore();
        },
        detail::outlineBandDeviceRows);

    if (showsFocusRing()) {
        const DynamicColour& ring =
            style_ == ButtonStyle::primary ? Theme::onSignal : Theme::signal;
        // Half the pen plus one: the ring's centre line lies 1.75 inside, which leaves 1 clear
        // between the ring and the capsule's edge.
        const double inset = focusRingWidth / 2 + 1;
        painter.setPen(QPen(withOpacity(ring.resolve(current), 0.85), focusRingWidth));
        painter.drawPath(capsuleShape(capsule.adjusted(inset, inset, -inset, -inset)));
    }

    const QColor labelColour = look.label.resolve(current);
    const QSizeF label = labelSize();
    QPointF origin(capsule.center().x() - label.width() / 2,
                   capsule.center().y() - label.height() / 2);
    if (!symbol_.isEmpty()) {
        const double side = label.height() * 0.8;
        SymbolCatalog::paint(painter,
                             QRectF(origin.x(), capsule.center().y() - side / 2, side, side),
                             symbol_, labelColour);
        // For a symbol alone this moves past a gap that labelSize left out, which has no effect
        // because no text is drawn after it.
        origin.rx() += side + symbolGap;
    }
    if (!text().isEmpty()) {
        painter.setFont(labelFont());
        painter.setPen(labelColour);
        painter.drawText(QRectF(origin, QSizeF(capsule.right() - origin.x(), label.height())),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
}

} // namespace orvane::design

#include "OrvaneApp/Design/LinkButton.hpp"

#include "OrvaneApp/Design/PointerOnHover.hpp"
#include "OrvaneApp/Design/Theme.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace orvane::design {

LinkButton::LinkButton(const QString& text, const QFont& font, QWidget* parent)
    : QAbstractButton(parent) {
    setText(text);
    setFont(font);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_NoSystemBackground);
    PointerOnHover::attach(*this);
}

QSize LinkButton::sizeHint() const {
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    return {metrics.horizontalAdvance(text()) + margins.left() + margins.right(),
            metrics.height() + margins.top() + margins.bottom()};
}

QSize LinkButton::minimumSizeHint() const {
    if (!elidable_) {
        return sizeHint();
    }
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    const int shortest = std::min(metrics.horizontalAdvance(text()),
                                  metrics.horizontalAdvance(QStringLiteral("…")) * 4);
    return {shortest + margins.left() + margins.right(), sizeHint().height()};
}

void LinkButton::setElidable(bool elidable) {
    elidable_ = elidable;
    setSizePolicy(elidable ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(elidable ? text() : QString());
    updateGeometry();
}

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const DynamicColour& colour = isEnabled() ? Theme::signal : Theme::inkTertiary;
    QColor ink = colour.resolve(*this);
    if (isDown()) {
        ink = withOpacity(ink, 0.7);
    }
    painter.setPen(ink);
    painter.setFont(font());
    const QString shown =
        elidable_ ? painter.fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width())
                  : text();
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(withOpacity(Theme::signal.resolve(*this), 0.85), 1));
        painter.drawLine(contentsRect().bottomLeft(), contentsRect().bottomRight());
    }
}

} // namespace orvane::design

/*
 * Draws a button as bare text whose size follows from its font and margins. setElidable() switches
 * between a link fixed at its full width and one a layout may shrink, for which shownText()
 * shortens what paintEvent() draws. The hints and shownText() share wholeAdvance(), so a link
 * given its hinted width shows its whole text.
 */
#include "OrvaneApp/Design/LinkButton.hpp"

#include "OrvaneApp/Design/PointerOnHover.hpp"
#include "OrvaneApp/Design/Theme.hpp"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace orvane::design {

LinkButton::LinkButton(const QString& text, const QFont& font, QWidget* parent)
    : QAbstractButton(parent) {
    setText(text);
    setFont(font);
    // Tab reaches the link, but clicking it leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_NoSystemBackground);
    PointerOnHover::attach(*this);
}

namespace {

// The text's advance in whole pixels, rounded up: a hint rounded down leaves the last fraction
// of a pixel out, and an elidable link then shortens a name it had room for.
int wholeAdvance(const QFont& font, const QString& text) {
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

} // namespace

QSize LinkButton::sizeHint() const {
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    return {wholeAdvance(font(), text()) + margins.left() + margins.right(),
            metrics.height() + margins.top() + margins.bottom()};
}

QSize LinkButton::minimumSizeHint() const {
    if (!elidable_) {
        return sizeHint();
    }
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    // A short text asks for no more than itself: 12 wide beside an ellipsis of 10 gives 12, not
    // 40.
    const int shortest =
        std::min(wholeAdvance(font(), text()), wholeAdvance(font(), QStringLiteral("…")) * 4);
    return {shortest + margins.left() + margins.right(), sizeHint().height()};
}

void LinkButton::setElidable(bool elidable) {
    elidable_ = elidable;
    setSizePolicy(elidable ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The tooltip takes the text as it is at this call, so set the text first.
    setToolTip(elidable ? text() : QString());
    updateGeometry();
}

QString LinkButton::shownText() const {
    const int room = contentsRect().width();
    if (!elidable_ || room >= wholeAdvance(font(), text())) {
        return text();
    }
    return QFontMetrics(font()).elidedText(text(), Qt::ElideRight, room);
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
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     shownText());
    // The underline marks focus only in a window where the keyboard last moved it.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(withOpacity(Theme::signal.resolve(*this), 0.85), 1));
        painter.drawLine(contentsRect().bottomLeft(), contentsRect().bottomRight());
    }
}

} // namespace orvane::design

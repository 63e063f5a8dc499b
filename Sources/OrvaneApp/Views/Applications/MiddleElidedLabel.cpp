/*
 * Draws the text cut to whatever width the widget has at that moment; the shortened form is worked
 * out anew for each paint and stored nowhere, so a resize leaves nothing stale.
 */
#include "OrvaneApp/Views/Applications/MiddleElidedLabel.hpp"

#include <QFontMetrics>
#include <QPainter>

namespace orvane {

MiddleElidedLabel::MiddleElidedLabel(QString text, const QFont& font, design::DynamicColour colour,
                                     QWidget* parent)
    : QWidget(parent), text_(std::move(text)), colour_(colour) {
    setFont(font);
    setToolTip(text_);
    setAccessibleName(text_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString MiddleElidedLabel::shownText() const {
    return fontMetrics().elidedText(text_, Qt::ElideMiddle, width());
}

// Asks for the width of the whole text, so nothing is cut while the layout has room.
QSize MiddleElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()};
}

// Four ellipses wide: a layout may squeeze the label far below its full text, but not to nothing.
QSize MiddleElidedLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4, fontMetrics().height()};
}

void MiddleElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(colour_.resolve(*this));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace orvane

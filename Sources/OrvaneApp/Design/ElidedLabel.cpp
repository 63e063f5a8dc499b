#include "OrvaneApp/Design/ElidedLabel.hpp"

#include <QFontMetrics>
#include <QPainter>

namespace orvane::design {

ElidedLabel::ElidedLabel(QString text, const QFont& font, DynamicColour colour,
                         Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), colour_(colour), mode_(mode) {
    setFont(font);
    setToolTip(text_);
    setAccessibleName(text_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    setToolTip(text_);
    setAccessibleName(text_);
    updateGeometry();
    update();
}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(text_, mode_, width());
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(colour_.resolve(*this));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace orvane::design

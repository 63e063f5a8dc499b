/*
 * Fixes its thickness at one pixel, stretches along the other direction and fills itself with the
 * hairline colour.
 */
#include "OrvaneApp/Design/Divider.hpp"

#include "OrvaneApp/Design/Theme.hpp"

#include <QPainter>

namespace orvane::design {

Divider::Divider(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), orientation_(orientation) {
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    // Clicks and hovering pass to the widget beneath, so the line leaves no dead strip in it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::hairline.resolve(*this));
}

} // namespace orvane::design

#include "OrvaneApp/Design/TokenLabel.hpp"

#include <QEvent>

namespace orvane::design {

TokenLabel::TokenLabel(const QString& text, const QFont& font, DynamicColour colour,
                       QWidget* parent)
    : QLabel(text, parent), colour_(colour) {
    setFont(font);
    setTextFormat(Qt::PlainText);
    applyColour();
}

void TokenLabel::setColourToken(DynamicColour colour) {
    colour_ = colour;
    applyColour();
}

void TokenLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange && !applying_) {
        applyColour();
    }
    QLabel::changeEvent(event);
}

void TokenLabel::applyColour() {
    QPalette own = palette();
    const QColor colour = colour_.resolve(appearanceOf(own));
    if (own.color(QPalette::WindowText) == colour && own.color(QPalette::Text) == colour) {
        return;
    }
    own.setColor(QPalette::WindowText, colour);
    own.setColor(QPalette::Text, colour);
    applying_ = true;
    setPalette(own);
    applying_ = false;
}

} // namespace orvane::design

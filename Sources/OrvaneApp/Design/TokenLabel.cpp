/*
 * Keeps a label's text colour tied to a token and remembers recently computed heights. A new token
 * or a palette change resolves the colour again and writes it into the palette, while applying_
 * stops that write from starting another round. Height queries go through a small cache, which is
 * emptied when a layout input differs from the last measured ones.
 */
#include "OrvaneApp/Design/TokenLabel.hpp"

#include <QEvent>
#include <algorithm>
#include <array>

namespace orvane::design {

TokenLabel::TokenLabel(const QString& text, const QFont& font, DynamicColour colour,
                       QWidget* parent)
    : QLabel(text, parent), colour_(colour) {
    setFont(font);
    // Otherwise QLabel could take text that looks like markup for rich text.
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

TokenLabel::LayoutInputs TokenLabel::layoutInputs() const {
    return {text(),
            font(),
            contentsMargins(),
            margin(),
            indent(),
            static_cast<int>(alignment()),
            static_cast<int>(textFormat()),
            wordWrap(),
            logicalDpiY()};
}

int TokenLabel::heightForWidth(int width) const {
    if (text().isEmpty()) {
        return QLabel::heightForWidth(width);
    }
    LayoutInputs inputs = layoutInputs();
    if (!(inputs == measured_)) {
        measured_ = std::move(inputs);
        heights_.fill({});
    }
    for (const KnownHeight& known : heights_) {
        if (known.width == width) {
            return known.height;
        }
    }
    const int height = QLabel::heightForWidth(width);
    // The four slots are reused in turn, so a fifth width replaces the oldest.
    heights_[nextHeight_] = {width, height};
    nextHeight_ = (nextHeight_ + 1) % heights_.size();
    return height;
}

void TokenLabel::applyColour() {
    QPalette own = palette();
    const QColor colour = colour_.resolve(appearanceOf(own));
    // Inside a button (a clickable card or row) a label paints with the button's text role,
    // so that role carries the token too.
    constexpr std::array roles{QPalette::WindowText, QPalette::Text, QPalette::ButtonText};
    // Returning when all three roles already match spares a needless palette change.
    if (std::all_of(roles.begin(), roles.end(),
                    [&](QPalette::ColorRole role) { return own.color(role) == colour; })) {
        return;
    }
    for (const QPalette::ColorRole role : roles) {
        own.setColor(role, colour);
    }
    applying_ = true;
    setPalette(own);
    applying_ = false;
}

} // namespace orvane::design

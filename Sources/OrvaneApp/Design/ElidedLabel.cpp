/*
 * Draws one line of text, shortened with an ellipsis to the current width, and optionally lets the
 * user select and copy it. The selection is an anchor and a cursor counted in the shown, shortened
 * text, since that is what the mouse hits. Only copying translates them to the full text, so what
 * was elided inside the selection is copied too. Equal anchor and cursor mean no selection.
 */
#include "OrvaneApp/Design/ElidedLabel.hpp"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace orvane::design {

ElidedLabel::ElidedLabel(QString text, const QFont& font, DynamicColour colour,
                         Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), colour_(colour), mode_(mode) {
    setFont(font);
    // The tooltip and the accessible name carry the full text, whatever is elided.
    setToolTip(text_);
    setAccessibleName(text_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    // The old positions counted characters of the old text.
    anchor_ = cursor_ = 0;
    setToolTip(text_);
    setAccessibleName(text_);
    updateGeometry();
    update();
}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(text_, mode_, width());
}

QSize ElidedLabel::sizeHint() const {
    // The exact advance, rounded up: a rounded-down width would cut the last letters of a text
    // that the layout believed it had made room for.
    const QFontMetricsF exact(font());
    return {static_cast<int>(std::ceil(exact.horizontalAdvance(text_))), fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    // Room for four ellipses: a layout may squeeze the label well below its text, but not down to
    // nothing.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4, fontMetrics().height()};
}

void ElidedLabel::setSelectable(bool selectable) {
    selectable_ = selectable;
    anchor_ = cursor_ = 0;
    // A click has to give the label the keyboard focus, or the copy and select-all keys would
    // never arrive.
    setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
    if (selectable) {
        setCursor(Qt::IBeamCursor);
    } else {
        unsetCursor();
    }
    update();
}

void ElidedLabel::select(int start, int end) {
    // Positions run from 0 to the length, as they lie between characters; start may be larger than
    // end.
    const int length = static_cast<int>(shownText().size());
    anchor_ = std::clamp(start, 0, length);
    cursor_ = std::clamp(end, 0, length);
    update();
}

int ElidedLabel::textIndex(int shownIndex) const {
    const QString shown = shownText();
    if (shown == text_) {
        return shownIndex;
    }
    // The shown text is a start of the text, the ellipsis, then (eliding the middle) an end.
    const QChar ellipsis(u'\u2026');
    // For "abcdefghij" shown as "abc…ij", kept is 3 and tail is 2. Position 3 stays 3, while
    // position 4, just after the ellipsis, becomes 10 - 2 + 0 = 8. Selecting the ellipsis alone
    // therefore yields "defgh".
    int kept = 0;
    while (kept < shown.size() && kept < text_.size() && shown.at(kept) == text_.at(kept)) {
        ++kept;
    }
    if (kept >= shown.size() || shown.at(kept) != ellipsis) {
        // Not a shape eliding makes; the selection stands for the whole text.
        return shownIndex <= 0 ? 0 : static_cast<int>(text_.size());
    }
    const int tail = static_cast<int>(shown.size()) - kept - 1;
    if (shownIndex <= kept) {
        return shownIndex;
    }
    return static_cast<int>(text_.size()) - tail + (shownIndex - kept - 1);
}

QString ElidedLabel::selectedText() const {
    // A drag to the left puts the cursor before the anchor, so the two are ordered first.
    const int from = textIndex(std::min(anchor_, cursor_));
    const int to = textIndex(std::max(anchor_, cursor_));
    return text_.mid(from, std::max(0, to - from));
}

int ElidedLabel::positionAt(qreal x) const {
    // The same text, font and left edge as in the painting, so that the position found lies under
    // the pointer.
    QTextLayout layout(shownText(), font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    return line.isValid() ? line.xToCursor(x) : 0;
}

void ElidedLabel::copySelection() const {
    // With nothing selected the clipboard keeps what it had.
    if (const QString selected = selectedText(); !selected.isEmpty()) {
        QApplication::clipboard()->setText(selected);
    }
}

void ElidedLabel::mousePressEvent(QMouseEvent* event) {
    if (!selectable_ || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press alone clears the old selection; dragging then moves only the cursor.
    anchor_ = cursor_ = positionAt(event->position().x());
    update();
}

void ElidedLabel::mouseMoveEvent(QMouseEvent* event) {
    if (!selectable_ || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    cursor_ = positionAt(event->position().x());
    update();
}

void ElidedLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!selectable_) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // There is no selection by word: a double click takes the whole line.
    select(0, static_cast<int>(shownText().size()));
}

void ElidedLabel::keyPressEvent(QKeyEvent* event) {
    if (selectable_ && event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (selectable_ && event->matches(QKeySequence::SelectAll)) {
        select(0, static_cast<int>(shownText().size()));
        return;
    }
    // Other keys go on to the base class, so shortcuts of the surrounding widgets still work.
    QWidget::keyPressEvent(event);
}

void ElidedLabel::contextMenuEvent(QContextMenuEvent* event) {
    if (!selectable_) {
        QWidget::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("Copy"), this, [this] { copySelection(); });
    // A right click does not go through the selecting branch of the press, so the selection is
    // still there to copy.
    copy->setEnabled(anchor_ != cursor_);
    menu.addAction(tr("Select All"), this,
                   [this] { select(0, static_cast<int>(shownText().size())); });
    menu.exec(event->globalPos());
}

void ElidedLabel::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // A context menu takes the focus for a moment; its copy still needs the selection.
    if (event->reason() != Qt::PopupFocusReason) {
        anchor_ = cursor_ = 0;
        update();
    }
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(colour_.resolve(*this));
    painter.setFont(font());
    // Plain text needs no layout; only a selection calls for a range with its own colours.
    if (anchor_ == cursor_) {
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
        return;
    }
    QTextLayout layout(shownText(), font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    QTextLayout::FormatRange selection;
    selection.start = std::min(anchor_, cursor_);
    // Start is the smaller position and the length is absolute, so both directions of dragging
    // draw alike.
    selection.length = std::abs(cursor_ - anchor_);
    selection.format.setBackground(palette().brush(QPalette::Highlight));
    selection.format.setForeground(palette().brush(QPalette::HighlightedText));
    // A text layout has no vertical alignment, so the line is centred by hand.
    layout.draw(&painter, QPointF(0, (height() - line.height()) / 2), {selection});
}

} // namespace orvane::design

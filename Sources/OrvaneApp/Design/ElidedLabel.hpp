#pragma once
// One line of text in a token colour that gives up width gracefully: when the text does not fit
// an ellipsis replaces its middle (a path keeps its start and its end) or its end (a name).
// The whole text stays available as the tooltip and to assistive technologies. A selectable
// label lets the pointer select what it shows; a selection over the ellipsis copies the part
// the ellipsis stands for, so a copied path is always the real one.

#include "OrvaneApp/Design/Theme.hpp"

#include <QWidget>

namespace orvane::design {

class ElidedLabel : public QWidget {
    Q_OBJECT

public:
    ElidedLabel(QString text, const QFont& font, DynamicColour colour,
                Qt::TextElideMode mode = Qt::ElideMiddle, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    // The text as drawn at the current width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable);
    // Selects the shown characters from `start` up to `end` (indices into `shownText()`).
    void select(int start, int end);
    // The selected part of the whole text, the ellipsis standing for what it hides.
    QString selectedText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The shown character boundary nearest to `x`.
    int positionAt(qreal x) const;
    // Where a boundary of the shown text falls in the whole text.
    int textIndex(int shownIndex) const;
    void copySelection() const;

    QString text_;
    DynamicColour colour_;
    Qt::TextElideMode mode_;
    bool selectable_ = false;
    int anchor_ = 0;
    int cursor_ = 0;
};

} // namespace orvane::design

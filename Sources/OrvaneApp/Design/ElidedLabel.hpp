#pragma once
// One line of text in a token colour that gives up width gracefully: when the text does not fit
// an ellipsis replaces its middle (a path keeps its start and its end) or its end (a name).
// The whole text stays available as the tooltip and to assistive technologies.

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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    DynamicColour colour_;
    Qt::TextElideMode mode_;
};

} // namespace orvane::design

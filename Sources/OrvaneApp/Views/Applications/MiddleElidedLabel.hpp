#pragma once
// One line of text in a token colour that gives up width gracefully: when the text does not fit
// its middle is replaced by an ellipsis, so both the start and the end of a path stay readable.
// The whole text stays available as the tooltip and to assistive technologies.

#include "OrvaneApp/Design/Theme.hpp"

#include <QWidget>

namespace orvane {

class MiddleElidedLabel : public QWidget {
    Q_OBJECT

public:
    MiddleElidedLabel(QString text, const QFont& font, design::DynamicColour colour,
                      QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    // The text as drawn at the current width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    design::DynamicColour colour_;
};

} // namespace orvane

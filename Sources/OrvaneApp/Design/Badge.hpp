#pragma once
// A small capsule of text in a colour of the caller's choice, always as wide as its whole text:
// it never wraps or truncates.

#include "OrvaneApp/Design/Theme.hpp"

#include <QWidget>

class QPainter;

namespace orvane::design {

class Badge : public QWidget {
    Q_OBJECT

public:
    Badge(QString text, DynamicColour colour, QWidget* parent = nullptr);

    // The size and the drawing of a badge of `text`, for views that paint badges themselves
    // (the rows of an item view).
    static QSizeF sizeFor(const QString& text);
    static void paint(QPainter& painter, const QRectF& bounds, const QString& text,
                      const QColor& colour);

    const QString& text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    DynamicColour colour_;
};

} // namespace orvane::design

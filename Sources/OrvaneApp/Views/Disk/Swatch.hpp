#pragma once
// A small rounded square of one colour: the key of a legend entry.

#include "OrvaneApp/Design/Theme.hpp"

#include <QWidget>

namespace orvane {

class Swatch : public QWidget {
    Q_OBJECT

public:
    // `outlined` strokes it with the edge colour (for a colour that fades into the card).
    Swatch(design::DynamicColour colour, double opacity, double radius, bool outlined = false,
           QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    design::DynamicColour colour_;
    double opacity_;
    double radius_;
    bool outlined_;
};

} // namespace orvane

#pragma once
// A thin fraction bar: a track with a fill that fades in from the leading edge. It reads as a
// whole percentage to assistive technologies.

#include "OrvaneApp/Design/AccessibleValue.hpp"
#include "OrvaneApp/Design/Theme.hpp"

#include <QWidget>

namespace orvane::design {

class Meter : public QWidget, public AccessibleValueSource {
    Q_OBJECT

public:
    Meter(double fraction, DynamicColour tint, double height, QWidget* parent = nullptr);

    void setFraction(double fraction);
    // The filled share: the fraction clamped into [0, 1], full when it is not a number.
    double shownFraction() const;

    QString accessibleValueText() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::Indicator; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_;
    DynamicColour tint_;
    double height_;
};

} // namespace orvane::design

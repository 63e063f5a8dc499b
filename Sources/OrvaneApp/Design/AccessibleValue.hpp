#pragma once
// Lets a painted widget announce a value ("42 percent") to assistive technologies: the widget
// implements `AccessibleValueSource`, and its accessibility interface reads the value from it.

#include <QAccessible>
#include <QString>

class QWidget;

namespace orvane::design {

class AccessibleValueSource {
public:
    virtual QString accessibleValueText() const = 0;
    virtual QAccessible::Role accessibleRole() const = 0;

protected:
    ~AccessibleValueSource() = default;
};

// Installs, once per process, the factory that gives such widgets their interface. Widgets call
// it from their constructor.
void enableAccessibleValues();

// The value assistive technologies read for `widget` (for tests).
QString accessibleValueOf(QWidget& widget);

} // namespace orvane::design

#pragma once
// Lets a widget offer named actions to assistive technologies ("Archive", "Details"): the
// widget implements `AccessibleActionsSource`, and its accessibility interface lists and runs
// the actions it names at the moment it is asked, so that a refused action is simply absent.

#include <QString>
#include <QStringList>

class QWidget;

namespace orvane::design {

class AccessibleActionsSource {
public:
    // The actions offered now, in order.
    virtual QStringList accessibleActionNames() const = 0;
    // Runs the action of that name, when it is offered.
    virtual void runAccessibleAction(const QString& name) = 0;

protected:
    ~AccessibleActionsSource() = default;
};

// Installs, once per process, the factory that gives such widgets their interface. Widgets call
// it from their constructor.
void enableAccessibleActions();

// The actions assistive technologies are offered for `widget`, and running one (for tests).
QStringList accessibleActionsOf(QWidget& widget);
void runAccessibleActionOf(QWidget& widget, const QString& name);

} // namespace orvane::design

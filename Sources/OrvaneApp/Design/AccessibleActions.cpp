/*
 * Connects widgets that implement AccessibleActionsSource to Qt's accessibility layer through an
 * interface factory. The interface asks the widget each time, so its list shows what is on offer
 * at that moment. The two functions that take a widget go through the interface Qt returns for it.
 */
#include "OrvaneApp/Design/AccessibleActions.hpp"

#include <QAccessibleWidget>
#include <QWidget>
#include <mutex>

namespace orvane::design {
namespace {

class AccessibleActionsWidget : public QAccessibleWidget {
public:
    AccessibleActionsWidget(QWidget* widget, AccessibleActionsSource& source)
        : QAccessibleWidget(widget), source_(source) {}

    // Replaces the base list, so QAccessibleWidget's own actions, such as setting the focus, are
    // not offered.
    QStringList actionNames() const override { return source_.accessibleActionNames(); }

    void doAction(const QString& name) override {
        // Checked again because the offer may have changed since the names were listed.
        if (source_.accessibleActionNames().contains(name)) {
            source_.runAccessibleAction(name);
        }
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    AccessibleActionsSource& source_;
};

QAccessibleInterface* interfaceFor(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    // For an object that is not a widget the pointer is null, and this cast then gives null too.
    if (auto* source = dynamic_cast<AccessibleActionsSource*>(widget)) {
        return new AccessibleActionsWidget(widget, *source);
    }
    return nullptr;
}

QAccessibleActionInterface* actionsOf(QWidget& widget) {
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(&widget);
    return interface != nullptr ? interface->actionInterface() : nullptr;
}

} // namespace

void enableAccessibleActions() {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(&interfaceFor); });
}

QStringList accessibleActionsOf(QWidget& widget) {
    QAccessibleActionInterface* actions = actionsOf(widget);
    return actions != nullptr ? actions->actionNames() : QStringList();
}

void runAccessibleActionOf(QWidget& widget, const QString& name) {
    if (QAccessibleActionInterface* actions = actionsOf(widget)) {
        actions->doAction(name);
    }
}

} // namespace orvane::design

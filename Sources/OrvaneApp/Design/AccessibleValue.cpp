/*
 * Gives widgets that implement AccessibleValueSource an accessibility interface that reads their
 * value on request, through a factory that returns null for other objects.
 */
#include "OrvaneApp/Design/AccessibleValue.hpp"

#include <QAccessibleWidget>
#include <QWidget>
#include <mutex>

namespace orvane::design {
namespace {

class AccessibleValueWidget : public QAccessibleWidget {
public:
    // The role is read once, when the interface is made, while the value text is asked for on each
    // query.
    AccessibleValueWidget(QWidget* widget, const AccessibleValueSource& source)
        : QAccessibleWidget(widget, source.accessibleRole()), source_(source) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            return source_.accessibleValueText();
        }
        // The name, description and other kinds keep the answers QAccessibleWidget gives.
        return QAccessibleWidget::text(kind);
    }

private:
    const AccessibleValueSource& source_;
};

QAccessibleInterface* interfaceFor(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (auto* source = dynamic_cast<AccessibleValueSource*>(widget)) {
        return new AccessibleValueWidget(widget, *source);
    }
    return nullptr;
}

} // namespace

void enableAccessibleValues() {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(&interfaceFor); });
}

QString accessibleValueOf(QWidget& widget) {
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(&widget);
    return interface ? interface->text(QAccessible::Value) : QString();
}

} // namespace orvane::design

/*
 * Gives marked labels an accessible interface with the heading role. markAsHeading sets a property
 * on the label, and the factory that Qt asks for interfaces reads it, so the mark has to be set
 * before the label is queried.
 */
#include "OrvaneApp/Design/HeadingAccessibility.hpp"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QLabel>

namespace orvane::design {

namespace {

constexpr const char* headingProperty = "orvaneHeading";
constexpr const char* factoryInstalledProperty = "orvaneHeadingFactoryInstalled";

class HeadingAccessible : public QAccessibleWidget {
public:
    explicit HeadingAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Heading) {}

    // QAccessibleWidget knows nothing of a label's text, so the name is read from the label at
    // each query.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            return static_cast<const QLabel*>(widget())->text();
        }
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* headingFactory(const QString&, QObject* object) {
    auto* label = qobject_cast<QLabel*>(object);
    if (label != nullptr && label->property(headingProperty).toBool()) {
        return new HeadingAccessible(label);
    }
    // Null sends Qt on to its other factories, so unmarked labels keep their usual interface.
    return nullptr;
}

} // namespace

void markAsHeading(QLabel& label) {
    label.setProperty(headingProperty, true);
    QCoreApplication* application = QCoreApplication::instance();
    // The flag lives on the application object; while there is none, only the label's mark is set.
    if (application != nullptr && !application->property(factoryInstalledProperty).toBool()) {
        QAccessible::installFactory(headingFactory);
        application->setProperty(factoryInstalledProperty, true);
    }
    // An interface made before the mark (the label announced its text as it was built) is
    // dropped, so the next query makes the heading's.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&label);
        made != nullptr && made->role() != QAccessible::Heading) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

} // namespace orvane::design

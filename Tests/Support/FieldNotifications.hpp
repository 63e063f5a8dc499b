#pragma once
// Hears every notification of every observed field of some model objects: it connects to the
// NOTIFY signal of each property their classes declare (QObject's own left out), so that a
// field added later is heard without a list to keep.

#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <functional>
#include <initializer_list>
#include <utility>

namespace orvane::testing {

class FieldNotifications : public QObject {
    Q_OBJECT
public:
    // Counts each notification and then calls `onNotify`, when given.
    explicit FieldNotifications(std::initializer_list<const QObject*> observed,
                                std::function<void()> onNotify = {})
        : onNotify_(std::move(onNotify)) {
        const QMetaMethod heard = metaObject()->method(metaObject()->indexOfSlot("heard()"));
        for (const QObject* object : observed) {
            const QMetaObject* type = object->metaObject();
            for (int i = QObject::staticMetaObject.propertyCount(); i < type->propertyCount();
                 ++i) {
                if (const QMetaProperty property = type->property(i); property.hasNotifySignal()) {
                    QObject::connect(object, property.notifySignal(), this, heard);
                }
            }
        }
    }

    // Hears `signal` of `sender` too.
    template <typename Sender, typename Signal> void alsoHear(const Sender* sender, Signal signal) {
        QObject::connect(sender, signal, this, &FieldNotifications::heard);
    }

    int count() const { return count_; }

private Q_SLOTS:
    void heard() {
        ++count_;
        if (onNotify_) {
            onNotify_();
        }
    }

private:
    std::function<void()> onNotify_;
    int count_ = 0;
};

} // namespace orvane::testing

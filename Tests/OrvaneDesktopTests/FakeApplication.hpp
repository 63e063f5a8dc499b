#pragma once
// A desktop application of our own on a test bus: it exports org.freedesktop.Application under
// its id, as applications of the common toolkits do, and keeps the actions it was asked to
// activate. It answers from a thread of its own, since the request it serves blocks its caller.

#include <QDBusConnection>
#include <QDBusContext>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantList>
#include <QVariantMap>

namespace orvane::testing {

class FakeApplication final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    // Takes `id` on the bus at `address`, with the object at `path`; `actions` are the ones it
    // has (an unknown one is answered with an error, as GLib does).
    FakeApplication(const QString& address, const QString& id, const QString& path,
                    QStringList actions);
    ~FakeApplication() override;

    bool registered() const { return registered_; }
    QStringList activated() const;

public slots:
    void Activate(const QVariantMap& platformData);
    void ActivateAction(const QString& name, const QVariantList& parameter,
                        const QVariantMap& platformData);

private:
    QThread thread_;
    QDBusConnection connection_;
    QString id_;
    QString path_;
    QStringList actions_;
    bool registered_ = false;
    mutable QMutex mutex_;
    QStringList activated_;
};

} // namespace orvane::testing

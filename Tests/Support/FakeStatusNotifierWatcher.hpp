#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>

namespace orvane::testing {

// A stand-in for the desktop's tray host: the StatusNotifierWatcher that items register with.
// No desktop runs here, so the tests and scripts play it on a private session bus.
class FakeStatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return items_; }

    QStringList items_;

public slots:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
        // An item names its object path or its bus name; the sender is the item's connection.
        items_.append(service.startsWith('/') ? message.service() + service : service);
        emit StatusNotifierItemRegistered(items_.back());
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierHostRegistered();
};

} // namespace orvane::testing

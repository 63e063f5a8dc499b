#pragma once
// A notification server of our own on a test bus: it answers Notify as the freedesktop
// service does (a new number for a new notification, the same number for one that replaces
// a notification it shows) and keeps what it shows, by number.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <map>
#include <vector>

namespace orvane::testing {

class FakeNotificationServer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown {
        QString application;
        QString summary;
        QString body;
        QString icon;
        // The "desktop-entry" hint.
        QString desktopEntry;
        friend bool operator==(const Shown&, const Shown&) = default;
    };

    // Connects to the bus at `address` and takes the service's name; `registered()` says
    // whether both worked.
    explicit FakeNotificationServer(const QString& address)
        : connection_(QDBusConnection::connectToBus(address, "fake-notification-server")) {
        registered_ = connection_.registerObject("/org/freedesktop/Notifications", this,
                                                 QDBusConnection::ExportAllSlots) &&
                      connection_.registerService("org.freedesktop.Notifications");
    }
    ~FakeNotificationServer() override {
        connection_.unregisterService("org.freedesktop.Notifications");
        connection_.unregisterObject("/org/freedesktop/Notifications");
        QDBusConnection::disconnectFromBus("fake-notification-server");
    }

    bool registered() const { return registered_; }
    // What is on screen, by number.
    const std::map<uint, Shown>& shown() const { return shown_; }
    // The replace numbers of every call, in order.
    const std::vector<uint>& replaceRequests() const { return replaceRequests_; }

    // The user closed notification `id`: a later call that names it gets a new number.
    void close(uint id) { shown_.erase(id); }

public slots:
    uint Notify(const QString& application, uint replacesId, const QString& icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int timeout);

private:
    QDBusConnection connection_;
    bool registered_ = false;
    uint lastId_ = 0;
    std::map<uint, Shown> shown_;
    std::vector<uint> replaceRequests_;
};

} // namespace orvane::testing

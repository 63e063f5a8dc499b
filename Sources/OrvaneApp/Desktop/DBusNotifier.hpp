#pragma once

#include "OrvaneApp/Model/Shell/Notifier.hpp"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

namespace orvane {

// Desktop notifications through the freedesktop notification service
// ("org.freedesktop.Notifications" on the session bus). The server numbers its notifications;
// this keeps the number it gave for each identifier and passes it as the one to replace, so a
// later notification with the same identifier replaces the earlier one on screen.
//
// Invariant: at most one call per identifier is on its way; later ones wait in order for its
// answer, since they need the number it brings. GUI thread only; nothing here blocks.
class DBusNotifier final : public QObject, public Notifier {
    Q_OBJECT

public:
    // The server's bus name, object path and interface.
    static constexpr const char* service = "org.freedesktop.Notifications";
    static constexpr const char* path = "/org/freedesktop/Notifications";
    // What each notification names besides the application: the icon of the application's
    // desktop entry, and that entry ("kestrin-app.desktop"), so the desktop groups and
    // decorates them as the application's.
    static constexpr const char* icon = "kestrin-app";
    static constexpr const char* desktopEntry = "kestrin-app";

    // Posts on the session bus in the name of "Kestrin".
    explicit DBusNotifier(QObject* parent = nullptr);
    DBusNotifier(QDBusConnection connection, QString applicationName, QObject* parent = nullptr);

    void post(const Notification& notification, Done done = {}) override;

private:
    struct Waiting {
        Notification notification;
        Done done;
    };
    struct Entry {
        std::optional<std::uint32_t> serverId;
        bool inFlight = false;
        std::deque<Waiting> waiting;
    };

    // Sends the oldest waiting notification of `identifier`, when none is on its way.
    void sendNext(const std::string& identifier);

    QDBusConnection connection_;
    QString applicationName_;
    std::map<std::string, Entry> entries_;
};

} // namespace orvane

#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>

namespace orvane {

// Whether the desktop's StatusNotifierItem host (the "org.kde.StatusNotifierWatcher" service
// of the session bus) is there, followed as it comes and goes. Qt asks once per process, so a
// host that goes away later goes unnoticed without this. Without a session bus nothing can be
// known, and the host counts as there (an XEmbed tray may still be).
class TrayHostPresence : public QObject {
    Q_OBJECT

public:
    static constexpr const char* service = "org.kde.StatusNotifierWatcher";

    explicit TrayHostPresence(QDBusConnection bus = QDBusConnection::sessionBus(),
                              QObject* parent = nullptr);

    bool present() const { return present_; }

signals:
    void changed();

private:
    QDBusConnection bus_;
    QDBusServiceWatcher watcher_;
    bool present_ = true;
};

} // namespace orvane

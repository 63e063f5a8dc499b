/*
 * Keeps one cached flag for the tray host: the constructor asks the bus for the first answer, then
 * the watcher's two signals overwrite it.
 */
#include "OrvaneApp/Desktop/TrayHostPresence.hpp"

#include <QDBusConnectionInterface>

namespace orvane {

TrayHostPresence::TrayHostPresence(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)),
      watcher_(QString::fromLatin1(service), bus_,
               QDBusServiceWatcher::WatchForRegistration |
                   QDBusServiceWatcher::WatchForUnregistration) {
    // Asked once; the watcher's signals keep the answer current without a call per question.
    present_ = !bus_.isConnected() || bus_.interface() == nullptr ||
               bus_.interface()->isServiceRegistered(QString::fromLatin1(service)).value();
    connect(&watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        // The flag is set before changed() goes out, so a slot that calls present() reads the new
        // answer.
        present_ = true;
        emit changed();
    });
    connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        present_ = false;
        emit changed();
    });
}

} // namespace orvane

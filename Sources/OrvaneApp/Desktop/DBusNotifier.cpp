/*
 * Sends notifications as asynchronous Notify calls, with one queue per identifier. post() appends
 * to the queue and sendNext() takes the oldest item once no call of that identifier is out. The
 * answer, or a queued turn of the event loop when the bus is not connected, clears inFlight, tells
 * Done and calls sendNext() again. Identifiers do not wait for one another.
 */
#include "OrvaneApp/Desktop/DBusNotifier.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaObject>
#include <QStringList>
#include <QVariantMap>
#include <utility>

namespace orvane {

namespace {

// The server decides how long a notification stays.
constexpr int serverDefaultTimeout = -1;

} // namespace

DBusNotifier::DBusNotifier(QObject* parent)
    : DBusNotifier(QDBusConnection::sessionBus(), QStringLiteral("Kestrin"), parent) {}

DBusNotifier::DBusNotifier(QDBusConnection connection, QString applicationName, QObject* parent)
    : QObject(parent), connection_(std::move(connection)),
      applicationName_(std::move(applicationName)) {}

void DBusNotifier::post(const Notification& notification, Done done) {
    auto& entry = entries_[notification.identifier];
    entry.waiting.push_back({notification, std::move(done)});
    sendNext(notification.identifier);
}

void DBusNotifier::sendNext(const std::string& identifier) {
    auto& entry = entries_[identifier];
    if (entry.inFlight || entry.waiting.empty()) {
        return;
    }
    Waiting next = std::move(entry.waiting.front());
    entry.waiting.pop_front();
    // Set before either branch below, so a post() made before the answer only joins the queue.
    entry.inFlight = true;

    if (!connection_.isConnected()) {
        // No bus, so no answer would ever come: told at the next turn, as an answer would be.
        QMetaObject::invokeMethod(
            this,
            [this, identifier, done = std::move(next.done)] {
                entries_[identifier].inFlight = false;
                if (done) {
                    done(NotificationDelivery::notDelivered);
                }
                sendNext(identifier);
            },
            Qt::QueuedConnection);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, "Notify");
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QString::fromLatin1(desktopEntry)}};
    // 0 asks the server for a new notification. If it answers 7, the next call for this identifier
    // sends 7 and replaces that one.
    call << applicationName_ << static_cast<uint>(entry.serverId.value_or(0))
         << QString::fromLatin1(icon) << QString::fromStdString(next.notification.title)
         << QString::fromStdString(next.notification.body) << QStringList() << hints
         << serverDefaultTimeout;
    // A missing server answers with an error reply, never by blocking.
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, identifier, done = std::move(next.done)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                auto& answered = entries_[identifier];
                answered.inFlight = false;
                const bool delivered = !reply.isError();
                if (delivered) {
                    // An error leaves the earlier number in place, so the next call still names
                    // the last notification the server accepted.
                    answered.serverId = reply.value();
                }
                if (done) {
                    done(delivered ? NotificationDelivery::delivered
                                   : NotificationDelivery::notDelivered);
                }
                // If done posted under this identifier, a call is already out and this returns at
                // once. Otherwise it moves the queue on, after a failure too.
                sendNext(identifier);
            });
}

} // namespace orvane

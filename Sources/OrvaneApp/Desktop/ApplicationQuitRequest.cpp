#include "OrvaneApp/Desktop/ApplicationQuitRequest.hpp"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace orvane {

namespace {

// Whether `id` is a well-known bus name whose object path can be formed: two or more
// elements of letters, digits, "_" and "-", none empty or starting with a digit.
bool isApplicationBusName(const QString& id) {
    if (id.isEmpty() || id.size() > 255) {
        return false;
    }
    const QStringList elements = id.split(QLatin1Char('.'));
    if (elements.size() < 2) {
        return false;
    }
    for (const QString& element : elements) {
        if (element.isEmpty() || element.front().isDigit()) {
            return false;
        }
        for (const QChar c : element) {
            const bool allowed = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                                 (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                                 (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                                 c == QLatin1Char('_') || c == QLatin1Char('-');
            if (!allowed) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

ApplicationQuitRequest::ApplicationQuitRequest(QDBusConnection connection)
    : connection_(std::move(connection)) {}

QString ApplicationQuitRequest::objectPath(const std::string& applicationID) {
    QString path = QStringLiteral("/") + QString::fromStdString(applicationID);
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    path.replace(QLatin1Char('-'), QLatin1Char('_'));
    return path;
}

bool ApplicationQuitRequest::ask(const std::string& applicationID) const {
    if (!connection_.isConnected() || applicationID.empty()) {
        return false;
    }
    const QString name = QString::fromStdString(applicationID);
    // Only an application whose desktop-entry id is a bus name ("org.gnome.Nautilus", not
    // "firefox") can export the interface.
    if (!isApplicationBusName(name)) {
        return false;
    }
    const QString path = objectPath(applicationID);
    auto* bus = connection_.interface();
    if (bus == nullptr || !bus->isServiceRegistered(name).value()) {
        return false;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(name, path, QStringLiteral("org.freedesktop.Application"),
                                       QStringLiteral("ActivateAction"));
    call.setAutoStartService(false);
    // ActivateAction(s action, av parameter, a{sv} platform-data).
    call << QStringLiteral("quit") << QVariantList() << QVariantMap();
    const QDBusMessage reply = connection_.call(call, QDBus::Block, timeoutMilliseconds);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace orvane

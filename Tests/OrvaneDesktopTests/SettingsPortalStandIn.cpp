/*
 * Answers settings reads on a test bus from a map held in memory. Construction connects, exports
 * the object and then takes the service name; destruction undoes this in the opposite order. Both
 * read slots go through one lookup, which sends the error reply itself.
 */
#include "OrvaneDesktopTests/SettingsPortalStandIn.hpp"

#include <QDBusError>

namespace orvane::testing {

namespace {

// Qt keeps connections by name for the whole process, so two of these alive at once would share
// one connection and the second address would be ignored.
constexpr const char* connectionName = "settings-portal-stand-in";
constexpr const char* serviceName = "org.freedesktop.portal.Desktop";
constexpr const char* objectPath = "/org/freedesktop/portal/desktop";

} // namespace

// The value stays a uint inside the variant, so it travels as an unsigned D-Bus integer.
SettingsPortalStandIn::Settings SettingsPortalStandIn::colourScheme(uint value) {
    return {{{QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme")},
             QVariant::fromValue(value)}};
}

SettingsPortalStandIn::SettingsPortalStandIn(const QString& address, Settings settings,
                                             Version version)
    : connection_(QDBusConnection::connectToBus(address, connectionName)),
      settings_(std::move(settings)), version_(version) {
    // The object is exported before the name is taken, so whoever sees the name finds the object
    // behind it. If the export fails the name is not requested.
    registered_ = connection_.registerObject(objectPath, this,
                                             QDBusConnection::ExportAllSlots |
                                                 QDBusConnection::ExportAllSignals) &&
                  connection_.registerService(serviceName);
}

SettingsPortalStandIn::~SettingsPortalStandIn() {
    connection_.unregisterService(serviceName);
    connection_.unregisterObject(objectPath);
    QDBusConnection::disconnectFromBus(connectionName);
}

void SettingsPortalStandIn::change(const QString& group, const QString& key,
                                   const QVariant& value) {
    // Stored before the signal goes out, so a listener that reads back gets the new value.
    settings_[{group, key}] = value;
    emit SettingChanged(group, key, QDBusVariant(value));
}

QVariant SettingsPortalStandIn::lookUp(const QString& group, const QString& key) {
    if (const auto found = settings_.find({group, key}); found != settings_.end()) {
        return found->second;
    }
    // This needs a D-Bus call in progress, so the lookup belongs inside a slot called from the
    // bus. Once the error is sent, the empty value returned below is not sent as a reply.
    sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                   QStringLiteral("Requested setting not found"));
    return {};
}

QDBusVariant SettingsPortalStandIn::ReadOne(const QString& group, const QString& key) {
    if (version_ == Version::beforeReadOne) {
        sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method “ReadOne”"));
        return {};
    }
    return QDBusVariant(lookUp(group, key));
}

QDBusVariant SettingsPortalStandIn::Read(const QString& group, const QString& key) {
    return QDBusVariant(QVariant::fromValue(QDBusVariant(lookUp(group, key))));
}

} // namespace orvane::testing

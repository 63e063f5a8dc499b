#pragma once
// A settings portal of our own on a test bus: it takes the desktop portal's name, answers the
// settings it is given (a namespace and key to a value) and sends SettingChanged when told. As a
// portal from before ReadOne it answers Read alone, with the value inside a second variant as
// those portals did.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>
#include <map>
#include <utility>

namespace orvane::testing {

class SettingsPortalStandIn final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    enum class Version { current, beforeReadOne };

    using Settings = std::map<std::pair<QString, QString>, QVariant>;
    // The appearance's `color-scheme` alone.
    static Settings colourScheme(uint value);

    SettingsPortalStandIn(const QString& address, Settings settings,
                          Version version = Version::current);
    ~SettingsPortalStandIn() override;
    SettingsPortalStandIn(const SettingsPortalStandIn&) = delete;
    SettingsPortalStandIn& operator=(const SettingsPortalStandIn&) = delete;

    bool registered() const { return registered_; }
    // Changes a setting and tells every listener, as the desktop's switch does.
    void change(const QString& group, const QString& key, const QVariant& value);

public slots:
    QDBusVariant ReadOne(const QString& group, const QString& key);
    QDBusVariant Read(const QString& group, const QString& key);

signals:
    void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    // The value, or an error reply naming the unknown setting.
    QVariant lookUp(const QString& group, const QString& key);

    QDBusConnection connection_;
    Settings settings_;
    Version version_;
    bool registered_ = false;
};

} // namespace orvane::testing

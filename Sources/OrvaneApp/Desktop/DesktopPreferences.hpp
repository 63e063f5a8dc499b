#pragma once
// The desktop's own preferences for dark or light and for reduced motion, read where a Linux
// desktop keeps them and followed while the application runs. First the settings portal of
// the session bus ("org.freedesktop.portal.Settings": the appearance's `color-scheme`, GNOME's
// `enable-animations`, KDE's `AnimationDurationFactor`), whose SettingChanged signal carries
// every later switch; where the portal is missing or does not say, GNOME's own keys read once
// through gsettings (`color-scheme`, a GTK theme named "…-dark", `enable-animations`) and KDE's
// kdeglobals file. Qt 6.4 reads none of these: on GNOME it hands every application a light
// palette and no animation setting.

#include "OrvaneApp/Desktop/ColourScheme.hpp"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <functional>
#include <optional>

class QDBusPendingCallWatcher;

namespace orvane {

class DesktopPreferences : public QObject {
    Q_OBJECT

public:
    static constexpr const char* portalService = "org.freedesktop.portal.Desktop";
    static constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* portalInterface = "org.freedesktop.portal.Settings";

    // Where the desktop's own settings are read when the portal does not say: the gsettings
    // program (none when empty) and the environment it runs in, which also names the
    // configuration folder that holds kdeglobals.
    struct Fallbacks {
        QString gsettings;
        QProcessEnvironment environment;
    };
    // "gsettings" from PATH, in this process's environment.
    static Fallbacks standardFallbacks();

    // On the session bus, with the standard fallbacks.
    explicit DesktopPreferences(QObject* parent = nullptr);
    DesktopPreferences(QDBusConnection bus, Fallbacks fallbacks, QObject* parent = nullptr);
    ~DesktopPreferences() override;
    DesktopPreferences(const DesktopPreferences&) = delete;
    DesktopPreferences& operator=(const DesktopPreferences&) = delete;

    // What the desktop prefers, as far as it has answered.
    ColourScheme colourScheme() const;
    bool reducesMotion() const;
    // Whether every first read has answered; the preferences stay followed after.
    bool settled() const { return settled_; }

signals:
    // A preference may have changed (a first answer, or a switch on the desktop).
    void changed();

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    using Answer = std::function<void(const QVariant&)>;
    // Asks the portal for one setting with `method` ("ReadOne", or "Read" of portals before
    // it); `answer` hears the value, or nothing when the portal has none.
    void askPortal(const QString& group, const QString& key, const QString& method, Answer answer);
    void portalDone();
    void readFallbacks();
    void readKdeGlobals();
    void gsettingsDone();
    void settle();
    // Takes a setting from the portal, first answer or switch.
    bool take(const QString& group, const QString& key, const QVariant& value);

    QDBusConnection bus_;
    Fallbacks fallbacks_;
    QPointer<QProcess> reader_;
    int portalPending_ = 0;
    bool settled_ = false;
    ColourScheme portalScheme_ = ColourScheme::noPreference;
    ColourScheme gnomeScheme_ = ColourScheme::noPreference;
    ColourScheme gtkThemeScheme_ = ColourScheme::noPreference;
    std::optional<bool> portalAnimations_;
    std::optional<bool> gnomeAnimations_;
    std::optional<double> portalAnimationFactor_;
    std::optional<double> kdeAnimationFactor_;
};

} // namespace orvane

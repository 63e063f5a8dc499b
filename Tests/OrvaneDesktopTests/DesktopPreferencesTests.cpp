#include "OrvaneApp/Desktop/DesktopPreferences.hpp"
#include "OrvaneDesktopTests/SettingsPortalStandIn.hpp"
#include "Support/TemporaryFolder.hpp"
#include "Support/TestBus.hpp"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace orvane {
namespace {

using testing::SettingsPortalStandIn;

class DesktopPreferencesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.listening()) << "dbus-daemon did not start"; }
    void TearDown() override { QDBusConnection::disconnectFromBus("preferences-client"); }

    QDBusConnection client() {
        return QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "preferences-client");
    }

    // The real gsettings over a keyfile of the test's own holding `lines` for GNOME's
    // interface schema; none when `lines` is empty.
    DesktopPreferences::Fallbacks gsettings(const QString& lines) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        QDir().mkpath(home.filePath(QStringLiteral("glib-2.0/settings")));
        // This is where GLib's keyfile backend looks under XDG_CONFIG_HOME. Opening it for writing
        // empties it, so the keys of an earlier call in the same test are gone.
        QFile keyfile(home.filePath(QStringLiteral("glib-2.0/settings/keyfile")));
        EXPECT_TRUE(keyfile.open(QIODevice::WriteOnly));
        // The backend names a group by the schema's path, with slashes in place of dots. The text
        // is on disk when the file object closes on return, before any DesktopPreferences is built
        // from the result.
        keyfile.write(("[org/gnome/desktop/interface]\n" + lines).toUtf8());
        return {QStringLiteral("gsettings"), environment};
    }

    // The sources are read asynchronously, so values looked at before this returns true may not be
    // the final ones. It gives up after 20 seconds.
    static bool settle(const DesktopPreferences& preferences) {
        return QTest::qWaitFor([&] { return preferences.settled(); }, 20'000);
    }

    testing::TemporaryFolder busFolder;
    testing::TestBus bus{busFolder.path()};
    // One folder for the whole test: the keyfile and kdeglobals both go here, and it outlives
    // every DesktopPreferences built in the test body.
    QTemporaryDir home;
};

TEST_F(DesktopPreferencesTest, ThePortalsPreferenceIsReadAndFollowed) {
    SettingsPortalStandIn portal(QString::fromStdString(bus.address()), SettingsPortalStandIn::colourScheme(1));
    ASSERT_TRUE(portal.registered());
    // GNOME's own key says otherwise; the portal wins.
    DesktopPreferences preferences(client(), gsettings("color-scheme='prefer-light'\n"));
    ASSERT_TRUE(settle(preferences));
    EXPECT_EQ(preferences.colourScheme(), ColourScheme::preferDark);

    // Watching starts only after settling, so the signals counted are those of the changes made
    // below.
    QSignalSpy changed(&preferences, &DesktopPreferences::changed);
    // Another namespace's switch is not this one.
    portal.change(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"),
                  QVariant::fromValue(2u));
    portal.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                  QVariant::fromValue(2u));
    // The change travels over the bus, so the event loop has to run before it can be seen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changed.isEmpty(); }, 20'000));
    EXPECT_EQ(preferences.colourScheme(), ColourScheme::preferLight);
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(DesktopPreferencesTest, APortalFromBeforeReadOneAnswersThroughRead) {
    SettingsPortalStandIn portal(QString::fromStdString(bus.address()), SettingsPortalStandIn::colourScheme(1),
                                 SettingsPortalStandIn::Version::beforeReadOne);
    ASSERT_TRUE(portal.registered());
    // No gsettings program is given, so the dark preference can only have come from the portal.
    DesktopPreferences preferences(client(), {});
    ASSERT_TRUE(settle(preferences));
    EXPECT_EQ(preferences.colourScheme(), ColourScheme::preferDark);
}

TEST_F(DesktopPreferencesTest, WithoutAPreferenceInThePortalGnomesOwnKeysAreRead) {
    struct Case {
        bool portal;
        QString keyfile;
        ColourScheme expected;
    };
    // The second case has a portal that answers 0, no preference, and so must not hide GNOME's
    // key. In the fourth both keys are set and disagree: color-scheme wins over the theme's name.
    const Case cases[] = {
        {false, "color-scheme='prefer-dark'\n", ColourScheme::preferDark},
        {true, "color-scheme='prefer-dark'\n", ColourScheme::preferDark},
        {false, "gtk-theme='Adwaita-dark'\n", ColourScheme::preferDark},
        {false, "color-scheme='prefer-light'\ngtk-theme='Adwaita-dark'\n",
         ColourScheme::preferLight},
        {false, "gtk-theme='Adwaita'\n", ColourScheme::noPreference},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyfile.toStdString() + (c.portal ? " with a portal" : ""));
        // Present only in the cases that ask for it, and off the bus again at the end of each
        // round, so the next case starts without a portal.
        std::optional<SettingsPortalStandIn> portal;
        if (c.portal) {
            portal.emplace(QString::fromStdString(bus.address()), SettingsPortalStandIn::colourScheme(0));
            ASSERT_TRUE(portal->registered());
        }
        DesktopPreferences preferences(client(), gsettings(c.keyfile));
        ASSERT_TRUE(settle(preferences));
        EXPECT_EQ(preferences.colourScheme(), c.expected);
    }
}

TEST_F(DesktopPreferencesTest, ReducedMotionComesFromThePortalAndFollowsIt) {
    const QString gnome = QStringLiteral("org.gnome.desktop.interface");
    const QString animations = QStringLiteral("enable-animations");
    auto settings = SettingsPortalStandIn::colourScheme(2);
    // The portal says no animations while the keyfile says the opposite, so reduced motion here
    // shows that the portal was preferred.
    settings[{gnome, animations}] = false;
    SettingsPortalStandIn portal(QString::fromStdString(bus.address()), settings);
    ASSERT_TRUE(portal.registered());
    DesktopPreferences preferences(client(), gsettings("enable-animations=true\n"));
    ASSERT_TRUE(settle(preferences));
    EXPECT_TRUE(preferences.reducesMotion());

    QSignalSpy changed(&preferences, &DesktopPreferences::changed);
    portal.change(gnome, animations, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changed.isEmpty(); }, 20'000));
    EXPECT_FALSE(preferences.reducesMotion());
    // KDE's portal says it with its duration factor.
    portal.change(QStringLiteral("org.kde.kdeglobals.KDE"),
                  QStringLiteral("AnimationDurationFactor"), 0.0);
    // The spy still holds the signal from the first change, so the second one brings the count to
    // 2.
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.size() == 2; }, 20'000));
    // A duration factor of 0 means no animation, and it counts although the portal's last word on
    // GNOME's key was true.
    EXPECT_TRUE(preferences.reducesMotion());
}

TEST_F(DesktopPreferencesTest, WithoutThePortalGnomesKeyAndKdeGlobalsSayIt) {
    {
        // The braces end this object before the keyfile is rewritten for the next one.
        DesktopPreferences preferences(client(), gsettings("enable-animations=false\n"));
        ASSERT_TRUE(settle(preferences));
        EXPECT_TRUE(preferences.reducesMotion());
    }
    {
        DesktopPreferences preferences(client(), gsettings("enable-animations=true\n"));
        ASSERT_TRUE(settle(preferences));
        EXPECT_FALSE(preferences.reducesMotion());
    }
    // The file lies in the folder that the environment returned by gsettings() names as
    // XDG_CONFIG_HOME.
    QFile kdeglobals(home.filePath(QStringLiteral("kdeglobals")));
    ASSERT_TRUE(kdeglobals.open(QIODevice::WriteOnly));
    kdeglobals.write("[KDE]\nAnimationDurationFactor=0\n");
    // Closing puts the buffered text on disk before the preferences are built and read it.
    kdeglobals.close();
    // An empty list of lines clears the enable-animations=true left by the block above, so only
    // kdeglobals asks for reduced motion.
    DesktopPreferences preferences(client(), gsettings({}));
    ASSERT_TRUE(settle(preferences));
    EXPECT_TRUE(preferences.reducesMotion());
}

TEST_F(DesktopPreferencesTest, NoPortalAndNoGSettingsIsNoPreference) {
    // Once with no program to run and once with one that cannot be started: either way the reading
    // has to settle instead of waiting for output.
    for (const QString& program : {QString(), QStringLiteral("/nonexistent/gsettings")}) {
        SCOPED_TRACE(program.toStdString());
        DesktopPreferences preferences(client(), {program, QProcessEnvironment()});
        ASSERT_TRUE(settle(preferences));
        EXPECT_EQ(preferences.colourScheme(), ColourScheme::noPreference);
    }
}

} // namespace
} // namespace orvane

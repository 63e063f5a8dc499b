#include "Support/FakeStatusNotifierWatcher.hpp"
#include "Support/TemporaryFolder.hpp"
#include "Support/TestBusConfiguration.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

namespace orvane {
namespace {

constexpr int patienceMilliseconds = 60'000;

template <typename Done> bool spinUntil(Done done) {
    return QTest::qWaitFor(done, patienceMilliseconds);
}

// Reads the first line a helper prints on standard output (its address or display).
QString firstLine(QProcess& process) {
    while (!process.canReadLine() && process.waitForReadyRead(patienceMilliseconds)) {
    }
    return QString::fromUtf8(process.readLine()).trimmed();
}

TEST(TrayHost, TheItemRegistersAndItsActivationOpensThePanel) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString dbusDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString xwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
    if (xvfb.isEmpty() || dbusDaemon.isEmpty() || xwininfo.isEmpty()) {
        GTEST_SKIP() << "needs Xvfb, dbus-daemon and xwininfo (xvfb, dbus-daemon, x11-utils)";
    }
    testing::TemporaryFolder folder;
    for (const char* name : {"home", "data", "run"}) {
        std::filesystem::create_directories(folder.path() / name);
    }
    std::filesystem::permissions(folder.path() / "run", std::filesystem::perms::owner_all);

    QProcess bus;
    const auto configuration =
        testing::writeTestBusConfiguration(folder.path(), "unix:tmpdir=" + folder.string());
    bus.start(dbusDaemon, {"--config-file=" + QString::fromStdString(configuration.string()),
                           "--nofork", "--print-address=1"});
    ASSERT_TRUE(bus.waitForStarted(patienceMilliseconds));
    const QString address = firstLine(bus);
    ASSERT_FALSE(address.isEmpty());
    QProcess display;
    display.start(xvfb, {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    ASSERT_TRUE(display.waitForStarted(patienceMilliseconds));
    const QString displayNumber = firstLine(display);
    ASSERT_FALSE(displayNumber.isEmpty());

    QDBusConnection connection = QDBusConnection::connectToBus(address, "tray-host");
    ASSERT_TRUE(connection.isConnected());
    testing::FakeStatusNotifierWatcher watcher;
    ASSERT_TRUE(connection.registerObject("/StatusNotifierWatcher", &watcher,
                                          QDBusConnection::ExportAllContents));
    ASSERT_TRUE(connection.registerService("org.kde.StatusNotifierWatcher"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const auto place = [&](const char* name) {
        return QString::fromStdString((folder.path() / name).string());
    };
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DISPLAY", ":" + displayNumber);
    environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
    environment.insert("HOME", place("home"));
    environment.insert("XDG_DATA_HOME", place("data"));
    environment.insert("XDG_RUNTIME_DIR", place("run"));
    environment.insert("KESTRIN_SKIP_ONBOARDING", "1");
    environment.remove("WAYLAND_DISPLAY");
    QProcess app;
    app.setProcessEnvironment(environment);
    app.setReadChannel(QProcess::StandardError);
    app.start(QStringLiteral(KESTRIN_APP_EXECUTABLE), {});
    ASSERT_TRUE(app.waitForStarted(patienceMilliseconds));

    ASSERT_TRUE(spinUntil([&] { return !watcher.items_.isEmpty(); }))
        << app.readAllStandardError().toStdString();
    const QString item = watcher.items_.front();
    const QString itemService = item.section('/', 0, 0);
    EXPECT_FALSE(app.readAllStandardError().contains("no system tray"));

    const auto panelShown = [&] {
        QProcess windows;
        windows.start(xwininfo, {"-root", "-tree", "-display", ":" + displayNumber});
        windows.waitForFinished(patienceMilliseconds);
        return windows.readAllStandardOutput().contains("300x");
    };
    EXPECT_FALSE(panelShown());
    QDBusMessage activate = QDBusMessage::createMethodCall(
        itemService, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate");
    activate << 40 << 30;
    // The item answers from the application's event loop, which may still be busy starting up
    // (a window's first paint under the sanitizers on a loaded machine takes long): the call
    // waits with the test's own patience, not the bus's 25 s, and keeps this side's loop
    // running meanwhile, since the watcher played here must stay able to answer the item.
    QDBusPendingCall pending = connection.asyncCall(activate, patienceMilliseconds);
    ASSERT_TRUE(spinUntil([&] { return pending.isFinished(); }));
    const QDBusMessage reply = pending.reply();
    EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    EXPECT_TRUE(spinUntil(panelShown));

    app.terminate();
    EXPECT_TRUE(app.waitForFinished(patienceMilliseconds));
    EXPECT_EQ(app.exitCode(), 0);
    connection.unregisterService("org.kde.StatusNotifierWatcher");
    QDBusConnection::disconnectFromBus("tray-host");
    display.terminate();
    bus.terminate();
    display.waitForFinished(patienceMilliseconds);
    bus.waitForFinished(patienceMilliseconds);
}

} // namespace
} // namespace orvane

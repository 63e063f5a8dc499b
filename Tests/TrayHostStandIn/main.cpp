// tray-host-stand-in: plays the desktop's StatusNotifierItem host on the session bus until it
// is ended, for the scripts that use the application on a private bus. Ending it is the host
// going away: the bus drops its name with its connection. Prints "ready" once it holds the
// name, then a line per item that registers.

#include "Support/FakeStatusNotifierWatcher.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    orvane::testing::FakeStatusNotifierWatcher watcher;
    if (!bus.isConnected() ||
        !bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllContents) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fputs("tray-host-stand-in: cannot take the tray host's name on the session bus\n",
                   stderr);
        return 1;
    }
    QObject::connect(&watcher,
                     &orvane::testing::FakeStatusNotifierWatcher::StatusNotifierItemRegistered,
                     &application, [](const QString& item) {
                         std::printf("registered %s\n", qPrintable(item));
                         std::fflush(stdout);
                     });
    std::puts("ready");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// kestrin-app: the desktop application. Wiring only: the model over the real services, the
// main window, the tray item, one instance per user, and the way out through SIGTERM.
//
// Usage: kestrin-app [PATH…]             opens the archives among the paths
//        kestrin-app --archive PATH…     archives the paths (archives among them are opened)
// A start while another instance runs hands its request to that instance and ends.

#include "OrvaneApp/Desktop/DBusNotifier.hpp"
#include "OrvaneApp/Desktop/SingleInstance.hpp"
#include "OrvaneApp/Desktop/TerminationSignal.hpp"
#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneApp/Model/AppModelServicesFactory.hpp"
#include "OrvaneApp/Views/Shell/LaunchRequestRules.hpp"
#include "OrvaneApp/Views/Shell/MainWindow.hpp"
#include "OrvaneApp/Views/Shell/MenuBarExtra.hpp"

#include <QApplication>
#include <QDir>
#include <QSystemTrayIcon>
#include <cstdio>
#include <exception>
#include <memory>
#include <utility>

using namespace orvane;

namespace {

// Opening and making archives belongs to the archive windows, which this build does not have
// yet: the request is named, and nothing claims it was done.
void reportUnhandled(const LaunchRequest& request) {
    const LaunchHandOff handOff = launchHandOff(request);
    for (const auto& path : handOff.archivesToOpen) {
        std::fprintf(stderr,
                     "kestrin-app: cannot open the archive %s yet: this build has no "
                     "archive windows.\n",
                     path.c_str());
    }
    if (!handOff.pathsToArchive.empty()) {
        std::fprintf(stderr,
                     "kestrin-app: cannot archive %zu item(s) yet: this build has no archive "
                     "windows.\n",
                     handOff.pathsToArchive.size());
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrin"));
    QGuiApplication::setDesktopFileName(QStringLiteral("kestrin-app"));

    LaunchRequest request;
    try {
        request = parseLaunchRequest(QCoreApplication::arguments().mid(1), QDir::currentPath());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kestrin-app: %s\n", error.what());
        return 2;
    }

    const QString socketPath = SingleInstance::defaultSocketPath();
    SingleInstance instance(socketPath);
    if (!instance.listen()) {
        if (SingleInstance::send(socketPath, encodeLaunchRequest(request))) {
            return 0;
        }
        std::fprintf(stderr,
                     "kestrin-app: cannot listen at %s, and no running Kestrin answers there.\n",
                     qPrintable(socketPath));
        return 1;
    }

    SystemAppClock clock;
    AppModelServices services = makeAppModelServices(AppModelServicesSetup::standard());
    services.notifier = std::make_shared<DBusNotifier>();
    AppModel model(std::move(services), clock);
    model.applyLaunchArguments();
    model.start();

    MainWindow window(model);
    MenuBarExtra extra(model, [] { return QSystemTrayIcon::isSystemTrayAvailable(); });
    if (model.settings().menuBarEnabled && extra.trayIcon() == nullptr) {
        std::fputs("kestrin-app: this desktop has no system tray, so Kestrin shows no tray "
                   "item; closing the window quits.\n",
                   stderr);
    }

    bool quitting = false;
    const auto quit = [&] {
        if (quitting) {
            return;
        }
        quitting = true;
        model.shutdown();
        std::fflush(stdout);
        QCoreApplication::exit(0);
    };
    TerminationSignal termination;
    QObject::connect(&termination, &TerminationSignal::terminationRequested, &application,
                     [&](int) { quit(); });
    QObject::connect(&window, &MainWindow::quitRequested, &application, quit);
    QObject::connect(&model, &AppModel::quitRequested, &application, quit);
    QObject::connect(&extra, &MenuBarExtra::quitRequested, &application, quit);
    QObject::connect(&extra, &MenuBarExtra::openMainWindowRequested, &window, &MainWindow::present);

    // Either the window or the panel on screen keeps the engine at its foreground pace.
    bool windowShown = false;
    bool panelShown = false;
    const auto tellVisibility = [&] { model.windowVisible(windowShown || panelShown); };
    QObject::connect(&extra, &MenuBarExtra::panelVisibilityChanged, &application,
                     [&](bool visible) {
                         panelShown = visible;
                         tellVisibility();
                     });
    // With a tray item the application stays when the window closes; without one, closing
    // the window is the way out.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&window, &MainWindow::visibilityChanged, &application, [&](bool visible) {
        windowShown = visible;
        tellVisibility();
        if (!visible && extra.trayIcon() == nullptr && !window.isMinimized()) {
            quit();
        }
    });

    const auto handle = [&](const LaunchRequest& incoming) {
        if (incoming.kind == LaunchRequest::Kind::show) {
            window.present();
            return;
        }
        reportUnhandled(incoming);
    };
    QObject::connect(
        &instance, &SingleInstance::requestReceived, &application,
        [&](const QList<QByteArray>& encoded) { handle(decodeLaunchRequest(encoded)); });

    window.show();
    if (request.kind != LaunchRequest::Kind::show) {
        handle(request);
    }
    // Said once the application can take requests, for whoever started it.
    std::fputs("kestrin-app: ready\n", stderr);
    const int status = QApplication::exec();
    // The window and the tray item are torn down after this; nothing may call back into the
    // wiring above while they go.
    window.disconnect();
    extra.disconnect();
    instance.disconnect();
    return status;
}

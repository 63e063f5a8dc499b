// kestrin-app: the desktop application. Wiring only: the model over the real services, the
// main window, the archive windows, the tray item, one instance per user, and the way out
// through SIGTERM.
//
// Usage: kestrin-app [PATH…]             opens the archives among the paths
//        kestrin-app --archive PATH…     archives the paths (archives among them are opened)
// A start while another instance runs hands its request to that instance and ends.

#include "OrvaneApp/Design/ApplicationIcon.hpp"
#include "OrvaneApp/Design/IconTheme.hpp"
#include "OrvaneApp/Desktop/DBusNotifier.hpp"
#include "OrvaneApp/Desktop/SingleInstance.hpp"
#include "OrvaneApp/Desktop/TerminationSignal.hpp"
#include "OrvaneApp/Desktop/TrayHostPresence.hpp"
#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneApp/Model/AppModelServicesFactory.hpp"
#include "OrvaneApp/Model/SystemHelper/HelperPrograms.hpp"
#include "OrvaneApp/Views/Archive/ArchiveWindows.hpp"
#include "OrvaneApp/Views/Revealer.hpp"
#include "OrvaneApp/Views/Shell/LaunchRequestRules.hpp"
#include "OrvaneApp/Views/Shell/MainWindow.hpp"
#include "OrvaneApp/Views/Shell/TrayItem.hpp"
#include "OrvaneCore/Application/InstanceSocket.hpp"
#include "Platform/HeapRelease.hpp"

#include <QApplication>
#include <QSystemTrayIcon>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace orvane;

int main(int argc, char** argv) {
    // Before any thread starts: the screens' background work allocates again on every visit,
    // on whichever worker is free, and what it frees must serve the next visit or go back to
    // the system. Two pools: the window's thread and the workers, which seldom meet.
    orvane::platform::mapLargeBlocksAlone();
    orvane::platform::limitHeapPools(2);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrin"));
    QGuiApplication::setDesktopFileName(QStringLiteral("kestrin-app"));
    orvane::design::useInstalledIconTheme();
    QApplication::setWindowIcon(orvane::design::applicationIcon());
    QApplication::setApplicationVersion(QStringLiteral(KESTRIN_VERSION));

    LaunchRequest request;
    try {
        // The bytes of argv as Qt left them (without its own options): a decoded argument
        // would turn a name in no character set into another item's name.
        request = parseLaunchRequest(std::vector<std::string>(argv + 1, argv + argc),
                                     std::filesystem::current_path().string());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kestrin-app: %s\n", error.what());
        return 2;
    }

    const QString socketPath = SingleInstance::defaultSocketPath();
    SingleInstance instance(socketPath);
    bool listening = false;
    bool withoutSocket = false;
    try {
        listening = instance.listen();
    } catch (const InstanceSocketError& error) {
        // Another user can take the folder's place but must never keep Kestrin from starting.
        std::fprintf(stderr, "kestrin-app: %s Later starts open a window of their own.\n",
                     error.what());
        withoutSocket = true;
    }
    if (!listening && !withoutSocket) {
        if (SingleInstance::send(instance.socketPath(), encodeLaunchRequest(request))) {
            return 0;
        }
        std::fprintf(stderr,
                     "kestrin-app: cannot listen at %s, and no running Kestrin answers there.\n",
                     qPrintable(socketPath));
        return 1;
    }

    // Said for whoever started a build whose helpers did not land beside the program.
    const auto programFolder = QCoreApplication::applicationDirPath().toStdString();
    for (const std::string_view helper : missingHelperPrograms(programFolder)) {
        std::fprintf(stderr, "kestrin-app: the helper %.*s is missing from %s.\n",
                     static_cast<int>(helper.size()), helper.data(), programFolder.c_str());
    }

    SystemAppClock clock;
    AppModelServices services = makeAppModelServices(AppModelServicesSetup::standard());
    services.notifier = std::make_shared<DBusNotifier>();
    AppModel model(std::move(services), clock);
    model.applyLaunchArguments();
    model.start();

    MainWindow window(model);
    // Qt asks the desktop for a tray once; the host's presence follows it coming and going.
    TrayHostPresence trayHost;
    const auto trayAvailable = [&trayHost] {
        return trayHost.present() && QSystemTrayIcon::isSystemTrayAvailable();
    };
    TrayItem extra(model, trayAvailable);
    const auto noteTray = [&] {
        const bool missing = model.settings().menuBarEnabled && !trayAvailable();
        if (missing && !model.trayMissing()) {
            std::fputs("kestrin-app: this desktop has no system tray, so Kestrin shows no tray "
                       "item; closing the window quits.\n",
                       stderr);
        }
        model.setTrayMissing(missing);
    };
    noteTray();
    QObject::connect(&model, &AppModel::settingsDidChange, &application, noteTray);
    QObject::connect(&trayHost, &TrayHostPresence::changed, &application, [&] {
        extra.trayAvailabilityChanged();
        noteTray();
    });
    // Without the tray the window is the only way back in, so it comes back.
    QObject::connect(&extra, &TrayItem::trayLost, &window, &MainWindow::present);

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
    QObject::connect(&extra, &TrayItem::quitRequested, &application, quit);
    QObject::connect(&extra, &TrayItem::openMainWindowRequested, &window, &MainWindow::present);

    // Either the window or the panel on screen keeps the engine at its foreground pace.
    bool windowShown = false;
    bool panelShown = false;
    const auto tellVisibility = [&] { model.windowVisible(windowShown || panelShown); };
    QObject::connect(&extra, &TrayItem::panelVisibilityChanged, &application, [&](bool visible) {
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

    ArchiveWindows archives(model, revealer(model, ActionArea::general));
    const auto handle = [&](const LaunchRequest& incoming) {
        if (incoming.kind == LaunchRequest::Kind::show) {
            window.present();
            return;
        }
        const LaunchHandOff handOff = launchHandOff(incoming);
        // Each hand-off is said on standard error too, for whoever sent it.
        for (const auto& path : handOff.archivesToOpen) {
            std::error_code unreadable;
            if (!std::filesystem::exists(path, unreadable)) {
                const std::string missing = archiveMissingText(path);
                model.tell(orvane::ActionArea::general, missing);
                std::fprintf(stderr, "kestrin-app: %s\n", missing.c_str());
                continue;
            }
            archives.open(path);
            std::fprintf(stderr, "kestrin-app: %s\n", archiveOpenedLine(path).c_str());
        }
        if (handOff.archivesLeftUnopened > 0) {
            const std::string left = archivesLeftUnopenedText(handOff.archivesToOpen.size(),
                                                              handOff.archivesLeftUnopened);
            model.tell(orvane::ActionArea::general, left);
            std::fprintf(stderr, "kestrin-app: %s\n", left.c_str());
        }
        if (!handOff.pathsToArchive.empty()) {
            if (archives.archive(handOff.pathsToArchive)) {
                std::fprintf(stderr, "kestrin-app: archiving %zu item(s)\n",
                             handOff.pathsToArchive.size());
            } else {
                std::fprintf(stderr, "kestrin-app: nothing archived: %s\n",
                             model.storage().archive.message.value_or("").c_str());
            }
        }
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

#pragma once
// kestrin-app's start-up: the launch request of the command line, one instance per user,
// then the model over the real services, the main window, the archive windows, the tray
// item and the way out through SIGTERM, wired together for one run of the event loop.

#include "OrvaneApp/Desktop/DesktopPreferences.hpp"
#include "OrvaneApp/Desktop/SingleInstance.hpp"
#include "OrvaneApp/Desktop/TerminationSignal.hpp"
#include "OrvaneApp/Desktop/TrayHostPresence.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Archive/ArchiveWindows.hpp"
#include "OrvaneApp/Views/Shell/LaunchRequestRules.hpp"
#include "OrvaneApp/Views/Shell/MainWindow.hpp"
#include "OrvaneApp/Views/Shell/TrayItem.hpp"

#include <QApplication>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

class KestrinApplication {
public:
    // Runs the application for the command line's `arguments` (without the program's name)
    // and gives the process's exit status: 2 for an unusable command line, 0 when a running
    // instance took the request, 1 when none answers and none can start here, otherwise the
    // event loop's status once the application quits.
    static int run(QApplication& application, const std::vector<std::string>& arguments);

    KestrinApplication(const KestrinApplication&) = delete;
    KestrinApplication& operator=(const KestrinApplication&) = delete;
    ~KestrinApplication();

private:
    KestrinApplication(QApplication& application, SingleInstance& instance);

    // The model with the command line's settings applied and its engine running, before the
    // window that shows it.
    AppModel& startedModel();
    bool trayAvailable();
    // Tells the model, and once standard error, that the desktop has no tray.
    void noteTray();
    void quit();
    void tellVisibility();
    // Opens, archives or shows what a start asked for; each hand-off is said on standard
    // error too, for whoever sent it.
    void handle(const LaunchRequest& request);
    void connectTray();
    void connectQuit();
    void connectVisibility();
    // Paints the application as the appearance setting and the desktop's preference say.
    void applyAppearance();
    // Animates as the desktop does, and rests every progress view under reduced motion.
    void applyMotion();
    void connectAppearance();
    int exec(const LaunchRequest& request);

    QApplication& application_;
    SingleInstance& instance_;
    // Whether the palette the platform gave, before Kestrin set its own, was dark.
    bool platformPaletteDark_;
    DesktopPreferences desktop_;
    std::optional<bool> motionApplied_;
    SystemAppClock clock_;
    AppModel model_;
    MainWindow window_;
    // Qt asks the desktop for a tray once; the host's presence follows it coming and going.
    TrayHostPresence trayHost_;
    TrayItem extra_;
    TerminationSignal termination_;
    ArchiveWindows archives_;
    bool quitting_ = false;
    // Either the window or the panel on screen keeps the engine at its foreground pace.
    bool windowShown_ = false;
    bool panelShown_ = false;
};

} // namespace orvane

/*
 * Takes one start of the program from its command line to its exit status. The arguments become a
 * launch request, which goes either to an instance already listening on the socket or to this
 * process, which then builds the model, windows and tray item and runs the event loop. Requests
 * sent by later starts are decoded and pass through the same handler as the first one. Signals
 * from the window, tray item, model and termination handler meet in one guarded quit. The model is
 * started while the members are being constructed; the signals are wired afterwards, in the
 * constructor's body.
 */
#include "OrvaneApp/Application/KestrinApplication.hpp"

#include "OrvaneApp/Design/ApplicationAppearance.hpp"
#include "OrvaneApp/Design/ApplicationIcon.hpp"
#include "OrvaneApp/Design/IconTheme.hpp"
#include "OrvaneApp/Design/Motion.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Desktop/AppearanceSetting.hpp"
#include "OrvaneApp/Desktop/ApplicationQuitRequest.hpp"
#include "OrvaneApp/Desktop/ApplicationSettingsPlace.hpp"
#include "OrvaneApp/Desktop/DBusNotifier.hpp"
#include "OrvaneApp/Model/Jobs/JobsModel.hpp"
#include "OrvaneApp/Model/Shell/AppModelServicesFactory.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Model/SystemHelper/HelperPrograms.hpp"
#include "OrvaneApp/Views/Revealer.hpp"
#include "OrvaneCore/Application/InstanceSocket.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <QSettings>
#include <QSystemTrayIcon>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace orvane {
namespace {

// The names, icon and version the desktop and About show.
void describeApplication() {
    useApplicationSettingsPlace();
    QGuiApplication::setDesktopFileName(QStringLiteral("kestrin-app"));
    design::useInstalledIconTheme();
    QApplication::setWindowIcon(design::applicationIcon());
    QApplication::setApplicationVersion(QStringLiteral(KESTRIN_VERSION));
}

// The bytes of argv as Qt left them (without its own options): a decoded argument would
// turn a name in no character set into another item's name.
std::optional<LaunchRequest> parsedRequest(const std::vector<std::string>& arguments) {
    // Reading the current folder can throw as well as the parsing, so a working folder that was
    // removed ends like an unusable argument: a line on standard error, then status 2 from `run`.
    try {
        return parseLaunchRequest(arguments, std::filesystem::current_path().string());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kestrin-app: %s\n", error.what());
        return std::nullopt;
    }
}

// The exit status when another instance takes the request or none can run here; absent
// when this process is the instance.
std::optional<int> handedOver(SingleInstance& instance, const QString& socketPath,
                              const LaunchRequest& request) {
    // Listening here gives no status and the start goes on. An InstanceSocketError gives none
    // either, so this process runs without receiving later requests. When `listen` returns false,
    // the status is 0 if the request could be sent and 1 if not.
    bool listening = false;
    try {
        listening = instance.listen();
    } catch (const InstanceSocketError& error) {
        // Another user can take the folder's place but must never keep Kestrin from starting.
        std::fprintf(stderr, "kestrin-app: %s Later starts open a window of their own.\n",
                     error.what());
        return std::nullopt;
    }
    if (listening) {
        return std::nullopt;
    }
    if (SingleInstance::send(instance.socketPath(), encodeLaunchRequest(request))) {
        return 0;
    }
    std::fprintf(stderr,
                 "kestrin-app: cannot listen at %s, and no running Kestrin answers there.\n",
                 qPrintable(socketPath));
    return 1;
}

// Said for whoever started a build whose helpers did not land beside the program.
void reportMissingHelpers() {
    const auto programFolder = QCoreApplication::applicationDirPath().toStdString();
    for (const std::string_view helper : missingHelperPrograms(programFolder)) {
        // The length is passed explicitly because a string_view need not end in a null character.
        std::fprintf(stderr, "kestrin-app: the helper %.*s is missing from %s.\n",
                     static_cast<int>(helper.size()), helper.data(), programFolder.c_str());
    }
}

// Starts from the standard services and replaces two of their fields. The quit request object
// lives inside the lambda, so it lasts as long as the function that holds it.
AppModelServices desktopServices() {
    AppModelServices services = makeAppModelServices(AppModelServicesSetup::standard());
    services.notifier = std::make_shared<DBusNotifier>();
    services.askApplicationToQuit = [request = ApplicationQuitRequest()](const std::string& id) {
        return request.ask(id);
    };
    return services;
}

} // namespace

int KestrinApplication::run(QApplication& application, const std::vector<std::string>& arguments) {
    // The settings place and the icon theme apply to the whole process, so they are chosen before
    // the model and the windows are built.
    describeApplication();
    const std::optional<LaunchRequest> request = parsedRequest(arguments);
    if (!request) {
        return 2;
    }
    const QString socketPath = SingleInstance::defaultSocketPath();
    // Declared before `kestrin`, which keeps only a reference to it, so that it is destroyed after
    // it.
    SingleInstance instance(socketPath);
    if (const auto status = handedOver(instance, socketPath, *request)) {
        return *status;
    }
    reportMissingHelpers();
    KestrinApplication kestrin(application, instance);
    return kestrin.exec(*request);
}

// Members are built in the order the class declares them. The platform's palette is therefore read
// before connectAppearance can replace it, the clock exists before the model that receives it, and
// the tray host before the tray item whose callback asks it.
KestrinApplication::KestrinApplication(QApplication& application, SingleInstance& instance)
    : application_(application), instance_(instance),
      platformPaletteDark_(design::appearanceOf(QGuiApplication::palette()) ==
                           design::Appearance::dark),
      model_(desktopServices(), clock_), window_(startedModel()),
      extra_(model_, [this] { return trayAvailable(); }), archives_(model_, fileManagerReveal()) {
    connectAppearance();
    noteTray();
    connectTray();
    connectQuit();
    connectVisibility();
    QObject::connect(
        &instance_, &SingleInstance::requestReceived, &application_,
        [this](const QList<QByteArray>& encoded) { handle(decodeLaunchRequest(encoded)); });
}

KestrinApplication::~KestrinApplication() = default;

// Runs inside the member initialisers, so only the members declared before `window_` exist here;
// it must not touch the tray item, the archive windows or the others that follow.
AppModel& KestrinApplication::startedModel() {
    model_.applyLaunchArguments();
    model_.start();
    return model_;
}

bool KestrinApplication::trayAvailable() {
    // Both must hold: once the host has gone this is false, whatever Qt still reports.
    return trayHost_.present() && QSystemTrayIcon::isSystemTrayAvailable();
}

void KestrinApplication::noteTray() {
    // A tray switched off in the settings does not count as missing. The old state is compared
    // before it is overwritten below, so the message marks the change to missing and is not
    // repeated on each settings change while the tray stays away.
    const bool missing = model_.settings().menuBarEnabled && !trayAvailable();
    if (missing && !model_.trayMissing()) {
        std::fputs("kestrin-app: this desktop has no system tray, so Kestrin shows no tray "
                   "item; closing the window quits.\n",
                   stderr);
    }
    model_.setTrayMissing(missing);
}

void KestrinApplication::connectTray() {
    QObject::connect(&model_, &AppModel::settingsDidChange, &application_, [this] { noteTray(); });
    QObject::connect(&trayHost_, &TrayHostPresence::changed, &application_, [this] {
        extra_.trayAvailabilityChanged();
        noteTray();
    });
    // Without the tray the window is the only way back in, so it comes back.
    QObject::connect(&extra_, &TrayItem::trayLost, &window_, &MainWindow::present);
}

void KestrinApplication::applyAppearance() {
    const QSettings settings;
    // The platform's darkness is passed as remembered at construction, since the current palette
    // may already be Kestrin's own and would only echo the last choice.
    const bool dark =
        paintsDark(storedAppearanceChoice(settings), desktop_.colourScheme(), platformPaletteDark_);
    const auto wanted = dark ? design::Appearance::dark : design::Appearance::light;
    // This also runs after settings changes, so a palette that already matches is left alone
    // instead of being set again for the whole application.
    if (QGuiApplication::palette() != design::paletteFor(wanted)) {
        design::applyAppearance(wanted);
    }
}

void KestrinApplication::applyMotion() {
    const bool reduce = desktop_.reducesMotion();
    // `motionApplied_` starts empty, so the first call applies even a false preference. With
    // false, false, true in turn, the first and third calls apply.
    if (!motionApplied_ || *motionApplied_ != reduce) {
        design::applyMotionPreference(reduce);
        motionApplied_ = reduce;
    }
}

void KestrinApplication::connectAppearance() {
    applyAppearance();
    applyMotion();
    QObject::connect(&desktop_, &DesktopPreferences::changed, &application_, [this] {
        applyAppearance();
        applyMotion();
    });
    // Motion is read from the desktop alone, so a settings change repeats only the appearance.
    QObject::connect(&model_, &AppModel::settingsDidChange, &application_,
                     [this] { applyAppearance(); });
}

void KestrinApplication::quit() {
    // Several signals lead here and shutting down may raise more of them, so only the first call
    // stops the model and ends the event loop.
    if (quitting_) {
        return;
    }
    quitting_ = true;
    model_.shutdown();
    std::fflush(stdout);
    // This only tells the event loop to return; the 0 comes back through QApplication::exec, after
    // which `exec` disconnects the signals.
    QCoreApplication::exit(0);
}

void KestrinApplication::connectQuit() {
    const auto quitNow = [this] { quit(); };
    QObject::connect(&termination_, &TerminationSignal::terminationRequested, &application_,
                     [this](int) { quit(); });
    QObject::connect(&window_, &MainWindow::quitRequested, &application_, quitNow);
    QObject::connect(&model_, &AppModel::quitRequested, &application_, quitNow);
    QObject::connect(&extra_, &TrayItem::quitRequested, &application_, quitNow);
    QObject::connect(&extra_, &TrayItem::openMainWindowRequested, &window_, &MainWindow::present);
}

void KestrinApplication::tellVisibility() {
    // With the window closed and the panel open this still reports visible; it turns false once
    // both are hidden.
    model_.windowVisible(windowShown_ || panelShown_);
}

void KestrinApplication::connectVisibility() {
    QObject::connect(&extra_, &TrayItem::panelVisibilityChanged, &application_,
                     [this](bool visible) {
                         panelShown_ = visible;
                         tellVisibility();
                     });
    // With a tray item the application stays when the window closes; without one, closing
    // the window is the way out.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&window_, &MainWindow::visibilityChanged, &application_, [this](bool visible) {
        windowShown_ = visible;
        tellVisibility();
        // A minimised window can also count as not visible, so it must not end the application. A
        // null tray icon means that no tray item is there to bring the window back.
        if (!visible && extra_.trayIcon() == nullptr && !window_.isMinimized()) {
            quit();
        }
    });
}

void KestrinApplication::handle(const LaunchRequest& incoming) {
    if (incoming.kind == LaunchRequest::Kind::show) {
        window_.present();
        return;
    }
    const LaunchHandOff handOff = launchHandOff(incoming);
    for (const auto& path : handOff.archivesToOpen) {
        std::error_code unreadable;
        // The error_code overload does not throw and gives false when the check itself fails, so a
        // path that cannot be looked at is reported as missing and the loop goes on with the next
        // one.
        if (!std::filesystem::exists(path, unreadable)) {
            const std::string missing = archiveMissingText(path);
            model_.outcomes().tellProblem(ActionArea::general, missing);
            std::fprintf(stderr, "kestrin-app: %s\n", missing.c_str());
            continue;
        }
        archives_.open(path);
        std::fprintf(stderr, "kestrin-app: %s\n", archiveOpenedLine(path).c_str());
    }
    if (handOff.archivesLeftUnopened > 0) {
        const std::string left =
            archivesLeftUnopenedText(handOff.archivesToOpen.size(), handOff.archivesLeftUnopened);
        model_.outcomes().tellProblem(ActionArea::general, left);
        std::fprintf(stderr, "kestrin-app: %s\n", left.c_str());
    }
    if (!handOff.pathsToArchive.empty()) {
        // When this returns false, the reason is taken from the archive job's message, or left
        // empty when it has none.
        if (archives_.archive(handOff.pathsToArchive)) {
            std::fprintf(stderr, "kestrin-app: archiving %s\n",
                         Format::counted(handOff.pathsToArchive.size(), "item", "items").c_str());
        } else {
            std::fprintf(stderr, "kestrin-app: nothing archived: %s\n",
                         model_.jobs().archiveJob().message.value_or("").c_str());
        }
    }
}

int KestrinApplication::exec(const LaunchRequest& request) {
    window_.show();
    // A plain show request is already met by the line above; other kinds are handled before the
    // ready line is printed.
    if (request.kind != LaunchRequest::Kind::show) {
        handle(request);
    }
    // Said once the application can take requests, for whoever started it.
    std::fputs("kestrin-app: ready\n", stderr);
    const int status = QApplication::exec();
    // The window and the tray item are torn down after this; nothing may call back into the
    // wiring above while they go.
    window_.disconnect();
    extra_.disconnect();
    // The instance belongs to `run` and outlives this object, so its handler, which captures
    // `this`, has to go here.
    instance_.disconnect();
    return status;
}

} // namespace orvane

#include "OrvaneApp/Screens/HomeScreens.hpp"

#include "OrvaneApp/Design/WindowBackdrop.hpp"
#include "OrvaneApp/Screens/ScreenModel.hpp"
#include "OrvaneApp/Views/Home/HomeView.hpp"
#include "OrvaneApp/Views/Shell/RootView.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"

#include <QVBoxLayout>

namespace orvane::screens {

using namespace design;

namespace {

constexpr std::int64_t gigabyte = 1'000'000'000;

std::unique_ptr<QWidget> hostHome(std::unique_ptr<ScreenModel> model) {
    auto host = std::make_unique<ScreenModelHost>(std::move(model));
    auto* backdrop = new WindowBackdrop(Theme::good);
    auto* layout = new QVBoxLayout(backdrop);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new HomeView(host->model()));
    host->setScreen(backdrop);
    return host;
}

CleanupProposal proposal(const std::string& name, std::int64_t bytes, bool recommended) {
    CleanupProposal made;
    made.id = name;
    made.path = "/home/ada/.cache/" + name;
    made.displayPath = "~/.cache/" + name;
    made.title = name;
    made.size.estimatedReclaimable = bytes;
    made.autoSelectable = recommended;
    made.modelOffers = recommended ? std::nullopt : std::optional<bool>(true);
    return made;
}

// A scanned index yesterday with these proposals.
void scanned(ScreenModel& screen, std::vector<CleanupProposal> proposals) {
    screen.model().mutateStorage([&](StorageState& storage) {
        StorageOverview overview;
        overview.hasScanData = true;
        overview.lastScan = ScreenModel::fixedNow.addingSeconds(-26 * 3600);
        storage.overview = overview;
        storage.proposals = std::move(proposals);
    });
}

void record(ScreenModel& screen, const char* action, const std::string& target,
            std::optional<std::int64_t> bytes, double secondsAgo) {
    screen.model().audit()->record({.actor = AuditActor::user,
                                    .action = action,
                                    .target = target,
                                    .outcome = AuditOutcome::succeeded,
                                    .bytes = bytes,
                                    .at = ScreenModel::fixedNow.addingSeconds(-secondsAgo)});
}

SystemAlert alert(const std::string& kind, AlertSeverity severity, const std::string& title,
                  const std::string& message, double minutesAgo) {
    SystemAlert made = ScreenModel::alert(kind, severity, title);
    made.message = message;
    made.createdAt = ScreenModel::fixedNow.addingSeconds(-60 * minutesAgo);
    return made;
}

std::unique_ptr<QWidget> hostWindow(std::unique_ptr<ScreenModel> model) {
    auto host = std::make_unique<ScreenModelHost>(std::move(model));
    host->setScreen(new RootView(host->model()));
    return host;
}

} // namespace

std::unique_ptr<QWidget> buildHomeNeverScanned() {
    return hostHome(std::make_unique<ScreenModel>());
}

std::unique_ptr<QWidget> buildHomeRecommended() {
    auto screen = std::make_unique<ScreenModel>();
    scanned(*screen, {proposal("pip", 3 * gigabyte + 200'000'000, true),
                      proposal("thumbnails", 800'000'000, true),
                      proposal("old-downloads", 6 * gigabyte, false)});
    screen->model().tell(ActionArea::general, "Moved 2 items to the Quarantine, 1.4 GB.");
    record(*screen, "quarantine", "/home/ada/.cache/yarn", 1'400'000'000, 600);
    record(*screen, "quarantine", "/home/ada/.cache/npm", 400'000'000, 620);
    record(*screen, "archive", "/home/ada/Projects/thesis-2019", 2'100'000'000, 30 * 3600);
    record(*screen, "restore", "/home/ada/.cache/go-build", std::nullopt, 31 * 3600);
    record(*screen, "compress", "/home/ada/Videos/holiday-recordings-from-the-long-summer",
           5'600'000'000, 50 * 3600);
    return hostHome(std::move(screen));
}

std::unique_ptr<QWidget> buildHomeYourCall() {
    auto screen = std::make_unique<ScreenModel>();
    scanned(*screen, {proposal("old-downloads", 6 * gigabyte, false),
                      proposal("iso-images", 4 * gigabyte, false)});
    return hostHome(std::move(screen));
}

std::unique_ptr<QWidget> buildHomeAlerts() {
    auto screen = std::make_unique<ScreenModel>();
    screen->changeSnapshot([](SystemSnapshot& snapshot) {
        ProcessSample code;
        code.identity = {4182, 1'773'400'000};
        code.name = "code";
        code.appName = "Code";
        code.bundlePath = "/usr/share/applications/code.desktop";
        snapshot.processes.push_back(code);
    });
    scanned(*screen, {proposal("pip", 3 * gigabyte, true)});
    screen->model().setRecoveredPolicies(2);
    screen->model().mutateStorage([](StorageState& storage) {
        storage.scanning = true;
        storage.progress.itemsScanned = 184'233;
        storage.progress.bytesAllocated = 61 * gigabyte;
        storage.progress.currentPath = "/home/ada/.local/share/Steam/steamapps/common";
    });
    screen->model().setActiveAlerts({
        alert("runaway-cpu:4182:1773400000", AlertSeverity::warning,
              "Code has been using a lot of CPU",
              "It has kept more than one core busy for ten minutes.", 2),
        alert("disk-low:/", AlertSeverity::critical, "The start-up disk is almost full",
              "Only 4 % of Debian is free. Programs may fail to save their work.", 5),
        alert("memory-pressure", AlertSeverity::warning, "Memory is under pressure",
              "The system is compressing and swapping to keep up.", 9),
        alert("swap-activity", AlertSeverity::info, "Heavy swapping",
              "Memory is being written to disk, which slows everything down.", 14),
        alert("battery-drain", AlertSeverity::info, "The battery drains quickly",
              "At this rate it lasts about two hours.", 30),
    });
    return hostHome(std::move(screen));
}

std::unique_ptr<QWidget> buildStripArchive() {
    auto screen = std::make_unique<ScreenModel>();
    scanned(*screen, {proposal("pip", 3 * gigabyte, true)});
    screen->model().mutateStorage([](StorageState& storage) {
        storage.archive.working = true;
        storage.archive.current = "thesis-2019";
        storage.archive.phase = ZrkArchive::Phase::writing;
        storage.archive.done = 820'000'000;
        storage.archive.total = 2'100'000'000;
        storage.archive.count = 1;
    });
    return hostWindow(std::move(screen));
}

std::unique_ptr<QWidget> buildStripSeveral() {
    auto screen = std::make_unique<ScreenModel>();
    screen->model().setSection(AppSection::activity);
    screen->model().mutateStorage([](StorageState& storage) {
        storage.compress.working = true;
        storage.compress.current = "holiday-recordings";
        storage.compress.done = 2;
        storage.compress.total = 5;
        storage.compress.filesDone = 1'204;
        storage.compress.filesTotal = 3'310;
        storage.compress.savedSoFar = 1'700'000'000;
        storage.activity = "Moving 3 items to the Quarantine…";
        storage.removalQueue.resize(2);
    });
    return hostWindow(std::move(screen));
}

} // namespace orvane::screens

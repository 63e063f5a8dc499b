/*
 * Builds the Home view, and the whole window with its running-jobs strip, in chosen states. Each
 * builder starts from a fresh ScreenModel, changes it through changeSnapshot, the injection
 * helpers, the outcome log and the audit log, then moves it into hostHome or hostWindow, which
 * build the view last. The alerts are not written by hand: inTrouble worsens the snapshot and
 * detectedAlerts runs the real detectors over it, so the snapshot has to be changed before the
 * alerts are computed.
 */
#include "OrvaneApp/Screens/HomeScreens.hpp"

#include "OrvaneApp/Design/WindowBackdrop.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovalsInjection.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupStateInjection.hpp"
#include "OrvaneApp/Model/Index/IndexStateInjection.hpp"
#include "OrvaneApp/Model/Jobs/JobsStateInjection.hpp"
#include "OrvaneApp/Model/Live/LiveStateInjection.hpp"
#include "OrvaneApp/Model/Policies/PolicyStateInjection.hpp"
#include "OrvaneApp/Model/Shell/ActionGateInjection.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Screens/SampleProcesses.hpp"
#include "OrvaneApp/Screens/ScreenModel.hpp"
#include "OrvaneApp/Views/Home/HomeView.hpp"
#include "OrvaneApp/Views/Shell/RootView.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"
#include "OrvaneMetrics/Alerts/AlertThresholds.hpp"
#include "OrvaneMetrics/Alerts/Detectors.hpp"
#include "OrvaneMetrics/ProcessSampler/ProcessSampler.hpp"

#include <QVBoxLayout>
#include <optional>
#include <vector>

namespace orvane::screens {

using namespace design;

namespace {

// The 64-bit type matters for the products below: 6 * gigabyte is 6,000,000,000, more than a
// 32-bit integer can hold.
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

// The name serves as id, title and last part of both paths, so two proposals in one list need
// different names.
CleanupProposal proposal(const std::string& name, std::int64_t bytes, bool recommended) {
    CleanupProposal made;
    made.id = name;
    made.path = "/home/ada/.cache/" + name;
    made.displayPath = "~/.cache/" + name;
    made.title = name;
    made.size.estimatedReclaimable = bytes;
    made.autoSelectable = recommended;
    // A recommended item leaves this empty, while an item left to the user gets true. The flag
    // therefore always sets the two fields as a pair.
    made.modelOffers = recommended ? std::nullopt : std::optional<bool>(true);
    return made;
}

// A scanned index yesterday with these proposals.
void scanned(ScreenModel& screen, std::vector<CleanupProposal> proposals) {
    StorageOverview overview;
    overview.hasScanData = true;
    overview.lastScan = ScreenModel::fixedNow.addingSeconds(-26 * 3600);
    inject(screen.model().index()).setOverview(overview);
    inject(screen.model().cleanup()).setProposals(std::move(proposals));
}

void record(ScreenModel& screen, const char* action, const std::string& target,
            std::optional<std::int64_t> bytes, double secondsAgo) {
    // The age is given as a positive number and negated here. The designated initializers must
    // stay in the order in which the entry type declares its fields, or the code does not compile.
    screen.model().audit()->record({.actor = AuditActor::user,
                                    .action = action,
                                    .target = target,
                                    .outcome = AuditOutcome::succeeded,
                                    .bytes = bytes,
                                    .at = ScreenModel::fixedNow.addingSeconds(-secondsAgo)});
}

// A machine in trouble: the editor's helper running away, the start-up volume nearly full and
// memory pressure risen.
void inTrouble(SystemSnapshot& snapshot) {
    for (auto& process : snapshot.processes) {
        if (process.identity.pid == sampleEditorHelperPID) {
            // Process load is counted per core and the total across all cores, so the rise is
            // divided by the core count. A helper going from 20 to 140 on 8 cores adds 120 / 8 =
            // 15 points. This has to come before the next assignment, which overwrites the old
            // value it needs.
            snapshot.cpu.totalPercent += (140 - process.cpuPercent.value_or(0)) /
                                         static_cast<double>(snapshot.cpu.logicalCores);
            process.cpuPercent = 140;
        }
    }
    // The per-app figures are derived from the processes, so they are rebuilt after the change;
    // otherwise the editor would still show its earlier load.
    snapshot.apps = ProcessSampler::aggregate(snapshot.processes);
    // The first volume is taken as the start-up volume, so the list must not be empty. One
    // twenty-fifth leaves 4 % free: 20 GB on a 500 GB disk.
    VolumeInfo& root = snapshot.disk.volumes.front();
    root.availableBytes = root.totalBytes / 25;
    root.availableForImportantBytes = root.availableBytes;
    snapshot.memory.pressure = MemoryPressureLevel::warning;
}

// The alerts the detectors give for that machine, from the histories the engine would have
// kept of it: besides the snapshot's troubles, swapping hard and the battery draining to its
// charge.
std::vector<SystemAlert> detectedAlerts(const SystemSnapshot& snapshot) {
    const AlertThresholds thresholds;
    std::vector<SystemAlert> alerts;
    // A detector that finds nothing returns an empty optional, which is dropped here. The number
    // of alerts therefore depends on the thresholds and the snapshot, not on the number of calls
    // below.
    const auto add = [&alerts](std::optional<SystemAlert> alert) {
        if (alert) {
            alerts.push_back(std::move(*alert));
        }
    };
    // The name, key and load come from the snapshot passed in, so the alert describes the same
    // process that the rest of the screen shows as busiest.
    const ProcessSample& busiest = ScreenModel::busiestProcess(snapshot);
    const double share = busiest.cpuPercent.value_or(0);
    add(Detectors::runawayCPU(busiest.name, busiest.identity.key(),
                              ScreenModel::minuteHistory(12, 2, [share](double) { return share; }),
                              thresholds));
    add(Detectors::diskLow(snapshot.disk.volumes.front(), thresholds,
                           ScreenModel::fixedNow.addingSeconds(-5 * 60)));
    // This detector looks for a change, so it gets normal as the earlier level to compare with the
    // snapshot's current one.
    add(Detectors::memoryPressureChange(MemoryPressureLevel::normal, snapshot.memory,
                                        ScreenModel::fixedNow.addingSeconds(-9 * 60)));
    add(Detectors::swapThrash(
        ScreenModel::minuteHistory(3, 14, [](double) { return 12'000'000.0; }), thresholds));
    const double charge = snapshot.battery.chargePercent.value.value_or(0);
    add(Detectors::batteryDrain(
        ScreenModel::minuteHistory(
            20, 1, [charge](double minute) { return charge + 0.45 * (20 - minute); }),
        thresholds));
    return alerts;
}

// The root view is the screen itself, with no backdrop or layout of its own around it as in
// hostHome.
std::unique_ptr<QWidget> hostWindow(std::unique_ptr<ScreenModel> model) {
    auto host = std::make_unique<ScreenModelHost>(std::move(model));
    host->setScreen(new RootView(host->model()));
    return host;
}

} // namespace

// The model is passed on as it is created, with no overview, proposals or records added.
std::unique_ptr<QWidget> buildHomeNeverScanned() {
    return hostHome(std::make_unique<ScreenModel>());
}

std::unique_ptr<QWidget> buildHomeRecommended() {
    auto screen = std::make_unique<ScreenModel>();
    // The two recommended items add up to 4.0 GB. The 6 GB of old downloads are not recommended
    // and must stay out of that sum.
    scanned(*screen, {proposal("pip", 3 * gigabyte + 200'000'000, true),
                      proposal("thumbnails", 800'000'000, true),
                      proposal("old-downloads", 6 * gigabyte, false)});
    screen->model().outcomes().tell(ActionArea::general,
                                    "Moved 2 items to the Quarantine, 1.4 GB.");
    // The ages run from 10 minutes to 50 hours, so the changes fall on different days. The restore
    // has no byte count, which covers an entry without a size.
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
    // Neither item is recommended, so 10 GB are on offer and none of it is selected automatically.
    scanned(*screen, {proposal("old-downloads", 6 * gigabyte, false),
                      proposal("iso-images", 4 * gigabyte, false)});
    return hostHome(std::move(screen));
}

std::unique_ptr<QWidget> buildHomeAlerts() {
    auto screen = std::make_unique<ScreenModel>();
    // This must come before detectedAlerts further down, which reads the changed snapshot back
    // from the live model.
    screen->changeSnapshot(inTrouble);
    scanned(*screen, {proposal("pip", 3 * gigabyte, true)});
    inject(screen->model().policies()).setRecoveredPolicies(2);
    // The home folder comes from the model's own removal policy, so the path being scanned lies
    // inside the home that the model works with.
    const std::string home = screen->model().removalPolicy().home();
    inject(screen->model().index()).setScanning(true);
    ScanProgress progress;
    progress.itemsScanned = 184'233;
    progress.bytesAllocated = 61 * gigabyte;
    progress.currentPath = home + "/.local/share/Steam/steamapps/common";
    inject(screen->model().index()).setProgress(progress);
    inject(screen->model().live())
        .setActiveAlerts(detectedAlerts(screen->model().live().snapshot()));
    return hostHome(std::move(screen));
}

std::unique_ptr<QWidget> buildStripArchive() {
    auto screen = std::make_unique<ScreenModel>();
    scanned(*screen, {proposal("pip", 3 * gigabyte, true)});
    inject(screen->model().jobs()).mutateArchiveJob([](ArchiveState& archive) {
        // 820 MB of 2.1 GB puts the job at about 39 %, inside the writing phase.
        archive.working = true;
        archive.current = "thesis-2019";
        archive.phase = ZrkArchive::Phase::writing;
        archive.done = 820'000'000;
        archive.total = 2'100'000'000;
        archive.count = 1;
    });
    return hostWindow(std::move(screen));
}

std::unique_ptr<QWidget> buildStripSeveral() {
    auto screen = std::make_unique<ScreenModel>();
    // The section is chosen before the window is built, so the root view finds Activity already
    // set when it is constructed.
    screen->model().setSection(AppSection::activity);
    inject(screen->model().jobs()).mutateCompressionJob([](CompressState& compress) {
        compress.working = true;
        compress.current = "holiday-recordings";
        // Items and files are counted separately: 2 of 5 items are done, but 1,204 of 3,310 files,
        // about 36 %.
        compress.done = 2;
        compress.total = 5;
        compress.filesDone = 1'204;
        compress.filesTotal = 3'310;
        compress.savedSoFar = 1'700'000'000;
    });
    inject(screen->model().removals()).mutateRemovalQueue([](std::vector<CleanupProposal>& queue) {
        // Growing the queue adds default-built proposals, so these entries have a number but no
        // names or sizes to rely on.
        queue.resize(2);
    });
    // With the compression job and the removal queue, this makes three separate sources of running
    // work at the same time.
    inject(screen->model().actionGate()).setActivity("Moving 3 items to the Quarantine…");
    return hostWindow(std::move(screen));
}

} // namespace orvane::screens

/*
 * Builds a whole application model out of fixed values, so that screens can be drawn with the same
 * content on every run. The constructor makes the services inside a temporary folder, hands them
 * to the model with the frozen clock, then writes the fixture values in through the `inject`
 * helpers. Static functions make those values, timing them from `fixedNow`, and a render can alter
 * the result afterwards through the snapshot and battery helpers. The host widget then keeps model
 * and screen together and controls which is destroyed first.
 */
#include "OrvaneApp/Screens/ScreenModel.hpp"

#include "OrvaneApp/Model/Live/LiveStateInjection.hpp"
#include "OrvaneApp/Model/Policies/PolicyStateInjection.hpp"
#include "OrvaneApp/Model/Shell/AppModelServicesFactory.hpp"
#include "OrvaneApp/Model/SystemFacts/SystemFactsInjection.hpp"
#include "OrvaneApp/Screens/SampleProcesses.hpp"
#include "OrvaneCharge/PrivilegedShellRunner.hpp"
#include "OrvaneMetrics/Alerts/Detectors.hpp"
#include "OrvaneMetrics/Capability/CapabilityProbe.hpp"
#include "OrvaneMetrics/ProcessSampler/ProcessSampler.hpp"

#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace orvane::screens {

namespace {

constexpr std::uint64_t gigabyte = 1'000'000'000;

Reading measured(double value, const char* unit) {
    return Reading(value, unit, Provenance::publicAPI, MetricStatus::ok(), ScreenModel::fixedNow);
}

// The real services over the folder: its own data folder and home, the charge service's
// places inside it, and a machine root with no hardware below it, so nothing of this machine
// leaks into a render. A render never installs anything, so no administrator prompt is asked.
AppModelServices servicesIn(const std::filesystem::path& folder, AppClock& clock) {
    // Just these two folders are created here; the charge service's places are only named as
    // paths.
    std::filesystem::create_directories(folder / "home");
    std::filesystem::create_directories(folder / "machine");
    AppModelServicesSetup setup;
    setup.paths = AppPaths(folder / "data" / "Kestrin");
    setup.home = (folder / "home").string();
    setup.chargePaths = ChargeControlPaths{
        .bundledDaemon = folder / "app" / "kestrin-charged",
        .installedDaemon = folder / "libexec" / "kestrin-charged",
        .launchDaemonPlist = folder / "units" / "kestrin-charged.service",
        .statusFile = folder / "lib" / "charge-status.json",
        .configDirectory = folder / "lib" / "shared",
        .logFile = folder / "log" / "kestrin-charged.log",
    };
    setup.administratorRunner = std::make_shared<PrivilegedShellRunner>();
    setup.machineRoot = folder / "machine";
    // The services and the model read the same clock, so dates they produce agree with the
    // fixture's.
    setup.clock = clock.dateClock();
    return makeAppModelServices(setup);
}

} // namespace

ScreenModel::ScreenModel() {
    // QTemporaryDir reports failure through `isValid()` instead of throwing. Its path would then
    // be empty, and the folders below would be created relative to the working directory.
    if (!folder_.isValid()) {
        throw std::runtime_error("kestrin-screens: cannot make a temporary folder");
    }
    AppModelServices services =
        servicesIn(std::filesystem::path(folder_.path().toStdString()), clock_);
    // Read before the services are moved into the model.
    if (services.startupError) {
        throw std::runtime_error("kestrin-screens: " + *services.startupError);
    }
    model_ = std::make_unique<AppModel>(std::move(services), clock_);
    inject(model_->live()).setSnapshot(sampleSnapshot());
    // The facts of the fixture's session, not of the process drawing it, whose id changes
    // from run to run and may be one of the fixture's.
    inject(model_->policies()).setProtection(sampleProtection());
    inject(model_->systemFacts()).setCapabilities(sampleCapabilities());
    // The ranges surround the snapshot's own figures: 23.4 lies in 12 to 38, and 11.2 of 16 GB is
    // 70 %, within 64 to 72. The differing phases keep the curves from rising and falling
    // together.
    inject(model_->live()).setCpuLive(sampleSeries(12, 38, 0));
    inject(model_->live()).setMemLive(sampleSeries(64, 72, 17));
    inject(model_->live()).setRxLive(sampleSeries(200'000, 1'600'000, 41));
    inject(model_->live()).setTxLive(sampleSeries(20'000, 160'000, 7));
    inject(model_->live()).setTempLive(sampleSeries(52, 63, 29));
    inject(model_->live()).setPowerLive(sampleSeries(8, 19, 53));
    inject(model_->live()).setGpuLive(sampleSeries(3, 21, 11));
}

// Members are destroyed in reverse order of declaration: the model goes first, while its clock and
// folder still exist. Reordering the fields would break that.
ScreenModel::~ScreenModel() = default;

SystemSnapshot ScreenModel::sampleSnapshot() {
    SystemSnapshot snapshot;
    snapshot.time = fixedNow;
    snapshot.uptimeSeconds = 3 * 86'400 + 4 * 3'600;

    snapshot.cpu.totalPercent = 23.4;
    snapshot.cpu.userPercent = 16.1;
    snapshot.cpu.systemPercent = 7.3;
    // The cores average 187 / 8 = 23.4, the total above, which is also user plus system (16.1 +
    // 7.3). Change these figures together.
    snapshot.cpu.perCore = {31, 18, 27, 12, 35, 22, 19, 23};
    snapshot.cpu.loadAverage = {1.84, 1.62, 1.41};
    snapshot.cpu.logicalCores = 8;
    snapshot.cpu.intervalSeconds = 2;

    snapshot.memory.totalBytes = 16 * gigabyte;
    // Used, cached and free add up to the total: 11.2 + 3.3 + 1.5 = 16 GB.
    snapshot.memory.usedBytes = 11'200'000'000;
    snapshot.memory.appBytes = 8'100'000'000;
    snapshot.memory.wiredBytes = 1'900'000'000;
    snapshot.memory.cachedBytes = 3'300'000'000;
    snapshot.memory.freeBytes = 1'500'000'000;
    snapshot.memory.pressure = MemoryPressureLevel::normal;
    snapshot.memory.swapTotalBytes = 2 * gigabyte;
    snapshot.memory.swapUsedBytes = 310'000'000;
    snapshot.memory.intervalSeconds = 2;

    VolumeInfo root;
    root.mountPoint = "/";
    root.name = "Debian";
    root.fileSystem = "ext4";
    root.totalBytes = 512 * gigabyte;
    root.availableBytes = 148 * gigabyte;
    root.availableForImportantBytes = 148 * gigabyte;
    root.isInternal = true;
    root.isRoot = true;
    snapshot.disk.volumes = {root};
    snapshot.disk.readBytesPerSec = measured(2'400'000, "B/s");
    snapshot.disk.writeBytesPerSec = measured(860'000, "B/s");

    snapshot.network.rxBytesPerSec = 1'240'000;
    snapshot.network.txBytesPerSec = 84'000;
    snapshot.network.intervalSeconds = 2;

    snapshot.thermal.state = ThermalStateLevel::nominal;
    snapshot.thermal.cpuTemperature = measured(58.4, "°C");
    snapshot.thermal.systemPowerWatts = measured(14.23, "W");

    snapshot.battery.isPresent = true;
    snapshot.battery.chargePercent = measured(87.6, "%");
    snapshot.battery.state = ChargingState::discharging;
    // On battery: the only time a laptop's battery measures the whole computer's draw.
    snapshot.battery.externalPowerConnected = false;

    snapshot.processes = sampleProcesses();
    // Derived from the processes just set, so the applications' figures cannot drift from the
    // process list.
    snapshot.apps = ProcessSampler::aggregate(snapshot.processes);
    snapshot.processesSampledAt = fixedNow;
    return snapshot;
}

LiveSeries ScreenModel::sampleSeries(double low, double high, std::size_t phase) {
    LiveSeries series;
    for (std::size_t index = 0; index < LiveSeries::standardCapacity; ++index) {
        const double step = static_cast<double>(index + phase);
        // Two slow waves and a faster ripple: it moves like a real figure, yet is fixed.
        const double wave =
            0.5 + 0.3 * std::sin(step / 9.0) + 0.15 * std::sin(step / 3.1) + 0.05 * std::cos(step);
        // The wave's swings add up to 0.5 around 0.5, so it already stays within 0 to 1 and the
        // clamp only catches rounding. For low 12, high 38 and step 0, the wave is 0.55 and the
        // value 12 + 26 × 0.55 = 26.3.
        series.append(low + (high - low) * std::clamp(wave, 0.0, 1.0));
    }
    return series;
}

CapabilityReport ScreenModel::sampleCapabilities(bool hasBattery) {
    CapabilityReport report;
    report.hardware.model = "ThinkPad X1 Carbon Gen 11";
    report.hardware.chip = "Intel Core i7-1365U";
    report.hardware.logicalCores = 8;
    report.hardware.memoryBytes = 16 * gigabyte;
    report.hardware.osVersion = "Debian GNU/Linux 12 (bookworm)";
    report.hardware.osBuild = "6.1.0-18-amd64";
    report.hardware.hasBattery = hasBattery;
    // As the probe reads it from the kernel: no source here splits energy by process.
    report.capabilities.push_back(CapabilityProbe::perProcessEnergy());
    report.generatedAt = fixedNow;
    return report;
}

SystemAlert ScreenModel::alert(const std::string& kind, AlertSeverity severity,
                               const std::string& title) {
    SystemAlert made;
    // The id comes from the kind alone, so two alerts of one kind in the same state would share
    // it.
    made.id = "screen-" + kind;
    made.kind = kind;
    made.severity = severity;
    made.title = title;
    made.message = title + ".";
    made.createdAt = fixedNow.addingSeconds(-60);
    return made;
}

std::vector<SystemAlert> ScreenModel::sampleAlerts() {
    // Each alert is the detector's own, raised by the history the engine would have kept of
    // the sample machine: its volume under a threshold its free share is below, the editor's
    // helper above a core for ten minutes, the browser's memory growing for a quarter hour.
    AlertThresholds thresholds;
    // The sample volume has 148 of 512 GB free, about 28.9 %, just under this threshold. The
    // dereference below counts on the alert being raised.
    thresholds.diskLowPercent = 30;
    const SystemSnapshot snapshot = sampleSnapshot();
    const Date raisedAt = fixedNow.addingSeconds(-60);
    SystemAlert diskLow = *Detectors::diskLow(snapshot.disk.volumes.front(), thresholds, raisedAt);

    // This refers into `snapshot`, which therefore has to be a named local that outlives it.
    const ProcessSample& busiest = busiestProcess(snapshot);
    const double share = *busiest.cpuPercent;
    const auto processor = minuteHistory(10, 1, [share](double minute) {
        // Dips by 0, 0.4 or 0.8 in turn and never exceeds the share: minute 8 gives share - 0.8,
        // minute 9 share - 0.4, and minute 10 the share itself.
        return share - 0.4 * ((10 - static_cast<int>(minute)) % 3);
    });
    // Grows by 80 MB a minute, from 1.2 GB at minute 0 to 2.4 GB at minute 15.
    const auto browserMemory =
        minuteHistory(15, 1, [](double minute) { return 1.2e9 + 8e7 * minute; });
    SystemAlert runaway =
        *Detectors::runawayCPU(busiest.name, busiest.identity.key(), processor, thresholds);
    SystemAlert growth = *Detectors::memoryGrowth("Firefox", browserMemory, thresholds);
    return {std::move(diskLow), std::move(runaway), std::move(growth)};
}

Detectors::History ScreenModel::minuteHistory(double minutes, double endMinutesAgo,
                                              const std::function<double(double)>& value) {
    Detectors::History history;
    // Both ends are included, so 10 minutes give 11 samples. Ending 1 minute ago, they run from
    // 660 to 60 seconds before `fixedNow`, oldest first.
    for (double minute = 0; minute <= minutes; ++minute) {
        history.push_back(
            {fixedNow.addingSeconds(-60 * (endMinutesAgo + minutes - minute)), value(minute)});
    }
    return history;
}

const ProcessSample& ScreenModel::busiestProcess(const SystemSnapshot& snapshot) {
    return *std::max_element(snapshot.processes.begin(), snapshot.processes.end(),
                             [](const auto& a, const auto& b) {
                                 // A process without a processor reading counts as 0. On a tie the
                                 // earlier one in the list wins.
                                 return a.cpuPercent.value_or(0) < b.cpuPercent.value_or(0);
                             });
}

void ScreenModel::changeSnapshot(const std::function<void(SystemSnapshot&)>& change) {
    SystemSnapshot snapshot = model_->live().snapshot();
    // The model keeps its old snapshot until `change` returns, and also if it throws.
    change(snapshot);
    inject(model_->live()).setSnapshot(snapshot);
}

void ScreenModel::withoutBattery() {
    changeSnapshot(
        [](SystemSnapshot& snapshot) { snapshot.battery = BatterySnapshot::noBattery(); });
    // The report states the battery separately from the snapshot, so both must change. This
    // installs a fresh sample report, so adjust the report after this call, not before.
    inject(model_->systemFacts()).setCapabilities(sampleCapabilities(false));
}

ActivePolicy ScreenModel::samplePolicy() {
    const auto processes = sampleProcesses();
    // The sample processes must contain `sampleEditorPID`, since the result is used directly.
    const auto editor = std::find_if(processes.begin(), processes.end(), [](const auto& process) {
        return process.identity.pid == sampleEditorPID;
    });
    ActivePolicy policy;
    policy.pid = editor->identity.pid;
    // Process id and start time come from the same sample, so the policy matches that process's
    // identity.
    policy.startTime = editor->identity.startTime;
    policy.name = editor->name;
    policy.kind = PolicyKind::background;
    policy.appliedAt = fixedNow.addingSeconds(-600);
    policy.niceValue = 10;
    return policy;
}

ScreenModelHost::ScreenModelHost(std::unique_ptr<ScreenModel> model) : model_(std::move(model)) {
    auto* layout = new QVBoxLayout(this);
    // Without this the style's default margins would leave a border around the screen.
    layout->setContentsMargins(0, 0, 0, 0);
}

ScreenModelHost::~ScreenModelHost() {
    // The screens hold references to the model: they go first.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void ScreenModelHost::setScreen(QWidget* screen) {
    screen->setParent(this);
    // This adds to the layout without removing earlier content, so call `takeScreen()` before
    // setting another screen.
    layout()->addWidget(screen);
}

QWidget* ScreenModelHost::takeScreen() {
    // Gives null when the layout is empty, and the caller then receives null.
    QLayoutItem* item = layout()->takeAt(0);
    QWidget* screen = item != nullptr ? item->widget() : nullptr;
    // Deletes only the layout's entry; the widget itself lives on.
    delete item;
    if (screen != nullptr) {
        // The host no longer deletes the screen after this. The caller owns it and must destroy it
        // before the host, whose model it still refers to.
        screen->setParent(nullptr);
    }
    return screen;
}

} // namespace orvane::screens

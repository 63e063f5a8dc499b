/*
 * Builds the Health view in three states as standalone widgets over a prepared model. Each builder
 * fills a ScreenModel first: live readings go through changeSnapshot, the sensor switch through
 * setSettings, and drive, power and diagnosis data through inject on the system facts. Only then
 * does it move the model into hostOn, which wraps it in a host and builds the view on it. Times
 * are counted back from ScreenModel::fixedNow, not from the clock, so readings, history and
 * journal entries keep the same distances from each other on each run.
 */
#include "OrvaneApp/Screens/HealthScreens.hpp"

#include "OrvaneApp/Design/WindowBackdrop.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/SystemFacts/SystemFactsInjection.hpp"
#include "OrvaneApp/Screens/ScreenModel.hpp"
#include "OrvaneApp/Views/Health/HealthView.hpp"
#include "OrvaneCore/Stores/TimeSeriesStore.hpp"
#include "OrvaneMetrics/Diagnosis/ThermalDiagnosis.hpp"
#include "OrvaneMetrics/SystemHealth/PowerHistory.hpp"

#include <QVBoxLayout>
#include <cmath>
#include <fmt/format.h>

namespace orvane::screens {

using namespace design;

namespace {

// The reading is stamped with fixedNow, so it counts as taken at the moment the rest of the render
// treats as the present.
Reading measured(double value, const char* unit) {
    return Reading(value, unit, Provenance::publicAPI, MetricStatus::ok(), ScreenModel::fixedNow);
}

SensorReading sensor(const char* key, SensorGroup group, double celsius) {
    SensorReading made;
    made.key = key;
    made.group = group;
    made.celsius = celsius;
    return made;
}

// The processor, graphics and drive temperatures of the last hour, by the minute.
void storeTemperatures(AppModel& model) {
    // The model must already have a time series store, because the pointer is dereferenced without
    // a check.
    auto& store = *model.timeSeries();
    const double now = ScreenModel::fixedNow.secondsSince1970;
    // Both ends are included: 3600 seconds in steps of 60 give 61 samples, the last one at
    // fixedNow itself.
    for (double t = now - 3600; t <= now; t += 60) {
        // The product of sine and cosine stays between -1 and 1, so wave stays between 0 and 1.
        // That keeps the processor within 52 to 70 °C, graphics within 47 to 56 and the drive
        // within 38 to 40, with the three rising and falling together.
        const double wave = 0.5 + 0.5 * std::sin(t / 500) * std::cos(t / 1700);
        store.record({{"temp.cpu", 52 + 18 * wave, "°C"},
                      {"temp.gpu", 47 + 9 * wave, "°C"},
                      {"temp.ssd", 38 + 2 * wave, "°C"}},
                     Date(t));
    }
}

// The system journal's power entries of the last days, as journalctl prints them in its
// "short-unix" form, `minutesAgo` before now.
std::string journalLine(double minutesAgo, const char* source, const char* message) {
    // Minutes become seconds here: 1,020 minutes put the entry 61,200 seconds, or 17 hours, before
    // fixedNow. The closing newline lets the caller append entries one after another.
    return fmt::format("{:.6f} ada-laptop {}: {}\n",
                       ScreenModel::fixedNow.secondsSince1970 - minutesAgo * 60, source, message);
}

// The host takes the model before the view exists, because the view is built on host->model(). The
// layout belongs to the backdrop and makes the view its child, so handing over the backdrop hands
// over the whole tree.
std::unique_ptr<QWidget> hostOn(std::unique_ptr<ScreenModel> model) {
    auto host = std::make_unique<ScreenModelHost>(std::move(model));
    auto* backdrop = new WindowBackdrop(Theme::good);
    auto* layout = new QVBoxLayout(backdrop);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new HealthView(host->model()));
    host->setScreen(backdrop);
    return host;
}

} // namespace

std::unique_ptr<QWidget> buildHealthWithSensors() {
    auto model = std::make_unique<ScreenModel>();
    AppModel& app = model->model();
    // The summary readings repeat figures from the sensor list below: 68.4 is the package, 74.2
    // the hottest core, 39.6 the drive and 31.2 the battery. Change them together, or the cards
    // will contradict each other.
    model->changeSnapshot([](SystemSnapshot& snapshot) {
        auto& thermal = snapshot.thermal;
        thermal.state = ThermalStateLevel::fair;
        thermal.cpuTemperature = measured(68.4, "°C");
        thermal.cpuPeakTemperature = measured(74.2, "°C");
        thermal.ssdTemperature = measured(39.6, "°C");
        thermal.batteryTemperature = measured(31.2, "°C");
        thermal.fans = {{0, 2412.7, 1200, 5000}, {1, 2388.1, 1200, 5000}};
        thermal.fanStatus = MetricStatus::ok();
        thermal.sensors = {
            sensor("Package id 0", SensorGroup::cpu, 68.4),
            sensor("Core 0", SensorGroup::cpu, 74.2),
            sensor("Core 1", SensorGroup::cpu, 66.0),
            sensor("Core 2", SensorGroup::cpu, 63.1),
            sensor("edge", SensorGroup::gpu, 55.0),
            sensor("Composite", SensorGroup::ssd, 39.6),
            sensor("BAT0", SensorGroup::battery, 31.2),
            sensor("acpitz", SensorGroup::other, 44.0),
        };
    });
    // This is a copy, so the switch has no effect on the model until setSettings passes it back.
    auto settings = app.settings();
    settings.readUndocumentedSensors = true;
    app.setSettings(settings);
    storeTemperatures(app);

    StorageHealthReport drive;
    drive.verdict = StorageHealthReport::Verdict::verified;
    drive.percentageUsed = 7;
    drive.availableSparePercent = 100;
    drive.temperatureCelsius = 39.6;
    drive.powerOnHours = 4180;
    drive.unsafeShutdowns = 14;
    drive.mediaErrors = 0;
    drive.dataWrittenBytes = 38.2e12;
    drive.checkedAt = ScreenModel::fixedNow;
    inject(app.systemFacts()).setStorageHealth(drive);

    // The journal's entries, read as the power history reads them: there are no dark wakes
    // and no charge at each event here.
    std::string journal;
    // Entries run from oldest to newest. The first, 4,560 minutes ago, is the boot; the two sleeps
    // that follow last 490 and 460 minutes.
    journal += journalLine(4'560, "systemd[1]",
                           "systemd 252.36-1~deb12u1 running in system mode (+PAM +AUDIT +SELINUX "
                           "+APPARMOR +IMA +SMACK +SECCOMP +GCRYPT -GNUTLS +OPENSSL +ACL)");
    journal += journalLine(2'900, "systemd-sleep[40211]", "Entering sleep state 'suspend'...");
    journal += journalLine(2'410, "systemd-sleep[40211]", "System returned from sleep state.");
    journal += journalLine(1'480, "systemd-sleep[51730]", "Entering sleep state 'suspend'...");
    journal += journalLine(1'020, "systemd-sleep[51730]", "System returned from sleep state.");
    const auto events = PowerHistory::parseJournal(journal);
    PowerSummary power;
    // 3 days and 4 hours are 4,560 minutes, the age of the journal's first entry, so the summary
    // and the log agree on the boot.
    power.bootTime = ScreenModel::fixedNow.addingSeconds(-3 * 86'400 - 4 * 3'600);
    // Later events overwrite earlier ones, so the last sleep and wake are the latest only while
    // events are in time order. The counts start from an empty value: a kind that does not occur
    // stays without a count instead of showing zero.
    for (const auto& event : events) {
        if (event.kind == PowerEvent::Kind::sleep) {
            power.lastSleep = event.time;
            power.sleepCountSinceBoot = power.sleepCountSinceBoot.value_or(0) + 1;
        } else if (event.kind == PowerEvent::Kind::wake) {
            power.lastWake = event.time;
            power.userWakeCountSinceBoot = power.userWakeCountSinceBoot.value_or(0) + 1;
        }
    }
    inject(app.systemFacts()).setPowerSummary(power);
    inject(app.systemFacts()).setPowerEvents(events);

    // What the diagnosis makes of this snapshot.
    inject(app.systemFacts()).setDiagnosis(ThermalDiagnosis::diagnose(app.live().snapshot()));
    return hostOn(std::move(model));
}

std::unique_ptr<QWidget> buildHealthWithoutSensors() {
    auto model = std::make_unique<ScreenModel>();
    model->changeSnapshot([](SystemSnapshot& snapshot) {
        auto& thermal = snapshot.thermal;
        // The missing temperature carries its reason as text, and the fans and sensors are emptied
        // so that nothing from the starting snapshot remains beside it.
        thermal.cpuTemperature =
            Reading::unavailable("Temperatures are not read.", "°C", Provenance::publicAPI);
        thermal.fans.clear();
        thermal.fanStatus = MetricStatus::unsupported("No fan");
        thermal.sensors.clear();
    });
    auto settings = model->model().settings();
    settings.readUndocumentedSensors = false;
    model->model().setSettings(settings);
    return hostOn(std::move(model));
}

std::unique_ptr<QWidget> buildHealthWithoutDriveReport() {
    auto model = std::make_unique<ScreenModel>();
    StorageHealthReport drive;
    drive.verdict = StorageHealthReport::Verdict::notSupported;
    drive.note = "No report — smartctl did not return information for /";
    drive.checkedAt = ScreenModel::fixedNow;
    inject(model->model().systemFacts()).setStorageHealth(drive);
    PowerSummary power;
    // Only the boot time, two hours back, is filled in; the sleep and wake fields are not touched
    // and no events are set.
    power.bootTime = ScreenModel::fixedNow.addingSeconds(-2 * 3'600);
    inject(model->model().systemFacts()).setPowerSummary(power);
    return hostOn(std::move(model));
}

} // namespace orvane::screens

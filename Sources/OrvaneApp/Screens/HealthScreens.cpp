#include "OrvaneApp/Screens/HealthScreens.hpp"

#include "OrvaneApp/Design/WindowBackdrop.hpp"
#include "OrvaneApp/Screens/ScreenModel.hpp"
#include "OrvaneApp/Views/Health/HealthView.hpp"
#include "OrvaneCore/Stores/TimeSeriesStore.hpp"

#include <QVBoxLayout>
#include <cmath>

namespace orvane::screens {

using namespace design;

namespace {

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
    auto& store = *model.timeSeries();
    const double now = ScreenModel::fixedNow.secondsSince1970;
    for (double t = now - 3600; t <= now; t += 60) {
        const double wave = 0.5 + 0.5 * std::sin(t / 500) * std::cos(t / 1700);
        store.record({{"temp.cpu", 52 + 18 * wave, "°C"},
                      {"temp.gpu", 47 + 9 * wave, "°C"},
                      {"temp.ssd", 38 + 2 * wave, "°C"}},
                     Date(t));
    }
}

PowerEvent event(double minutesAgo, PowerEvent::Kind kind, const char* reason,
                 std::optional<std::int64_t> charge) {
    PowerEvent made;
    made.time = ScreenModel::fixedNow.addingSeconds(-minutesAgo * 60);
    made.kind = kind;
    made.reason = reason;
    made.chargePercent = charge;
    return made;
}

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
    app.setStorageHealth(drive);

    PowerSummary power;
    power.bootTime = ScreenModel::fixedNow.addingSeconds(-3 * 86'400 - 4 * 3'600);
    power.sleepCountSinceBoot = 6;
    power.userWakeCountSinceBoot = 5;
    power.darkWakeCountSinceBoot = 1;
    app.setPowerSummary(power);
    app.setPowerEvents(std::vector<PowerEvent>{
        event(4'560, PowerEvent::Kind::boot, "Started after an update of the system.", 100),
        event(2'900, PowerEvent::Kind::sleep, "The lid was closed.", 91),
        event(2'410, PowerEvent::Kind::wake, "The lid was opened.", 88),
        event(1'480, PowerEvent::Kind::sleep, "Suspended after 15 minutes idle.", 64),
        event(1'470, PowerEvent::Kind::darkWake, "A scheduled timer woke the computer.", 64),
        event(1'020, PowerEvent::Kind::wake, "The power button was pressed.", 62),
    });

    Diagnosis diagnosis;
    diagnosis.observations = {"The processor ran at 68 °C on average over the last 10 minutes.",
                              "Code used 140 % of one core."};
    Hypothesis load;
    load.title = "A busy application";
    load.detail = "Code kept the processor busy while the temperature rose.";
    load.likelihood = Hypothesis::Likelihood::likely;
    load.evidence = {{"measurement", "Processor load 63 % over 10 minutes", "cpu.total"}};
    Hypothesis room;
    room.title = "A warm room or a covered vent";
    room.detail = "The fans turn faster than the load explains.";
    room.likelihood = Hypothesis::Likelihood::possible;
    diagnosis.hypotheses = {room, load};
    diagnosis.unknowns = {"The temperature of the room."};
    app.setDiagnosis(diagnosis);
    return hostOn(std::move(model));
}

std::unique_ptr<QWidget> buildHealthWithoutSensors() {
    auto model = std::make_unique<ScreenModel>();
    model->changeSnapshot([](SystemSnapshot& snapshot) {
        auto& thermal = snapshot.thermal;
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

} // namespace orvane::screens

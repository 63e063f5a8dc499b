/*
 * Builds the Battery screen and its charge control card in fixed states. Each builder fills a
 * screen model with a battery snapshot, a charge configuration and a control state, and the full
 * screens with a battery also get a day of history. The finished model then goes to hostOn, which
 * takes ownership and only afterwards creates the widget from it. All times derive from the screen
 * model's fixed moment, not from the clock.
 */
#include "OrvaneApp/Screens/BatteryScreens.hpp"

#include "OrvaneApp/Design/Page.hpp"
#include "OrvaneApp/Design/WindowBackdrop.hpp"
#include "OrvaneApp/Model/Charge/ChargeStateInjection.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Screens/ScreenModel.hpp"
#include "OrvaneApp/Views/Battery/BatteryView.hpp"
#include "OrvaneApp/Views/Battery/ChargeControlCard.hpp"
#include "OrvaneCore/Stores/TimeSeriesStore.hpp"

#include <QVBoxLayout>
#include <cmath>

namespace orvane::screens {

using namespace design;

namespace {

Reading measured(double value, const char* unit) {
    return Reading(value, unit, Provenance::publicAPI, MetricStatus::ok(), ScreenModel::fixedNow);
}

// A laptop battery two years old, with every figure the details card shows.
BatterySnapshot battery(double percent, ChargingState state, bool onAdapter, double watts) {
    // Starting from the empty battery means that a field not set below keeps the value it has
    // there.
    BatterySnapshot made = BatterySnapshot::noBattery();
    made.isPresent = true;
    made.chargePercent = measured(percent, "%");
    made.state = state;
    made.externalPowerConnected = onAdapter;
    made.cycleCount = measured(212, "");
    made.designCapacityMAh = measured(3950, "mAh");
    made.fullChargeCapacityMAh = measured(3421, "mAh");
    // Follows from the two capacities: 3421 / 3950 = 0.866. Change the three together.
    made.healthPercent = measured(86.6, "%");
    made.temperatureCelsius = measured(31.4, "°C");
    made.voltage = measured(12.61, "V");
    // Derived from power and voltage so that the figures agree, sign included: -9.8 W / 12.61 V is
    // about -0.78 A while discharging.
    made.amperage = measured(watts / 12.61, "A");
    made.batteryPowerWatts = measured(watts, "W");
    made.adapterWatts =
        onAdapter ? measured(65, "W")
                  : Reading::unavailable("No adapter is connected.", "W", Provenance::publicAPI);
    // In other states the remaining time stays as the empty battery has it.
    if (state == ChargingState::discharging) {
        made.timeRemainingMinutes = measured(192, "min");
    }
    return made;
}

// Charge and power every ten minutes over the last day: charged to the limit in the morning,
// a stretch on battery in the afternoon, and the adapter again since.
void storeHistory(AppModel& model, bool endOnBattery) {
    auto& store = *model.timeSeries();
    const double now = ScreenModel::fixedNow.secondsSince1970;
    double charge = 41;
    // Both ends are included: 86,400 / 600 = 144 steps give 145 samples, the last at the fixed
    // moment itself.
    for (double t = now - 86'400; t <= now; t += 600) {
        const double hoursAgo = (now - t) / 3600;
        double power = 0;
        if (endOnBattery && hoursAgo < 1.5) {
            power = -9 - 2 * std::sin(t / 900);
            charge -= 1.3;
        } else if (hoursAgo > 18 || (hoursAgo < 9 && hoursAgo > 6)) {
            // The power is chosen before the charge is raised, so it drops to 0.1 W one sample
            // after the limit is reached. From 41, sixteen steps of 2.4 give 79.4 and the
            // seventeenth is cut to 80.
            power = charge < 80 ? 24 + 3 * std::sin(t / 1300) : 0.1;
            charge = std::min(80.0, charge + 2.4);
        } else if (hoursAgo <= 12 && hoursAgo >= 9) {
            // Nineteen samples fall between twelve and nine hours ago, both included, so the
            // charge goes from 80 to 80 - 19 × 1.9 = 43.9 before the adapter returns.
            power = -8 - 3 * std::sin(t / 1700);
            charge -= 1.9;
        } else {
            power = 0.1;
        }
        store.record({{"battery.percent", charge, "%"}, {"battery.power", power, "W"}}, Date(t));
    }
    // A day is read by the hour, as the engine rolls it up.
    store.rollup(ScreenModel::fixedNow);
}

// `screen` is called once the host owns the model, and gets the model from the host. It must
// return a new widget, which the layout places under the backdrop; the zero margins let it fill
// the whole area.
std::unique_ptr<QWidget> hostOn(std::unique_ptr<ScreenModel> model,
                                const std::function<QWidget*(AppModel&)>& screen) {
    auto host = std::make_unique<ScreenModelHost>(std::move(model));
    auto* backdrop = new WindowBackdrop(Theme::good);
    auto* layout = new QVBoxLayout(backdrop);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen(host->model()));
    host->setScreen(backdrop);
    return host;
}

ChargeDaemonStatus runningStatus(std::int64_t limit, std::int64_t percent) {
    ChargeDaemonStatus status;
    status.version = 1;
    status.pid = 812;
    status.updated = ScreenModel::fixedNow.secondsSince1970 - 14;
    status.state = limit == 0 ? "off" : "active";
    status.limit = limit;
    status.percent = percent;
    // Charging is held back only when a limit is set and reached: limit 80 at 80% gives 1, limit
    // 80 at 62% gives 0, and limit 0, which also makes the state "off", gives 0 at every
    // percentage.
    status.chargingInhibited = percent >= limit && limit > 0 ? 1 : 0;
    status.adapterOn = 1;
    status.adapterKeys = true;
    return status;
}

ChargeHardwareVerification verified() {
    return {ChargeHardwareVerification::Verified{"ThinkPad X1 Carbon Gen 11"}};
}

ChargeControlState running(ChargeDaemonStatus status) {
    return {ChargeControlState::Running{std::move(status), verified()}};
}

} // namespace

std::unique_ptr<QWidget> buildBatteryNone() {
    auto model = std::make_unique<ScreenModel>();
    model->withoutBattery();
    inject(model->model().charge())
        .setChargeState({ChargeControlState::Unsupported{"This computer has no battery."}});
    return hostOn(std::move(model), [](AppModel& app) { return new BatteryView(app); });
}

std::unique_ptr<QWidget> buildBatteryWithLimit() {
    auto model = std::make_unique<ScreenModel>();
    model->changeSnapshot([](SystemSnapshot& snapshot) {
        // The snapshot has 80.2% while the service status below reports whole percents, so the two
        // differ slightly for the same charge.
        snapshot.battery = battery(80.2, ChargingState::onACNotCharging, true, 0.1);
    });
    storeHistory(model->model(), false);
    inject(model->model().charge()).setChargeConfig(ChargeConfig(80, false, std::nullopt));
    inject(model->model().charge()).setChargeState(running(runningStatus(80, 80)));
    return hostOn(std::move(model), [](AppModel& app) { return new BatteryView(app); });
}

std::unique_ptr<QWidget> buildBatteryDischarging() {
    auto model = std::make_unique<ScreenModel>();
    model->changeSnapshot([](SystemSnapshot& snapshot) {
        snapshot.battery = battery(62.4, ChargingState::discharging, false, -9.8);
        snapshot.battery.systemReportedCondition = "Normal";
    });
    // The history ends on battery here, so that the last hour and a half of the chart falls as the
    // snapshot discharges.
    storeHistory(model->model(), true);
    inject(model->model().charge()).setChargeConfig(ChargeConfig(80, false, std::nullopt));
    auto status = runningStatus(80, 62);
    status.adapterOn = 1;
    inject(model->model().charge()).setChargeState(running(status));
    model->model().outcomes().tell(ActionArea::battery, "The charge limit is now 80%.");
    return hostOn(std::move(model), [](AppModel& app) { return new BatteryView(app); });
}

// The common ground is set first: a battery at its limit, a configuration of 80% and a supported
// native limit. Each case then overrides what it needs, so a change before the switch affects
// every state that does not replace it.
std::unique_ptr<QWidget> buildChargeCard(ChargeCardState state) {
    auto model = std::make_unique<ScreenModel>();
    AppModel& app = model->model();
    // Refers to the model's own charge state, which stays in place when the unique_ptr is later
    // moved into the host.
    ChargeStateInjection charge(app.charge());
    model->changeSnapshot([](SystemSnapshot& snapshot) {
        snapshot.battery = battery(80.2, ChargingState::onACNotCharging, true, 0.1);
    });
    charge.setChargeConfig(ChargeConfig(80, false, std::nullopt));
    ChargeLimitStatus limits;
    limits.native.level = SupportLevel::supported;
    limits.native.detail = "The battery offers the kernel's charge threshold.";
    charge.setChargeLimitStatus(limits);
    switch (state) {
    case ChargeCardState::starting:
        charge.setChargeState({ChargeControlState::NotInstalled{verified()}});
        // Starting is a flag on top of the not-installed state, not a state of its own.
        charge.setChargeStarting(true);
        break;
    case ChargeCardState::checking:
        charge.setChargeState({ChargeControlState::Unsupported{"Checking…"}});
        break;
    case ChargeCardState::conflict: {
        limits.externalLimiters = {{"TLP", 85, {"/etc/tlp.conf"}}};
        // Set a second time because the status given before the switch had no external limiter in
        // it.
        charge.setChargeLimitStatus(limits);
        charge.setChargeState({ChargeControlState::Conflict{"TLP", true}});
        break;
    }
    case ChargeCardState::notInstalled:
        // Replaces the common 80% with a default configuration; the system-limit and unverified
        // cases do the same.
        charge.setChargeConfig(ChargeConfig());
        charge.setChargeState({ChargeControlState::NotInstalled{verified()}});
        break;
    case ChargeCardState::systemLimit:
        charge.setChargeConfig(ChargeConfig());
        charge.setChargeState({ChargeControlState::NotInstalled{
            {ChargeHardwareVerification::BuiltInLimit{{80, 85, 90, 95}}}}});
        break;
    case ChargeCardState::unverified:
        charge.setChargeConfig(ChargeConfig());
        charge.setChargeState({ChargeControlState::NotInstalled{
            {ChargeHardwareVerification::KeysPresentUnverified{}}}});
        break;
    case ChargeCardState::needsUpdate:
        charge.setChargeState({ChargeControlState::NeedsUpdate{verified()}});
        break;
    case ChargeCardState::notResponding:
        charge.setChargeState({ChargeControlState::InstalledNotRunning{verified()}});
        break;
    case ChargeCardState::running:
        charge.setChargeState(running(runningStatus(80, 80)));
        break;
    case ChargeCardState::applying:
        charge.setChargeState(running(runningStatus(80, 80)));
        // Caught in mid-change: the service still reports 80 while the configuration already asks
        // for 90, and the value being applied matches the configuration.
        charge.setChargeConfig(ChargeConfig(90, false, std::nullopt));
        charge.setChargeApplying(90);
        break;
    case ChargeCardState::aboveLimit:
        // At 93 with a limit of 80, runningStatus also marks charging as held back.
        charge.setChargeState(running(runningStatus(80, 93)));
        break;
    case ChargeCardState::error: {
        auto status = runningStatus(80, 80);
        // Overrides the "active" that runningStatus derived from the limit; the rest of the status
        // stays that of a running service.
        status.state = "error";
        status.lastError = "The battery refused the charge threshold.";
        charge.setChargeState(running(status));
        break;
    }
    case ChargeCardState::travel:
        // The third value is a moment, 12 × 3600 = 43,200 seconds after the fixed one; the other
        // cases leave it empty.
        charge.setChargeConfig(
            ChargeConfig(80, false, ScreenModel::fixedNow.addingSeconds(12 * 3600)));
        charge.setChargeState(running(runningStatus(80, 86)));
        break;
    }
    return hostOn(std::move(model), [](AppModel& made) {
        auto* page = new Page;
        page->sections().addWidget(new ChargeControlCard(made));
        // The stretch takes up the spare height, so the card stays at the top at its own size.
        page->sections().addStretch(1);
        return page;
    });
}

} // namespace orvane::screens

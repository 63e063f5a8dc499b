/*
 * Follows alerts from the pure rules to the model that shows them. The first tests call
 * withLatestFigures and alertStillRelevant directly with a made-up system snapshot. The AlertModel
 * tests put alerts into the store, inject a snapshot into the live state and then refresh, dismiss
 * or announce an arrival, reading the outcome from activeAlerts and the recording notifier. Ages
 * are measured back from one fixed time, to which the fixture's clock is set, so the outcome does
 * not depend on the real clock. The store and the snapshot must be in place before the list is
 * refreshed.
 */
#include "OrvaneApp/Model/Live/AlertRelevance.hpp"
#include "OrvaneApp/Model/Live/LiveStateInjection.hpp"
#include "Support/AppModelFixture.hpp"
#include "Support/RecordingNotifier.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// Seconds since 1970; the alerts' creation times and the model's clock both start from this value.
constexpr double now = 1'765'000'000;
const std::string runaway = " has been using a lot of CPU";

// Age is in seconds before now, so a larger age means an older alert. The message is made from the
// id, which lets a posted notification be matched to its alert.
SystemAlert alert(std::string id, std::string kind, double age, std::string title = "Title") {
    SystemAlert made;
    made.id = std::move(id);
    made.kind = std::move(kind);
    made.title = std::move(title);
    made.message = "Message of " + made.id;
    made.createdAt = Date(now - age);
    return made;
}

// Mostly used with small totals such as 1000, since the relevance rules look at the free share and
// not at the size.
VolumeInfo rootVolume(std::uint64_t total, std::uint64_t available) {
    VolumeInfo volume;
    volume.mountPoint = "/";
    volume.totalBytes = total;
    volume.availableBytes = available;
    volume.isRoot = true;
    return volume;
}

// A computer in a calm state: normal memory pressure, nominal heat, on external power,
// half of a root volume free.
SystemSnapshot calm() {
    SystemSnapshot snapshot = SystemSnapshot::empty();
    snapshot.memory.pressure = MemoryPressureLevel::normal;
    snapshot.thermal.state = ThermalStateLevel::nominal;
    snapshot.battery.isPresent = true;
    snapshot.battery.externalPowerConnected = true;
    // 50 percent free is far above the limit for low disk space, so disk-low alerts do not apply
    // in the calm state unless a test changes the volumes.
    snapshot.disk.volumes = {rootVolume(1000, 500)};
    return snapshot;
}

// A running charge service that is discharging the battery; adapterOn is 0 or 1 in the cases below
// and decides whether a drain alert still counts.
ChargeControlState dischargeService(std::int64_t adapterOn) {
    ChargeDaemonStatus status;
    status.discharge = true;
    status.adapterOn = adapterOn;
    return {ChargeControlState::Running{status, {}}};
}

// A low-space alert raised at 26.1 GB free tells what is free now as the space falls, and turns
// critical below half the threshold; it keeps its wording in the point above the threshold
// where it still shows; other alerts keep the words they were raised with.
TEST(AlertRelevance, ALowSpaceAlertTellsTheLatestFreeSpace) {
    SystemAlert low = alert("d1", "disk-low:/", 60, "Debian is running low on space");
    low.message = "26.1 GB free of 300 GB (8.7%).";
    low.severity = AlertSeverity::warning;
    // Builds a calm snapshot whose root volume has 300 GB in decimal units, so one percent is 3
    // GB.
    const auto at = [](std::uint64_t available) {
        SystemSnapshot snapshot = calm();
        snapshot.disk.volumes = {rootVolume(300'000'000'000, available)};
        snapshot.disk.volumes.front().name = "Debian";
        return snapshot;
    };
    const struct {
        const char* name;
        SystemSnapshot snapshot;
        std::string message;
        AlertSeverity severity;
    } cases[] = {
        {"as raised", at(26'100'000'000), "26.1 GB free of 300 GB (8.7%).", AlertSeverity::warning},
        {"the space falls", at(12'000'000'000), "12.0 GB free of 300 GB (4.0%).",
         AlertSeverity::critical},
        {"a point above the threshold", at(31'500'000'000), "31.5 GB free of 300 GB (10.5%).",
         AlertSeverity::warning},
    };
    // With a threshold of 10 percent, 26.1 of 300 GB is 8.7 percent and stays a warning; 12.0 GB
    // is 4.0 percent, below half the threshold, and turns critical; 31.5 GB is 10.5 percent,
    // inside the one point above the threshold, and is a warning. Id and title stay as raised.
    for (const auto& c : cases) {
        const SystemAlert shown = withLatestFigures(low, c.snapshot, 10);
        EXPECT_EQ(shown.message, c.message) << c.name;
        EXPECT_EQ(shown.severity, c.severity) << c.name;
        EXPECT_EQ(shown.id, low.id) << c.name;
        EXPECT_EQ(shown.title, "Debian is running low on space") << c.name;
    }
    const SystemAlert other = alert("m1", "memory-pressure", 60);
    // Even with 1 GB free, an alert of another kind comes back equal in all that its comparison
    // covers.
    EXPECT_EQ(withLatestFigures(other, at(1'000'000'000), 10), other);
    // Without a root volume there are no figures to tell, so the alert keeps its original message
    // and severity.
    SystemSnapshot noRoot = calm();
    noRoot.disk.volumes.clear();
    EXPECT_EQ(withLatestFigures(low, noRoot, 10), low);
}

TEST(AlertRelevance, KindByKind) {
    using Change = std::function<void(SystemSnapshot&)>;
    // Leaves the calm snapshot as it is, for cases decided by age or by the calm state itself.
    const Change none = [](SystemSnapshot&) {};
    const Change onBattery = [](SystemSnapshot& s) { s.battery.externalPowerConnected = false; };
    // Stands for a computer without a running charge service, so drain alerts depend on external
    // power and age alone.
    const ChargeControlState idle{ChargeControlState::Unsupported{"Checking…"}};
    struct Case {
        const char* name;
        std::string kind;
        double age;
        Change change;
        ChargeControlState charge;
        bool relevant;
    };
    // The ages sit on both sides of the limits: 3599 seconds still counts and 3600 does not for
    // the kinds that last an hour, and 21599 against 21600 does the same for kinds without a rule
    // of their own. Heat in the nominal state ends somewhere between 1200 and 1860 seconds, but in
    // the fair state it still shows after 23 hours. Swap must exceed 1,000,000 bytes per second;
    // exactly that much is not enough. An unknown pressure level keeps the alert, since nothing
    // shows that the trouble has ended.
    const Case cases[] = {
        {"pressure normal", "memory-pressure", 10, none, idle, false},
        {"pressure unknown", "memory-pressure", 10,
         [](SystemSnapshot& s) { s.memory.pressure = MemoryPressureLevel::unknown; }, idle, true},
        {"pressure warning, old", "memory-pressure", 80000,
         [](SystemSnapshot& s) { s.memory.pressure = MemoryPressureLevel::warning; }, idle, true},
        {"swap busy", "swap-activity", 3599,
         [](SystemSnapshot& s) { s.memory.swapOutBytesPerSec = 1'000'001; }, idle, true},
        {"swap at the bound", "swap-activity", 10,
         [](SystemSnapshot& s) { s.memory.swapOutBytesPerSec = 1'000'000; }, idle, false},
        {"swap busy, an hour old", "swap-activity", 3600,
         [](SystemSnapshot& s) { s.memory.swapOutBytesPerSec = 5'000'000; }, idle, false},
        {"drain on battery", "battery-drain", 100, onBattery, idle, true},
        {"drain on external power", "battery-drain", 100, none, idle, false},
        {"drain while the service discharges, adapter off", "battery-drain", 100, onBattery,
         dischargeService(0), false},
        {"drain while the service discharges, adapter on", "battery-drain", 100, onBattery,
         dischargeService(1), true},
        {"drain an hour old", "battery-drain", 3600, onBattery, idle, false},
        {"high power on battery", "high-power", 3599, onBattery, idle, true},
        {"high power plugged in", "high-power", 10, none, idle, false},
        {"heat 20 minutes old, nominal", "thermal-sustained", 1200, none, idle, true},
        {"heat 31 minutes old, nominal", "thermal-sustained", 1860, none, idle, false},
        {"heat 23 hours old, fair", "thermal-sustained", 82800,
         [](SystemSnapshot& s) { s.thermal.state = ThermalStateLevel::fair; }, idle, true},
        {"disk growth", "disk-growth", 3599, none, idle, true},
        {"disk growth, an hour old", "disk-growth", 3600, none, idle, false},
        {"measurement", "measurement", 3599, none, idle, true},
        {"disk low, root half free", "disk-low:/", 10, none, idle, false},
        {"disk low names another volume, root full", "disk-low:/media/usb", 80000,
         [](SystemSnapshot& s) { s.disk.volumes = {rootVolume(1000, 50)}; }, idle, true},
        {"disk low, root just below threshold plus one", "disk-low:/", 10,
         [](SystemSnapshot& s) { s.disk.volumes = {rootVolume(1000, 109)}; }, idle, true},
        {"disk low, root at threshold plus one", "disk-low:/", 10,
         [](SystemSnapshot& s) { s.disk.volumes = {rootVolume(1000, 110)}; }, idle, false},
        {"disk low, no root volume", "disk-low:/", 10,
         [](SystemSnapshot& s) { s.disk.volumes.clear(); }, idle, true},
        {"disk low, root of size 0", "disk-low:/", 10,
         [](SystemSnapshot& s) { s.disk.volumes = {rootVolume(0, 0)}; }, idle, true},
        {"runaway", "runaway-cpu:812:42", 3599, none, idle, true},
        {"runaway, an hour old", "runaway-cpu:812:42", 3600, none, idle, false},
        {"memory growth", "memory-growth:812:42", 3599, none, idle, true},
        {"memory growth, an hour old", "memory-growth:812:42", 3600, none, idle, false},
        {"process", "process", 3599, none, idle, true},
        {"other kind, under six hours", "fan-stuck", 21599, none, idle, true},
        {"other kind, six hours", "fan-stuck", 21600, none, idle, false},
        {"kinds compare exactly", "Memory-Pressure", 21600, none, idle, false},
    };
    for (const Case& c : cases) {
        // Each case changes a fresh calm snapshot, so nothing carries over from the case before.
        SystemSnapshot snapshot = calm();
        c.change(snapshot);
        // With diskLowPercent at 10 the alert ends at 11 percent free: 109 of 1000 is 10.9 and
        // still counts, 110 is 11.0 and does not. The root volume is what gets measured, even when
        // the kind names /media/usb. If it is absent or has size 0 there is no share to compute,
        // and the alert stays.
        const AlertRelevanceFacts facts{
            .snapshot = snapshot, .diskLowPercent = 10, .chargeState = c.charge};
        EXPECT_EQ(alertStillRelevant(alert("a", c.kind, c.age), Date(now), facts), c.relevant)
            << c.name;
    }
}

using testing::RecordingNotifier;

// Gives each test a fresh model on the fixture's services, with a notifier that records posts and
// a handle on the alert store the model reads.
class AlertModel : public ::testing::Test {
protected:
    AlertModel() {
        // Moves the clock by the difference between now and its present reading, so it ends on now
        // and the ages given to alert hold for the model as well.
        fixture.clock.advance(now - fixture.clock.now().secondsSince1970);
        auto services = fixture.services();
        services.notifier = notifier;
        // Taken before the services are moved into the model. Both then point to the same store,
        // so what a test raises is what refreshAlerts finds.
        store = services.alertStore;
        model = std::make_unique<AppModel>(std::move(services), fixture.clock);
        inject(model->live()).setSnapshot(calm());
    }

    // Stores alerts in the order given (the store refuses a kind older than one it holds).
    void raise(const std::vector<SystemAlert>& alerts) {
        for (const auto& made : alerts) {
            // A failed ASSERT leaves this helper only; the calling test goes on and fails at its
            // own checks. It also requires the helper to return void.
            ASSERT_TRUE(store->raise(made, 0)) << made.id;
        }
    }

    // Ids in the order shown, so a comparison checks the sorting together with the selection.
    std::vector<std::string> listed() const {
        std::vector<std::string> ids;
        for (const auto& shown : model->live().activeAlerts()) {
            ids.push_back(shown.id);
        }
        return ids;
    }

    testing::AppModelFixture fixture;
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
    std::shared_ptr<AlertStore> store;
    // Declared last and therefore destroyed first, while the fixture, notifier and store it was
    // built with still exist.
    std::unique_ptr<AppModel> model;
};

TEST_F(AlertModel, ListLooksBackOneDayInclusive) {
    // One day is 86400 seconds: an alert of exactly that age is listed, one second more and it is
    // gone.
    const std::pair<double, bool> cases[] = {{86399, true}, {86400, true}, {86401, false}};
    for (const auto& [age, listedNow] : cases) {
        // The ages grow from case to case, and the store refuses an alert older than one of the
        // same kind it holds, so it has to be emptied first.
        store->deleteAll();
        raise({alert("a", "memory-pressure", age)});
        // Critical pressure keeps a memory-pressure alert relevant at these ages, which leaves the
        // look-back of one day as the only thing that decides.
        inject(model->live()).setSnapshot([] {
            auto snapshot = calm();
            snapshot.memory.pressure = MemoryPressureLevel::critical;
            return snapshot;
        }());
        model->live().refreshAlerts();
        EXPECT_EQ(listed(), listedNow ? std::vector<std::string>{"a"} : std::vector<std::string>{})
            << age;
    }
}

TEST_F(AlertModel, NewestOfEachGroupThatStillApplies) {
    auto snapshot = calm();
    // 5 percent free on the root volume makes both low-disk alerts apply, the one for /media/usb
    // included.
    snapshot.disk.volumes = {rootVolume(1000, 50)};
    inject(model->live()).setSnapshot(snapshot);
    // The two node alerts share a group through their titles and the newer one stands for it. The
    // two disk-low kinds differ in their path and stay separate. The disk-growth alert is two
    // hours old, past its limit of one hour.
    raise({
        alert("node-old", "runaway-cpu:812:42", 600, "node" + runaway),
        alert("disk-root", "disk-low:/", 500),
        alert("disk-usb", "disk-low:/media/usb", 450),
        alert("python", "runaway-cpu:913:7", 400, "python" + runaway),
        alert("node-new", "runaway-cpu:990:1", 300, "node" + runaway),
        alert("stale", "disk-growth", 7200),
    });
    model->live().refreshAlerts();
    // Newest first, by ages 300, 400, 450 and 500.
    EXPECT_EQ(listed(), (std::vector<std::string>{"node-new", "python", "disk-usb", "disk-root"}));

    // Enough free space on the root volume ends both low-disk alerts together.
    snapshot.disk.volumes = {rootVolume(1000, 500)};
    inject(model->live()).setSnapshot(snapshot);
    // The list is worked out again here from the new snapshot; the store still holds the same
    // alerts.
    model->live().refreshAlerts();
    EXPECT_EQ(listed(), (std::vector<std::string>{"node-new", "python"}));
}

TEST_F(AlertModel, OnlyTheNewestHundredAreRead) {
    // 101 alerts of kinds that never group together; the oldest is outside the newest 100.
    std::vector<SystemAlert> alerts;
    // Index 0 has age 1000 and is the oldest, index 100 has age 900 and is the newest. These ages
    // are far below six hours, so relevance removes none and the limit of 100 alone drops a0.
    for (int index = 0; index <= 100; ++index) {
        alerts.push_back(
            alert("a" + std::to_string(index), "kind-" + std::to_string(index), 1000.0 - index));
    }
    raise(alerts);
    model->live().refreshAlerts();
    const auto ids = listed();
    EXPECT_EQ(ids.size(), 100u);
    EXPECT_EQ(ids.front(), "a100");
    EXPECT_EQ(ids.back(), "a1");
}

TEST_F(AlertModel, DismissTakesTheWholeGroup) {
    auto snapshot = calm();
    // Keeps the memory-pressure alerts relevant; in the calm state they would be missing from the
    // list before anything is dismissed.
    snapshot.memory.pressure = MemoryPressureLevel::warning;
    inject(model->live()).setSnapshot(snapshot);
    const auto newest = alert("m3", "memory-pressure", 100);
    // Raised from oldest to newest, since the store would refuse an m1 that came after m2 or m3.
    raise({alert("m1", "memory-pressure", 300), alert("d1", "disk-growth", 250),
           alert("m2", "memory-pressure", 200), newest});
    model->live().refreshAlerts();
    ASSERT_EQ(listed(), (std::vector<std::string>{"m3", "d1"}));

    model->live().dismiss(newest);
    // The list is already up to date after dismiss, without a call to refreshAlerts.
    EXPECT_EQ(listed(), (std::vector<std::string>{"d1"}));
    std::vector<std::string> left;
    // Asks the store itself, because dismissing m3 alone would leave m1 and m2 there to take its
    // place at the next refresh.
    for (const auto& kept : store->recent(-1, false)) {
        left.push_back(kept.id);
    }
    EXPECT_EQ(left, (std::vector<std::string>{"d1"}));
}

TEST_F(AlertModel, ArrivingAlertIsPostedByItsSettings) {
    struct Case {
        const char* name;
        std::string kind;
        bool notifications;
        bool thermal;
        bool memory;
        bool posted;
    };
    // Switching notifications off silences a runaway alert whatever else is set. The thermal
    // setting governs heat alerts, and the memory setting governs both memory-growth and
    // memory-pressure; runaway and disk-low alerts pass with those off. An alert that no longer
    // applies is not posted even with everything switched on.
    const Case cases[] = {
        {"heat, thermal alerts off", "thermal-sustained", true, false, true, false},
        {"heat, thermal alerts on", "thermal-sustained", true, true, true, true},
        {"disk low, thermal alerts off", "disk-low:/", true, false, true, true},
        {"memory growth, memory alerts off", "memory-growth:812:42", true, true, false, false},
        {"memory pressure, memory alerts off", "memory-pressure", true, true, false, false},
        {"runaway, memory alerts off", "runaway-cpu:812:42", true, true, false, true},
        {"runaway, notifications off", "runaway-cpu:812:42", false, true, true, false},
        {"no longer relevant", "disk-growth", true, true, true, false},
    };
    auto snapshot = calm();
    // Warning pressure and a root volume with 1 percent free keep the memory and disk-low kinds
    // relevant, so in those cases the settings alone decide.
    snapshot.memory.pressure = MemoryPressureLevel::warning;
    snapshot.disk.volumes = {rootVolume(1000, 10)};
    inject(model->live()).setSnapshot(snapshot);
    int index = 0;
    for (const Case& c : cases) {
        // Posts of the case before must go, or they would be counted for this one.
        notifier->posted.clear();
        model->mutateSettings([&](AppSettings& settings) {
            settings.notificationsEnabled = c.notifications;
            settings.alertOnThermalPressure = c.thermal;
            settings.alertOnMemoryPressure = c.memory;
        });
        // 4000 seconds is past the hour that disk growth lasts, which makes this the one
        // irrelevant arrival; 60 seconds is recent enough for the other kinds.
        const double age = c.kind == "disk-growth" ? 4000 : 60;
        const auto arrived = alert("n" + std::to_string(index++), c.kind, age, "Heads up");
        // Stored before it is announced, because the list that alertArrived refreshes is read from
        // the store.
        raise({arrived});
        model->live().alertArrived(arrived);
        EXPECT_EQ(notifier->posted.empty(), !c.posted) << c.name;
        // EXPECT does not stop the test, so the emptiness is asked again before front(), which is
        // undefined on an empty vector.
        if (c.posted && !notifier->posted.empty()) {
            EXPECT_EQ(notifier->posted.front(),
                      (Notification{arrived.id, "Heads up", "Message of " + arrived.id}))
                << c.name;
        }
        // The list is refreshed whether or not anything is posted.
        const auto& shown = model->live().activeAlerts();
        // The settings do not affect the list: a silenced alert is still shown, and only the
        // outdated disk-growth alert is left out.
        EXPECT_EQ(std::any_of(shown.begin(), shown.end(),
                              [&](const SystemAlert& a) { return a.id == arrived.id; }),
                  c.kind != "disk-growth")
            << c.name;
        // Some kinds occur in several cases; emptying the store keeps an earlier alert from
        // sharing a group with the next one.
        store->deleteAll();
    }
}

TEST_F(AlertModel, WithoutNotifierNothingIsPosted) {
    // These services are used as the fixture gives them, without the recording notifier that the
    // AlertModel constructor sets.
    auto services = fixture.services();
    AppModel quiet(std::move(services), fixture.clock);
    inject(quiet.live()).setSnapshot(calm());
    const auto arrived = alert("x", "runaway-cpu:1:1", 10);
    quiet.alertStore()->raise(arrived, 0);
    quiet.live().alertArrived(arrived);
    // The arrival still reaches the list, so having no notifier affects posting alone.
    EXPECT_EQ(quiet.live().activeAlerts().size(), 1u);
    EXPECT_TRUE(notifier->posted.empty());
}

} // namespace
} // namespace orvane

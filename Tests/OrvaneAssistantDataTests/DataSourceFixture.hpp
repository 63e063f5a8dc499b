/*
 * Builds AppDataSource objects for tests out of inputs the test controls: a snapshot, a clock and
 * two stores that share one SQLite database in a temporary folder. A test sets the public fields
 * and calls source(); the object it gets reads the snapshot and the clock through callbacks, so
 * each callback sees the fields as they are at that moment. The static helpers make parts to put
 * into the snapshot, and the JSON helpers take answers apart.
 */
#pragma once

#include "OrvaneAssistantData/AppDataSource.hpp"
#include "OrvaneCore/Database/Database.hpp"
#include "Support/TemporaryFolder.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orvane {

// Failed comparisons show the JSON text.
inline void PrintTo(const JSONValue& value, std::ostream* out) {
    *out << value.serialized();
}

} // namespace orvane

namespace orvane::testing {

// The member `key` of an object; null when there is none.
inline const JSONValue& member(const JSONValue& value, const std::string& key) {
    // Static, so that the reference handed back for a missing key stays valid after the call.
    static const JSONValue absent;
    const JSONValue* found = value[key];
    return found != nullptr ? *found : absent;
}

// The "name" of every entry of a list.
inline std::vector<std::string> names(const JSONValue& list) {
    std::vector<std::string> result;
    // The list must be an array and its entries must have a string "name", since neither is tested
    // before it is dereferenced.
    for (const auto& entry : *list.arrayValue()) {
        result.push_back(*member(entry, "name").stringValue());
    }
    return result;
}

// A data source over a snapshot the test sets, a clock the test moves and stores on a real
// SQLite file the test fills.
class DataSourceFixture {
public:
    DataSourceFixture() {
        // The snapshot starts at the clock's time, but moving `now` later does not move it.
        snapshot.time = now;
        snapshot.cpu.intervalSeconds = 2;
        snapshot.cpu.logicalCores = 8;
    }

    // Both callbacks capture `this`, so the fixture must outlive the source.
    std::unique_ptr<AppDataSource>
    source(std::unique_ptr<StorageAssistantProvider> provider = nullptr) {
        return std::make_unique<AppDataSource>(
            [this] {
                ++snapshotReads;
                return snapshot;
            },
            store, alerts, std::move(provider), [this] { return now; });
    }

    // The date is fixed at Date(0) and not taken from `now`, so moving the clock leaves readings
    // alike.
    static Reading ok(double value, const std::string& unit = "") {
        return Reading(value, unit, Provenance::publicAPI, MetricStatus::ok(), Date(0));
    }
    // A usable status without a number.
    static Reading okWithoutValue() {
        Reading reading = ok(0);
        reading.value.reset();
        return reading;
    }
    static Reading unavailable(const std::string& reason) {
        return Reading::unavailable(reason, "", Provenance::publicAPI, [] { return Date(0); });
    }
    static Reading unsupported(const std::string& reason) {
        return Reading::unsupported(reason, "", Provenance::publicAPI, [] { return Date(0); });
    }

    // One process of each app with the app's processor share, as a second process sample
    // has them.
    void measureApps() {
        // Replaces the whole process list, so processes added by hand must come after this call.
        snapshot.processes.clear();
        for (const AppUsage& usage : snapshot.apps) {
            ProcessSample process;
            process.appName = usage.name;
            process.cpuPercent = usage.cpuPercent;
            snapshot.processes.push_back(std::move(process));
        }
    }

    static AppUsage app(const std::string& name, double cpuPercent,
                        std::optional<double> powerMilliwatts = std::nullopt) {
        AppUsage usage;
        usage.name = name;
        usage.cpuPercent = cpuPercent;
        usage.powerMilliwatts = powerMilliwatts;
        return usage;
    }

    // Without a processor share when `cpuPercent` is nullopt. The pid is the only part of the
    // identity that varies.
    static ProcessSample process(const std::string& name, std::int32_t pid,
                                 std::optional<double> cpuPercent) {
        ProcessSample sample;
        sample.identity = ProcessIdentity{pid, 0};
        sample.name = name;
        sample.appName = name;
        sample.cpuPercent = cpuPercent;
        return sample;
    }

    static VolumeInfo rootVolume(std::uint64_t total, std::uint64_t available) {
        VolumeInfo volume;
        volume.mountPoint = "/";
        volume.totalBytes = total;
        volume.availableBytes = available;
        volume.purgeableEstimateBytes = 7;
        volume.isRoot = true;
        return volume;
    }

    // A battery whose every reading has a value.
    static BatterySnapshot battery() {
        BatterySnapshot battery = BatterySnapshot::noBattery();
        battery.isPresent = true;
        battery.chargePercent = ok(80.5);
        battery.state = ChargingState::discharging;
        battery.externalPowerConnected = false;
        battery.cycleCount = ok(312);
        battery.designCapacityMAh = ok(5000);
        // 4500 of 5000 mAh gives the 90 percent health below; the system's own figure is 88, so
        // mixing the two up would show.
        battery.fullChargeCapacityMAh = ok(4500);
        battery.healthPercent = ok(90);
        battery.systemReportedMaxCapacityPercent = ok(88);
        battery.temperatureCelsius = ok(31.25);
        battery.batteryPowerWatts = ok(-7.25);
        battery.timeRemainingMinutes = ok(100);
        return battery;
    }

    // The order of the fields matters: the database needs the folder, and the stores need the
    // database. Destruction runs backwards, so the folder goes last.
    TemporaryFolder folder;
    std::shared_ptr<Database> db = Database::open(folder.path() / "orvane.sqlite");
    std::shared_ptr<TimeSeriesStore> store = std::make_shared<TimeSeriesStore>(db);
    std::shared_ptr<AlertStore> alerts = std::make_shared<AlertStore>(db);
    Date now{1'800'000'000};
    SystemSnapshot snapshot = SystemSnapshot::empty();
    // Counts the calls of the snapshot callback; atomic, so calls from several threads are counted
    // correctly.
    std::atomic<int> snapshotReads = 0;
};

} // namespace orvane::testing

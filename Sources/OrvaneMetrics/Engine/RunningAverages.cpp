/*
 * Sums snapshot readings per metric and entity and turns the sums into mean samples for the
 * time-series store. Adding a snapshot fans out into one call per series, and a reading that is
 * missing, unknown or not finite is left out rather than counted as zero, so each series keeps its
 * own count. Taking the averages does not reset anything; the caller must clear the sums to begin
 * a new window. Application samples bypass the sums and are ranked directly from one list of apps.
 */
#include "OrvaneMetrics/Engine/RunningAverages.hpp"

#include "OrvaneMetrics/Engine/MetricSeries.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace orvane {

namespace {

const std::string noEntity;

// The value of a reading when it has a finite one.
std::optional<double> finiteValue(const Reading& reading) {
    if (reading.value && std::isfinite(*reading.value)) {
        return reading.value;
    }
    return std::nullopt;
}

// The fallback is used only when the preferred reading has no value at all. A preferred value that
// is present but not finite yields nothing.
std::optional<double> firstFinite(const Reading& preferred, const Reading& fallback) {
    if (preferred.value) {
        return finiteValue(preferred);
    }
    return finiteValue(fallback);
}

// The first `count` of `apps` by `figure`, highest first, keeping the listed order among
// equals, then only those at or above `floor`.
template <typename Figure>
std::vector<const AppUsage*> ranked(const std::vector<AppUsage>& apps, std::int64_t count,
                                    Figure figure, double floor, bool nonZero) {
    // Pointers into the caller's list avoid copying the apps, so the result is valid only while
    // that list lives unchanged.
    std::vector<const AppUsage*> order;
    order.reserve(apps.size());
    for (const auto& app : apps) {
        order.push_back(&app);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](const AppUsage* a, const AppUsage* b) { return figure(*a) > figure(*b); });
    // A negative count must become 0 before the cast below, which would turn it into a huge
    // unsigned number and keep the whole list.
    if (count < 0) {
        count = 0;
    }
    if (order.size() > static_cast<std::size_t>(count)) {
        order.resize(static_cast<std::size_t>(count));
    }
    // Filtering comes after the cut, so the result may be shorter than count. With a count of 3
    // and a floor of 1, the figures 0.4, 12 and 3 give 12 and 3.
    std::erase_if(order, [&](const AppUsage* app) {
        const double value = figure(*app);
        // With nonZero set the floor is ignored. The negated comparison also drops a NaN figure.
        return nonZero ? value == 0 : !(value >= floor);
    });
    return order;
}

} // namespace

void RunningAverages::add(const std::string& metric, const std::string& entity,
                          const std::string& unit, double value) {
    // A single NaN or infinity would spoil the sum for the rest of the window.
    if (!std::isfinite(value)) {
        return;
    }
    std::string key = metric;
    // The separator keeps pairs apart that would otherwise join to the same text, such as "a" with
    // "bc" and "ab" with "c".
    key += '\x01';
    key += entity;
    auto [entry, inserted] = entries_.try_emplace(std::move(key));
    // The unit is fixed by the first value of a series; a different unit passed later is ignored.
    if (inserted) {
        entry->second.unit = unit;
        entry->second.entity = entity;
        entry->second.metric = metric;
    }
    entry->second.sum += value;
    entry->second.n += 1;
}

void RunningAverages::add(const SystemSnapshot& snapshot) {
    namespace S = MetricSeries;
    const auto& cpu = snapshot.cpu;
    // Without a measured interval the percentages have nothing to stand on, and adding them as
    // zeros would pull the mean down. The same test guards the swap and network rates below.
    if (cpu.intervalSeconds > 0) {
        add(S::cpuTotal, noEntity, "%", cpu.totalPercent);
        add(S::cpuUser, noEntity, "%", cpu.userPercent);
        add(S::cpuSystem, noEntity, "%", cpu.systemPercent);
    }
    if (!cpu.loadAverage.empty()) {
        add(S::load1, noEntity, "", cpu.loadAverage.front());
    }

    const auto& memory = snapshot.memory;
    if (memory.totalBytes > 0) {
        add(S::memUsed, noEntity, "B", static_cast<double>(memory.usedBytes));
        add(S::memApp, noEntity, "B", static_cast<double>(memory.appBytes));
        add(S::memWired, noEntity, "B", static_cast<double>(memory.wiredBytes));
        add(S::memCompressed, noEntity, "B", static_cast<double>(memory.compressedBytes));
        add(S::memCached, noEntity, "B", static_cast<double>(memory.cachedBytes));
        // An unknown level is no measurement, so its raw number must not enter the mean.
        if (memory.pressure != MemoryPressureLevel::unknown) {
            add(S::memPressure, noEntity, "level", static_cast<double>(rawValue(memory.pressure)));
        }
        add(S::swapUsed, noEntity, "B", static_cast<double>(memory.swapUsedBytes));
        if (memory.intervalSeconds > 0) {
            add(S::swapIn, noEntity, "B/s", memory.swapInBytesPerSec);
            add(S::swapOut, noEntity, "B/s", memory.swapOutBytesPerSec);
        }
    }

    if (const auto root = snapshot.disk.root()) {
        add(S::diskUsed, noEntity, "B", static_cast<double>(root->usedBytes()));
        add(S::diskAvailable, noEntity, "B", static_cast<double>(root->availableBytes));
    }
    if (const auto value = finiteValue(snapshot.disk.readBytesPerSec)) {
        add(S::diskRead, noEntity, "B/s", *value);
    }
    if (const auto value = finiteValue(snapshot.disk.writeBytesPerSec)) {
        add(S::diskWrite, noEntity, "B/s", *value);
    }

    if (snapshot.network.intervalSeconds > 0) {
        add(S::netRx, noEntity, "B/s", snapshot.network.rxBytesPerSec);
        add(S::netTx, noEntity, "B/s", snapshot.network.txBytesPerSec);
    }
    if (const auto value = finiteValue(snapshot.gpu.utilizationPercent)) {
        add(S::gpuUtil, noEntity, "%", *value);
    }

    const auto& thermal = snapshot.thermal;
    // The state has no guard, so every snapshot adds to this series even when no sensor delivers a
    // temperature.
    add(S::thermalState, noEntity, "level", static_cast<double>(rawValue(thermal.state)));
    if (const auto value = finiteValue(thermal.cpuTemperature)) {
        add(S::tempCPU, noEntity, "\u00B0C", *value);
    }
    if (const auto value = finiteValue(thermal.gpuTemperature)) {
        add(S::tempGPU, noEntity, "\u00B0C", *value);
    }
    if (const auto value = finiteValue(thermal.ssdTemperature)) {
        add(S::tempSSD, noEntity, "\u00B0C", *value);
    }
    const auto& battery = snapshot.battery;
    // Stands outside the isPresent test below because the thermal sensors can supply the value on
    // their own; the system power further down works the same way.
    if (const auto value = firstFinite(battery.temperatureCelsius, thermal.batteryTemperature)) {
        add(S::tempBattery, noEntity, "\u00B0C", *value);
    }
    for (const auto& fan : thermal.fans) {
        // The fan's index is the entity, so each fan gets its own series instead of being averaged
        // with the others.
        add(S::fanRPM, std::to_string(fan.index), "rpm", fan.rpm);
    }
    if (const auto value = firstFinite(battery.systemLoadWatts, thermal.systemPowerWatts)) {
        add(S::powerSystem, noEntity, "W", *value);
    }
    if (battery.isPresent) {
        if (const auto value = finiteValue(battery.chargePercent)) {
            add(S::batteryPercent, noEntity, "%", *value);
        }
        if (const auto value = finiteValue(battery.batteryPowerWatts)) {
            add(S::batteryPower, noEntity, "W", *value);
        }
        if (const auto value = finiteValue(battery.healthPercent)) {
            add(S::batteryHealth, noEntity, "%", *value);
        }
        if (const auto value = finiteValue(battery.cycleCount)) {
            add(S::batteryCycles, noEntity, "", *value);
        }
    }
}

std::vector<TimeSeriesStore::Sample> RunningAverages::averages() const {
    std::vector<TimeSeriesStore::Sample> samples;
    samples.reserve(entries_.size());
    for (const auto& [key, entry] : entries_) {
        if (entry.n >= 1) {
            // Divides by the number of values this series received, not by the number of passes:
            // 40 and 50 from two of five passes give 45, not 18.
            samples.emplace_back(entry.metric, entry.sum / static_cast<double>(entry.n), entry.unit,
                                 entry.entity);
        }
    }
    return samples;
}

// The three rankings are independent, so one app can appear in up to three rows. A topEntityCount
// of 8 gives at most 24 samples.
std::vector<TimeSeriesStore::Sample>
RunningAverages::applicationSamples(const std::vector<AppUsage>& apps,
                                    std::int64_t topEntityCount) {
    std::vector<TimeSeriesStore::Sample> samples;
    // Apps below 1 percent are left out even when fewer than topEntityCount remain.
    for (const auto* app : ranked(
             apps, topEntityCount, [](const AppUsage& a) { return a.cpuPercent; }, 1, false)) {
        samples.emplace_back(MetricSeries::appCPU, app->cpuPercent, "%", app->name);
    }
    // Memory has no floor; only apps that report exactly 0 bytes are dropped.
    for (const auto* app : ranked(
             apps, topEntityCount,
             [](const AppUsage& a) { return static_cast<double>(a.memoryBytes); }, 0, true)) {
        samples.emplace_back(MetricSeries::appMemory, static_cast<double>(app->memoryBytes), "B",
                             app->name);
    }
    // An app without a power figure ranks as 0 and then fails the floor of 1 milliwatt, so no row
    // is written for it.
    for (const auto* app : ranked(
             apps, topEntityCount, [](const AppUsage& a) { return a.powerMilliwatts.value_or(0); },
             1, false)) {
        samples.emplace_back(MetricSeries::appPower, app->powerMilliwatts.value_or(0), "mW",
                             app->name);
    }
    return samples;
}

} // namespace orvane

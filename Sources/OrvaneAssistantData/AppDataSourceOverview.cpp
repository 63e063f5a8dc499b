/*
 * Builds a JSON picture of the machine as it is now, from one snapshot and the stored alerts.
 * systemOverview takes the snapshot once and hands it to the helpers, so CPU, memory, heat,
 * battery and the two rankings all describe the same moment. A reading that cannot be given
 * becomes a missing value with a reason instead of a zero that could pass for a measurement.
 * Hardware and disk work differently: their keys are left out when the source has nothing. Alerts
 * come from their own store, and its failure costs only that list.
 */
#include "OrvaneAssistantData/AppDataSource.hpp"
#include "OrvaneAssistantData/Internal/RankedDescending.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

namespace orvane {

namespace {

constexpr std::size_t rankedApps = 5;
constexpr std::int64_t alertsLooked = 5;
constexpr double alertAgeSeconds = 86'400;

// The unknown case leaves the switch and shares the last return with any value outside the
// enumeration. There is no default label, so a compiler can still warn when a new level lacks a
// case.
std::string_view pressureText(MemoryPressureLevel level) {
    switch (level) {
    case MemoryPressureLevel::normal:
        return "normal";
    case MemoryPressureLevel::warning:
        return "warning";
    case MemoryPressureLevel::critical:
        return "critical";
    case MemoryPressureLevel::unknown:
        break;
    }
    return "unknown";
}

// A value outside the enumeration reads as "nominal" here, whereas pressureText has an "unknown"
// to fall back on.
std::string_view thermalStateText(ThermalStateLevel level) {
    switch (level) {
    case ThermalStateLevel::fair:
        return "fair";
    case ThermalStateLevel::serious:
        return "serious";
    case ThermalStateLevel::critical:
        return "critical";
    case ThermalStateLevel::nominal:
        break;
    }
    return "nominal";
}

// At most five apps, highest CPU share first. Apps at zero stay in the list, so seven idle apps
// still give five entries; topEnergy leaves such apps out.
JSONValue topCPU(const SystemSnapshot& snapshot) {
    JSONValue::Array list;
    const auto order =
        rankedDescending(snapshot.apps, [](const AppUsage& app) { return app.cpuPercent; });
    for (const auto* app : order) {
        // Tested before the push, so the sixth app ends the loop without being added.
        if (list.size() == rankedApps) {
            break;
        }
        // Before a second process sample there is no share: absent, not 0.
        list.push_back(
            JSONValue::object({{"name", app->name},
                               {"cpu_percent", hasProcessorShare(snapshot, *app)
                                                   ? AppDataSource::rounded(app->cpuPercent, 1)
                                                   : AppDataSource::missing("not measured yet")}}));
    }
    return list;
}

JSONValue thermalObject(const ThermalSnapshot& thermal) {
    JSONValue fanRPM;
    // The first fan stands for the machine: fans at 1200 and 1350 rpm answer 1200. front() is
    // undefined on an empty list, so this test has to come first.
    if (!thermal.fans.empty()) {
        fanRPM = AppDataSource::rounded(thermal.fans.front().rpm, 0);
    } else {
        // The recorded reason is preferred; the fixed text is used only when the status gives
        // none.
        fanRPM = AppDataSource::missing(thermal.fanStatus.reason().value_or("no fan data"));
    }
    return JSONValue::object({
        {"state", thermalStateText(thermal.state)},
        {"cpu_temperature_c", AppDataSource::reading(thermal.cpuTemperature, 0)},
        {"cpu_temperature_note", "average of the CPU sensors, smoothed over about 10 s"},
        {"cpu_peak_sensor_c", thermal.cpuPeakTemperature
                                  ? AppDataSource::reading(*thermal.cpuPeakTemperature, 0)
                                  : AppDataSource::missing("no single-sensor peak")},
        {"gpu_temperature_c", AppDataSource::reading(thermal.gpuTemperature, 0)},
        {"fan_rpm", std::move(fanRPM)},
        {"system_power_watts", AppDataSource::reading(thermal.systemPowerWatts, 1)},
    });
}

} // namespace

// Stands in for the whole overview, not for one field, while no sampling interval has been
// measured.
JSONValue AppDataSource::notYetSampled() {
    return missing("Kestrin has not completed its first sampling interval yet");
}

JSONValue AppDataSource::batteryAbsent() {
    return JSONValue::object({{"present", false}, {"reason", "This computer has no battery"}});
}

// At most five apps that report a power above zero, highest first. Apps with 900, none, 0 and 300
// mW are ordered 900, 300, none, 0 and give two entries.
JSONValue AppDataSource::topEnergy(const SystemSnapshot& snapshot) {
    // The zero serves the ordering only: it puts apps without a reading behind every positive one,
    // so they cannot use up the five places.
    const auto power = [](const AppUsage& app) { return app.powerMilliwatts.value_or(0); };
    JSONValue::Array list;
    for (const auto* app : rankedDescending(snapshot.apps, power)) {
        if (list.size() == rankedApps) {
            break;
        }
        // An absent reading was ranked as zero, so it is told apart again here before the optional
        // is dereferenced.
        if (app->powerMilliwatts && *app->powerMilliwatts > 0) {
            list.push_back(JSONValue::object(
                {{"name", app->name}, {"power_watts", watts(*app->powerMilliwatts)}}));
        }
    }
    // Reached with no apps at all as well as with no positive reading; the caller gets a reason
    // instead of an empty list.
    if (list.empty()) {
        return missing("per-process energy is not reported on this computer");
    }
    return list;
}

// Of the five newest undismissed alerts, those of the last day: an older one among them is
// dropped, not replaced by a sixth.
JSONValue AppDataSource::recentAlerts() const {
    std::vector<SystemAlert> newest;
    // Without a store, or when its query throws, the list stays empty and the rest of the overview
    // is still answered.
    if (alerts_) {
        try {
            newest = alerts_->recent(alertsLooked, false);
        } catch (...) {
            newest.clear();
        }
    }
    JSONValue::Array list;
    for (const auto& alert : newest) {
        // The comparison is strict: an alert exactly 86,400 seconds old is dropped, one a second
        // younger is kept.
        if (alert.createdAt > clock_().addingSeconds(-alertAgeSeconds)) {
            list.push_back(JSONValue::object({{"severity", rawValue(alert.severity)},
                                              {"title", alert.title},
                                              {"message", alert.message}}));
        }
    }
    return list;
}

// The stop token is unnamed and not consulted, so a started overview runs to its end. An exception
// leaving a noexcept function would end the process, which is why the whole body runs inside
// guarded.
JSONValue AppDataSource::systemOverview(std::stop_token) noexcept {
    return guarded([&] {
        const SystemSnapshot snapshot = latest_();
        // Written as a negation so that an interval that is not a number is turned away together
        // with zero and negative ones; `<= 0` would let it through.
        if (!(snapshot.cpu.intervalSeconds > 0)) {
            return notYetSampled();
        }
        const auto report = capabilityReport();

        JSONValue::Object overview;
        if (report) {
            const auto& hardware = report->hardware;
            overview["hardware"] = JSONValue::object({{"model", hardware.model},
                                                      {"chip", hardware.chip},
                                                      {"memory_bytes", hardware.memoryBytes},
                                                      {"os_version", hardware.osVersion}});
        }
        const auto& cpu = snapshot.cpu;
        overview["cpu"] = JSONValue::object({
            {"usage_percent", rounded(cpu.totalPercent, 1)},
            {"logical_cores", cpu.logicalCores},
            {"provenance", "publicAPI"},
            {"sample_interval_seconds", rounded(cpu.intervalSeconds, 1)},
        });
        const auto& memory = snapshot.memory;
        overview["memory"] = JSONValue::object({
            {"used_bytes", memory.usedBytes},
            {"total_bytes", memory.totalBytes},
            {"compressed_bytes", memory.compressedBytes},
            {"cached_bytes", memory.cachedBytes},
            {"pressure", pressureText(memory.pressure)},
        });
        overview["swap"] = JSONValue::object({
            {"used_bytes", memory.swapUsedBytes},
            {"total_bytes", memory.swapTotalBytes},
            {"swapin_bytes_per_sec", rounded(memory.swapInBytesPerSec, 0)},
            {"swapout_bytes_per_sec", rounded(memory.swapOutBytesPerSec, 0)},
        });
        // Without a root volume the "disk" key is absent, so a reader must not count on it.
        if (const auto root = snapshot.disk.root()) {
            overview["disk"] = JSONValue::object({{"total_bytes", root->totalBytes},
                                                  {"available_bytes", root->availableBytes},
                                                  {"used_bytes", root->usedBytes()}});
        }
        overview["thermal"] = thermalObject(snapshot.thermal);

        const auto& battery = snapshot.battery;
        if (!battery.isPresent) {
            overview["battery"] = batteryAbsent();
        } else {
            const auto& reported = battery.systemReportedMaxCapacityPercent;
            // The system's own figure is used unless its status carries a reason against it; then
            // healthPercent takes its place.
            const auto& health = reported.status.reason() ? battery.healthPercent : reported;
            // Charging and power source are judged separately, so a battery that is on the adapter
            // but not in the charging state gives charging false and "adapter".
            overview["battery"] = JSONValue::object({
                {"percent", reading(battery.chargePercent, 0)},
                {"charging", battery.state == ChargingState::charging},
                {"power_source", battery.externalPowerConnected ? "adapter" : "battery"},
                {"cycle_count", reading(battery.cycleCount, 0)},
                {"health_percent", reading(health, 0)},
            });
        }
        overview["network"] = JSONValue::object({
            {"download_bytes_per_sec", rounded(snapshot.network.rxBytesPerSec, 0)},
            {"upload_bytes_per_sec", rounded(snapshot.network.txBytesPerSec, 0)},
        });
        overview["uptime_seconds"] = rounded(snapshot.uptimeSeconds, 0);
        overview["top_cpu"] = topCPU(snapshot);
        overview["top_energy"] = topEnergy(snapshot);
        // The two scales differ by the number of logical cores: on eight cores, an app that fills
        // two of them shows 200 in top_cpu but adds 25 to usage_percent.
        overview["cpu_percent_note"] =
            "per-process and per-app cpu_percent: 100 = one logical core; cpu.usage_percent: "
            "100 = all cores";
        overview["alerts"] = recentAlerts();
        // The explicit JSONValue is needed: the lambda's return type is deduced, and each return
        // must give the same type as notYetSampled.
        return JSONValue(std::move(overview));
    });
}

} // namespace orvane

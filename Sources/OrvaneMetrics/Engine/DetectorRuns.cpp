/*
 * Feeds readings from a snapshot into bounded histories and runs the alert detectors over them,
 * handing each alert straight to the caller. System readings and per-process readings have
 * separate entry points, and both rely on the same histories staying in time order, so passes must
 * come with advancing times. Quickly changing values are recorded on each pass that has them,
 * while slow ones are thinned by a minimum spacing.
 */
#include "OrvaneMetrics/Engine/DetectorRuns.hpp"

#include "OrvaneMetrics/Alerts/Detectors.hpp"
#include "OrvaneMetrics/Engine/BoundedHistory.hpp"

#include <algorithm>
#include <set>

namespace orvane {

namespace {

void deliver(const std::optional<SystemAlert>& alert, const DetectorRuns::Raise& raise) {
    if (alert) {
        raise(*alert);
    }
}

// An empty history takes its first point at once; after that exactly 60 seconds is enough and 59
// is not. At this spacing 120 points cover about two hours or more.
bool spacedEnough(const std::vector<TimedValue>& history, Date now) {
    return history.empty() ||
           now.secondsSince(history.back().time) >= DetectorRuns::slowSpacingSeconds;
}

} // namespace

void DetectorRuns::runSystem(const SystemSnapshot& snapshot, Date now,
                             const AlertThresholds& thresholds, const Raise& raise) {
    BoundedHistory::push(thermalHistory,
                         {now, static_cast<double>(rawValue(snapshot.thermal.state))}, shortLimit);
    deliver(Detectors::sustainedThermal(thermalHistory, thresholds), raise);

    const auto current = snapshot.memory.pressure;
    // An unknown level is neither compared nor remembered, so a change that spans an unknown
    // reading is still compared with the last known level.
    if (current != MemoryPressureLevel::unknown) {
        if (lastPressure != MemoryPressureLevel::unknown) {
            deliver(Detectors::memoryPressureChange(lastPressure, snapshot.memory, now), raise);
        }
        lastPressure = current;
    }

    if (snapshot.memory.intervalSeconds > 0) {
        BoundedHistory::push(swapOutHistory, {now, snapshot.memory.swapOutBytesPerSec}, shortLimit);
        deliver(Detectors::swapThrash(swapOutHistory, thresholds), raise);
    }

    if (const auto root = snapshot.disk.root()) {
        // Low space is checked on every pass with a root volume, but growth only when a new point
        // was recorded, since its history is otherwise unchanged.
        deliver(Detectors::diskLow(*root, thresholds, now), raise);
        if (spacedEnough(diskHistory, now)) {
            BoundedHistory::push(diskHistory, {now, static_cast<double>(root->usedBytes())},
                                 diskLimit);
            deliver(Detectors::diskGrowth(root->name, diskHistory, thresholds), raise);
        }
    }

    const auto& battery = snapshot.battery;
    const auto power = battery.systemLoadWatts.value ? battery.systemLoadWatts.value
                                                     : snapshot.thermal.systemPowerWatts.value;
    if (power) {
        BoundedHistory::push(powerHistory, {now, *power}, shortLimit);
        deliver(Detectors::highPower(powerHistory, thresholds), raise);
    }

    if (battery.isPresent && battery.chargePercent.value) {
        // Dropping the points here keeps a drain from being measured across a charge. The return
        // leaves the whole method, so a check added after the battery would be skipped on mains
        // power.
        if (battery.state != ChargingState::discharging) {
            batteryHistory.clear();
            return;
        }
        if (spacedEnough(batteryHistory, now)) {
            BoundedHistory::push(batteryHistory, {now, *battery.chargePercent.value}, slowLimit);
        }
        deliver(Detectors::batteryDrain(batteryHistory, thresholds), raise);
    }
}

void DetectorRuns::runProcesses(const SystemSnapshot& snapshot, Date now,
                                const AlertThresholds& thresholds, const Raise& raise) {
    std::set<std::string> seen;
    for (const auto& process : snapshot.processes) {
        if (!process.cpuPercent) {
            continue;
        }
        const auto share = *process.cpuPercent;
        auto key = process.identity.key();
        auto found = processCPUHistory.find(key);
        // Low readings matter only for a process already being followed, where they count towards
        // its quiet run; others never get an entry.
        if (share < thresholds.runawayCPUPercent && found == processCPUHistory.end()) {
            continue;
        }
        seen.insert(key);
        if (found == processCPUHistory.end()) {
            found = processCPUHistory.emplace(key, ProcessHistory{process.name, {}}).first;
        }
        auto& points = found->second.points;
        BoundedHistory::push(points, {now, share}, shortLimit);
        deliver(Detectors::runawayCPU(process.name, key, points, thresholds), raise);
        // With a limit of 80, the points 95, 10, 10, 10, 10, 10 keep the history because 95 is
        // still among the last six. One more 10 pushes it out of that window and the entry is
        // erased. The reference to the points is invalid after that.
        const auto recent = std::min(points.size(), quietPoints);
        const bool quiet = std::all_of(
            points.end() - static_cast<std::ptrdiff_t>(recent), points.end(),
            [&](const TimedValue& point) { return point.value < thresholds.runawayCPUPercent; });
        if (quiet) {
            processCPUHistory.erase(found);
        }
    }
    // A process listed without a CPU figure was skipped before being marked as seen, so it loses
    // its history just like one that has exited.
    std::erase_if(processCPUHistory,
                  [&](const auto& entry) { return !seen.contains(entry.first); });

    std::vector<const AppUsage*> largest;
    largest.reserve(snapshot.apps.size());
    for (const auto& app : snapshot.apps) {
        largest.push_back(&app);
    }
    std::stable_sort(largest.begin(), largest.end(), [](const AppUsage* a, const AppUsage* b) {
        return a->memoryBytes > b->memoryBytes;
    });
    if (largest.size() > followedApplications) {
        largest.resize(followedApplications);
    }
    std::set<std::string> names;
    for (const auto* app : largest) {
        // The name is noted before the spacing check, otherwise a pass that comes too soon would
        // delete the history below. Two applications with one name share a history, and the larger
        // one comes first and supplies the point.
        names.insert(app->name);
        auto& history = appMemoryHistory[app->name];
        if (!spacedEnough(history, now)) {
            continue;
        }
        BoundedHistory::push(history, {now, static_cast<double>(app->memoryBytes)}, slowLimit);
        deliver(Detectors::memoryGrowth(app->name, history, thresholds), raise);
    }
    std::erase_if(appMemoryHistory,
                  [&](const auto& entry) { return !names.contains(entry.first); });
}

void DetectorRuns::forgetAfterSuspension() {
    // The last known memory pressure is kept as well, so the first known level afterwards is
    // compared with the one from before the gap.
    processCPUHistory.clear();
    swapOutHistory.clear();
    powerHistory.clear();
    thermalHistory.clear();
    batteryHistory.clear();
}

} // namespace orvane

/*
 * Decides from an alert's kind, its age and the latest readings whether it still belongs in the
 * list, restates a low-disk alert with current figures, and tells whether a kind may notify under
 * the user's switches. The functions keep no state; kinds are matched by exact name or by prefix.
 */
#include "OrvaneApp/Model/Live/AlertRelevance.hpp"

#include "OrvaneMetrics/Alerts/AlertThresholds.hpp"
#include "OrvaneMetrics/Alerts/Detectors.hpp"

#include <string_view>
#include <variant>

namespace orvane {

namespace {

constexpr double hour = 3600;
constexpr double halfHour = 1800;
constexpr double sixHours = 21600;

// The charge service runs the battery down with the adapter switched off: the drain is
// wanted, not a fault.
bool dischargingOnPurpose(const ChargeControlState& state) {
    // Any state other than running yields null and so counts as no deliberate discharge.
    const auto* running = std::get_if<ChargeControlState::Running>(&state.value);
    return running != nullptr && running->status.discharge && running->status.adapterOn == 0;
}

bool rootVolumeLow(const SystemSnapshot& snapshot, double diskLowPercent) {
    const auto root = snapshot.disk.root();
    // Without a usable reading the alert stays, since nothing shows that space has recovered; this
    // also avoids dividing by zero.
    if (!root || root->totalBytes == 0) {
        return true;
    }
    const double freePercent =
        static_cast<double>(root->availableBytes) / static_cast<double>(root->totalBytes) * 100.0;
    // The extra point keeps an alert from flickering around its threshold: with 10 percent set,
    // 10.5 free keeps it and 11 lets it go.
    return freePercent < diskLowPercent + 1;
}

} // namespace

bool alertStillRelevant(const SystemAlert& alert, Date now, const AlertRelevanceFacts& facts) {
    const double age = now.secondsSince(alert.createdAt);
    const std::string_view kind = alert.kind;
    const auto& snapshot = facts.snapshot;
    const bool onBattery = !snapshot.battery.externalPowerConnected;

    if (kind == "memory-pressure") {
        return snapshot.memory.pressure != MemoryPressureLevel::normal;
    }
    if (kind == "swap-activity") {
        // Both must hold: swapping that has calmed down ends the alert early, and an hour ends it
        // regardless.
        return age < hour && snapshot.memory.swapOutBytesPerSec > 1'000'000;
    }
    if (kind == "battery-drain") {
        return age < hour && onBattery && !dischargingOnPurpose(facts.chargeState);
    }
    if (kind == "high-power") {
        return age < hour && onBattery;
    }
    if (kind == "thermal-sustained") {
        // Kept for the first half hour whatever the temperature state, then only while that state
        // is not nominal.
        return age < halfHour || snapshot.thermal.state != ThermalStateLevel::nominal;
    }
    if (kind == "disk-growth" || kind == "measurement") {
        return age < hour;
    }
    if (kind.starts_with("disk-low:")) {
        return rootVolumeLow(snapshot, facts.diskLowPercent);
    }
    if (kind.starts_with("runaway-cpu:") || kind.starts_with("memory-growth:") ||
        kind == "process") {
        return age < hour;
    }
    // Kinds without a rule above lapse after six hours.
    return age < sixHours;
}

SystemAlert withLatestFigures(SystemAlert alert, const SystemSnapshot& snapshot,
                              double diskLowPercent) {
    const auto root = snapshot.disk.root();
    if (!alert.kind.starts_with("disk-low:") || !root) {
        return alert;
    }
    // The alert stays a point above its threshold, where the detector would no longer raise
    // it: the words come from a threshold nothing is above, the severity from the real one.
    AlertThresholds wording;
    wording.diskLowPercent = 101;
    if (const auto restated = Detectors::diskLow(*root, wording, alert.createdAt)) {
        alert.title = restated->title;
        alert.message = restated->message;
        alert.evidence = restated->evidence;
    }
    AlertThresholds real;
    real.diskLowPercent = diskLowPercent;
    // If the real threshold raises nothing, the alert keeps the severity it came with.
    if (const auto raised = Detectors::diskLow(*root, real, alert.createdAt)) {
        alert.severity = raised->severity;
    }
    return alert;
}

bool alertKindMayNotify(const std::string& kind, bool alertOnThermalPressure,
                        bool alertOnMemoryPressure) {
    if (kind.starts_with("thermal")) {
        return alertOnThermalPressure;
    }
    // The prefix covers "memory-growth:" alerts as well as "memory-pressure", so one switch
    // governs both.
    if (kind.starts_with("memory")) {
        return alertOnMemoryPressure;
    }
    return true;
}

} // namespace orvane

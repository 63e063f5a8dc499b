#pragma once

#include "OrvaneCore/Records/SystemAlert.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneMetrics/Alerts/AlertThresholds.hpp"
#include "OrvaneMetrics/Alerts/TimedValue.hpp"
#include "OrvaneMetrics/Snapshots/MemoryPressureLevel.hpp"
#include "OrvaneMetrics/Snapshots/SystemSnapshot.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The bounded histories the detectors read, fed from each pass, and the runs of the detectors
// over them. Every alert a detector returns goes to the `raise` callback at once.
//
// Invariants: every history is oldest first and within its limit; a process is followed only
// from its first point at or above the runaway limit until six quiet points or a pass that
// does not show it; only the 25 largest applications have memory histories.
class DetectorRuns {
public:
    using Raise = std::function<void(const SystemAlert&)>;

    struct ProcessHistory {
        std::string name;
        std::vector<TimedValue> points;
    };

    static constexpr std::int64_t shortLimit = 720;
    static constexpr std::int64_t diskLimit = 180;
    static constexpr std::int64_t slowLimit = 120;
    static constexpr double slowSpacingSeconds = 60;
    static constexpr std::size_t quietPoints = 6;
    static constexpr std::size_t followedApplications = 25;

    // Heat, memory pressure, swap, disk, power and battery, in that order.
    void runSystem(const SystemSnapshot& snapshot, Date now, const AlertThresholds& thresholds,
                   const Raise& raise);
    // Runaway processes and growing applications of a process pass.
    void runProcesses(const SystemSnapshot& snapshot, Date now, const AlertThresholds& thresholds,
                      const Raise& raise);
    // After sampling was suspended: the histories that must not span the gap are emptied; disk
    // and application memory are kept.
    void forgetAfterSuspension();

    std::vector<TimedValue> thermalHistory;
    std::vector<TimedValue> swapOutHistory;
    std::vector<TimedValue> diskHistory;
    std::vector<TimedValue> powerHistory;
    std::vector<TimedValue> batteryHistory;
    std::map<std::string, ProcessHistory> processCPUHistory;
    std::map<std::string, std::vector<TimedValue>> appMemoryHistory;
    MemoryPressureLevel lastPressure = MemoryPressureLevel::unknown;
};

} // namespace orvane

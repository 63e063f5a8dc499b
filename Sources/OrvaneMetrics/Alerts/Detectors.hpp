#pragma once

#include "OrvaneCore/Records/SystemAlert.hpp"
#include "OrvaneMetrics/Alerts/AlertThresholds.hpp"
#include "OrvaneMetrics/Alerts/TimedValue.hpp"
#include "OrvaneMetrics/Snapshots/MemoryPressureLevel.hpp"
#include "OrvaneMetrics/Snapshots/MemorySnapshot.hpp"
#include "OrvaneMetrics/Snapshots/VolumeInfo.hpp"

#include <optional>
#include <string>
#include <vector>

// Pure functions from short histories (oldest first) to an alert for the user, or nothing.
// A history or limit that is not a finite number where a text needs a figure gives nothing.
namespace orvane::Detectors {

using History = std::vector<TimedValue>;

// A process that kept at least the limit of one core busy for the limit's time.
std::optional<SystemAlert> runawayCPU(const std::string& processName, const std::string& key,
                                      const History& history, const AlertThresholds& thresholds);
// An application whose memory grew steadily by the limit over the limit's time.
std::optional<SystemAlert> memoryGrowth(const std::string& name, const History& history,
                                        const AlertThresholds& thresholds);
// Memory pressure rising into warning or critical.
std::optional<SystemAlert> memoryPressureChange(MemoryPressureLevel previous,
                                                const MemorySnapshot& current, Date at);
// The thermal state at serious or worse for the limit's time.
std::optional<SystemAlert> sustainedThermal(const History& history,
                                            const AlertThresholds& thresholds);
// A volume whose free share is below the limit.
std::optional<SystemAlert> diskLow(const VolumeInfo& volume, const AlertThresholds& thresholds,
                                   Date at);
// Used space growing at the hourly limit within the last hour.
std::optional<SystemAlert> diskGrowth(const std::string& volumeName, const History& history,
                                      const AlertThresholds& thresholds);
std::optional<SystemAlert> highPower(const History& history, const AlertThresholds& thresholds);
std::optional<SystemAlert> batteryDrain(const History& history, const AlertThresholds& thresholds);
std::optional<SystemAlert> swapThrash(const History& history, const AlertThresholds& thresholds);

// The process name of a runaway processor alert; absent for any other alert.
std::optional<std::string> runawayProcessName(const SystemAlert& alert);

} // namespace orvane::Detectors

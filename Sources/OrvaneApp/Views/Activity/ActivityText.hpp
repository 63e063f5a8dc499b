#pragma once
// The Activity screen's texts, from the latest snapshot and the model's counts.

#include "OrvaneApp/Views/Activity/ActivityRules.hpp"
#include "OrvaneMetrics/CPULimits/CPULimitRule.hpp"
#include "OrvaneMetrics/Snapshots/SystemSnapshot.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The page header's one-sentence headline about the current load; `limitedAppsRunning`
// programs are held under a CPU limit now.
std::string activityHeadline(const SystemSnapshot& snapshot, std::size_t limitedAppsRunning);
// How many CPU-limit rules hold a running program now: an enabled rule with at least one of
// `processes`. A rule whose program is not running keeps nothing under its limit.
std::size_t limitedAppsRunning(const std::vector<CPULimitRule>& rules,
                               const std::vector<ProcessSample>& processes);

// "Limits", or "Limits 3" when limits or policies are in force.
std::string limitsTabLabel(std::size_t cpuLimitCount, std::size_t activePolicyCount);

// The figures of one metric card.
struct CardFigures {
    std::string value;
    std::string unit;
    std::string caption;

    friend bool operator==(const CardFigures&, const CardFigures&) = default;
};

std::string_view cardTitle(ActivityMetric metric);
CardFigures cardFigures(ActivityMetric metric, const SystemSnapshot& snapshot);
// "CPU: 42 %, 8 cores".
std::string cardAccessibleLabel(ActivityMetric metric, const CardFigures& figures);
std::string_view cardAccessibleHint(bool expanded);

// The history chart's card title ("Processor", "Memory", "Network", "Power and heat").
std::string_view chartTitle(ActivityMetric metric);
// "Most in this week"; `rangeLabel` is the picker's label ("Week").
std::string mostInRangeHeading(std::string_view rangeLabel);
// The heat level's word: "Nominal", "Fair", "Serious", "Critical", or empty.
std::string heatLabel(double level);
// A value on the chart's axis and in its hover.
std::string chartValueText(ActivityMetric metric, double value);
// A ranked application's average or peak.
std::string rankedValueText(ActivityMetric metric, double value);
// "Waiting to run": the one-minute load average, or the em dash.
std::string waitingToRunText(const CPUSnapshot& cpu);
// The note below the memory bar.
std::string memoryNote(const MemorySnapshot& memory);

// Core bars.
std::string coreToolTip(std::size_t index, double percent);
std::string coreAccessibleLabel(std::size_t index, double percent);
// "8 cores: 4 for performance, 4 for efficiency.", or nothing when the hardware is not known.
std::optional<std::string> coreCountText(std::size_t bars,
                                         std::optional<std::int64_t> performanceCores,
                                         std::optional<std::int64_t> efficiencyCores);

// One row of the interface list.
struct InterfaceRowText {
    std::string name;
    std::string download;
    std::string upload;
    std::string totals;

    friend bool operator==(const InterfaceRowText&, const InterfaceRowText&) = default;
};
InterfaceRowText interfaceRowText(const InterfaceRate& rate, const std::string& displayName);

// "↓ 1.2 MB/s  ↑ 0 B/s".
std::string processNetworkText(const ProcessSample& process);

namespace ActivityText {
inline constexpr const char* title = "Activity";
inline constexpr const char* firstMeasurements = "Taking the first measurements…";
inline constexpr const char* processes = "Processes";
inline constexpr const char* rangeToolTip = "How far back the charts go";
inline constexpr const char* powerNote = "The whole computer's draw, and below it how hot it ran: "
                                         "the system slows the processor down only when the heat "
                                         "line rises above Normal.";
inline constexpr const char* networkOff = "Which app uses the network is measured only if you "
                                          "ask: it costs a little CPU every 30 seconds.";
inline constexpr const char* measure = "Measure per process";
inline constexpr const char* byProcess = "By process";
// Only TCP keeps byte counters per connection here: a process that used only UDP shows none.
inline constexpr const char* noProcessUsedNetwork =
    "No TCP traffic by process in the last sample (taken about every 30 seconds); UDP (QUIC, "
    "calls) is not counted here.";
inline constexpr const char* stopMeasuring = "Stop measuring per process";
} // namespace ActivityText

} // namespace orvane

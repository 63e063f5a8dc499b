#pragma once
// The Activity screen's rules: which metric a card shows, when a sparkline warns, how a small
// area chart scales, when the history reloads and which symbol stands for a process.

#include "OrvaneCore/Records/CapabilityReport.hpp"
#include "OrvaneMetrics/Snapshots/ProcessSample.hpp"
#include "OrvaneMetrics/Snapshots/SystemSnapshot.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

// The metric a card and the history chart are about, in the order of the cards.
enum class ActivityMetric { cpu, memory, network, power };

inline constexpr std::array<ActivityMetric, 4> allActivityMetrics{
    ActivityMetric::cpu, ActivityMetric::memory, ActivityMetric::network, ActivityMetric::power};

std::string_view rawValue(ActivityMetric metric);

// The stored series a card's sparkline reads ("cpu.total", "mem.used", "net.rx", "power.system").
std::string_view cardSeries(ActivityMetric metric);
// The ranked per-application series of the history chart; none for the network.
std::optional<std::string_view> rankedSeries(ActivityMetric metric);

// Whether a card's sparkline is drawn in the warning colour rather than the signal colour.
bool cardWarns(ActivityMetric metric, const SystemSnapshot& snapshot);

// The vertical bounds of a small area chart: the domain when given, otherwise from the lowest
// value (or 0) to 1.1 times the highest; never an empty span.
std::pair<double, double> miniAreaBounds(const std::vector<double>& values,
                                         std::optional<std::pair<double, double>> domain);

// The identity of a history load: a changed identity starts a new load. The cards reload per
// 20-second window, the chart per 30-second window.
std::string cardsReloadKey(std::string_view rangeRaw, std::int64_t secondsSince1970);
std::string chartReloadKey(ActivityMetric metric, std::string_view rangeRaw,
                           std::int64_t secondsSince1970);

// The core bar turns to the warning colour at this load.
bool coreWarns(double percent);
// An idle core still shows a 1-pixel fill.
double coreFillHeight(double barHeight, double percent);

// The symbol of a process without an application's icon: "gearshape" when a system service
// runs it (as "Part of the system" tells), "terminal" for the programs of people, wherever
// they are installed.
std::string_view processSymbol(const ProcessSample& process);

// The interfaces worth listing: up, counted in the totals, and with traffic since start-up.
std::vector<InterfaceRate> listedInterfaces(const NetworkSnapshot& network);

// A process's network rate, missing directions counting as 0.
double networkRate(const ProcessSample& process);
// At most eight processes that used the network in the sample, highest first, ties in
// snapshot order.
std::vector<ProcessSample> networkRanking(const std::vector<ProcessSample>& processes);
// Why no process's network use can be measured here: the probe's detail when it found no
// source; nothing while there is one or before the probe has run.
std::optional<std::string> networkUnavailableReason(const std::optional<CapabilityReport>& report);

} // namespace orvane

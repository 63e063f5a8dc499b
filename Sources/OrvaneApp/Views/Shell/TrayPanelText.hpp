#pragma once
// The texts and lists of the tray item's panel, from one copy of the latest snapshot.

#include "OrvaneCore/Records/SystemAlert.hpp"
#include "OrvaneMetrics/Snapshots/SystemSnapshot.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

// Which of the model's live series a row draws.
enum class PanelSeries { none, cpu, memory, download, temperature, power };

struct PanelMetricRow {
    std::string title;
    std::string value;
    PanelSeries series = PanelSeries::none;
    std::optional<std::pair<double, double>> domain;

    friend bool operator==(const PanelMetricRow&, const PanelMetricRow&) = default;
};

// CPU, Memory and Network always; CPU temp, Power and Battery only when their reading has a
// value.
std::vector<PanelMetricRow> panelMetricRows(const SystemSnapshot& snapshot);

// "Thermal: Nominal".
std::string panelThermalText(ThermalStateLevel state);

// The four applications with the highest processor use, ties in snapshot order.
std::vector<AppUsage> panelTopApps(const std::vector<AppUsage>& apps);

// The first two alerts.
std::vector<SystemAlert> panelAlerts(const std::vector<SystemAlert>& alerts);

// A sparkline needs at least this many values.
inline constexpr std::size_t sparklineMinimumValues = 3;

namespace TrayPanelText {
inline constexpr const char* topCPU = "Top CPU";
inline constexpr const char* openApplication = "Open Kestrin";
inline constexpr const char* revertPolicies = "Revert policies";
inline constexpr const char* quit = "Quit";
inline constexpr const char* alertSymbol = "exclamationmark.triangle.fill";
} // namespace TrayPanelText

} // namespace orvane

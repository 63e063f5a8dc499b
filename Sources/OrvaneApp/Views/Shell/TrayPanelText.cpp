/*
 * Turns one system snapshot into the rows, the thermal line and the short lists shown in the tray
 * panel. panelMetricRows writes each figure as text and names the live series that goes with it;
 * every figure except the memory share passes through finiteOnly on the way. The application and
 * alert lists are shortened copies, so the caller's data stays as it was. The functions share no
 * state and need no order of calls.
 */
#include "OrvaneApp/Views/Shell/TrayPanelText.hpp"

#include "OrvaneApp/Views/NumberText.hpp"
#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneCore/Text/LetterCase.hpp"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

// A figure the sampler could not measure (not a number, or infinite) reads as a dash, as on
// Home, never as "nan" or "inf".
constexpr const char* unmeasured = "—";

// `write` runs only for a finite value, so the formatters passed in need no check of their own.
template <typename Write> std::string finiteOnly(double value, Write write) {
    return std::isfinite(value) ? write(value) : std::string(unmeasured);
}

std::string rate(double bytesPerSecond) {
    return finiteOnly(bytesPerSecond, [](double value) { return Format::bytes(value) + "/s"; });
}

} // namespace

std::vector<PanelMetricRow> panelMetricRows(const SystemSnapshot& snapshot) {
    const auto& memory = snapshot.memory;
    // A total of 0 gives 0 instead of a division by zero. The casts keep the fraction: 4 GiB used
    // of 16 GiB gives 25.
    const double memoryPercent =
        memory.totalBytes == 0
            ? 0
            : static_cast<double>(memory.usedBytes) / static_cast<double>(memory.totalBytes) * 100;
    const std::pair<double, double> percentDomain{0, 100};
    std::vector<PanelMetricRow> rows{
        {"CPU",
         finiteOnly(snapshot.cpu.totalPercent,
                    [](double value) { return Format::percent(value, 0); }),
         PanelSeries::cpu, percentDomain},
        {"Memory", Format::percent(memoryPercent, 0) + " · " + lowercased(label(memory.pressure)),
         PanelSeries::memory, percentDomain},
        {"Network",
         "↓ " + rate(snapshot.network.rxBytesPerSec) + " ↑ " + rate(snapshot.network.txBytesPerSec),
         PanelSeries::download, std::nullopt},
    };
    // The row depends on the reading having a value, not on the value being finite: a reading that
    // holds NaN still gets its row, with a dash.
    if (const auto& value = snapshot.thermal.cpuTemperature.value) {
        rows.push_back(
            {"CPU temp",
             finiteOnly(*value, [](double figure) { return formattedNumber("%.0f °C", figure); }),
             PanelSeries::temperature, std::nullopt});
    }
    if (const auto& value = snapshot.thermal.systemPowerWatts.value) {
        rows.push_back(
            {"Power",
             finiteOnly(*value, [](double figure) { return formattedNumber("%.1f W", figure); }),
             PanelSeries::power, std::nullopt});
    }
    if (const auto& value = snapshot.battery.chargePercent.value) {
        rows.push_back(
            {"Battery",
             finiteOnly(*value,
                        [](double figure) { return std::to_string(wholePart(figure)) + "%"; }),
             PanelSeries::none, std::nullopt});
    }
    return rows;
}

std::string panelThermalText(ThermalStateLevel state) {
    return "Thermal: " + std::string(label(state));
}

std::vector<AppUsage> panelTopApps(const std::vector<AppUsage>& apps) {
    std::vector<AppUsage> sorted = apps;
    std::stable_sort(sorted.begin(), sorted.end(), [](const AppUsage& lhs, const AppUsage& rhs) {
        return lhs.cpuPercent > rhs.cpuPercent;
    });
    // The minimum matters for short lists: resizing three applications to four would append an
    // empty one.
    sorted.resize(std::min<std::size_t>(sorted.size(), 4));
    return sorted;
}

std::vector<SystemAlert> panelAlerts(const std::vector<SystemAlert>& alerts) {
    // The end is bounded by the size, so one alert gives one and none gives none.
    return {alerts.begin(),
            alerts.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(alerts.size(), 2))};
}

} // namespace orvane

#pragma once
// The heat, fans and power card's texts, from one copy of the snapshot's thermal part.

#include "OrvaneApp/Views/Health/HealthText.hpp"
#include "OrvaneMetrics/Snapshots/ThermalSnapshot.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

namespace HeatText {

inline constexpr const char* title = "Heat";
inline constexpr const char* notRead =
    "Temperatures are not read. The system only says whether it is slowing the computer down.";
inline constexpr const char* readThem = "Read them…";
inline constexpr const char* rangeLabel = "Range";

} // namespace HeatText

// Serious and critical slow the computer down.
bool isSlowing(ThermalStateLevel state);
// The header's ok and badge by the thermal state.
HeaderState heatHeader(ThermalStateLevel state);
// The processor figure ("58 °C") when its reading may be shown.
std::optional<std::string> processorTemperatureText(const ThermalSnapshot& thermal);
// "processor now, its hottest core 71 °C" or "processor now".
std::string processorCaption(const ThermalSnapshot& thermal);
// The fans (or the one row saying why there are none), then the power draw and the drive and
// battery temperatures that may be shown.
std::vector<HealthRow> heatRows(const ThermalSnapshot& thermal);

} // namespace orvane

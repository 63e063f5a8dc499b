/*
 * Turns one thermal snapshot into the strings and rows a card can display, keeping no state
 * between calls. Power and temperatures pass through shownValue first, and a reading it yields
 * nothing for loses its row or figure; the core peak is the exception. The fans always fill at
 * least one row, so their absence is explained.
 */
#include "OrvaneApp/Views/Health/HeatText.hpp"

#include "OrvaneApp/Views/NumberText.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvane {

namespace {

// The finite check comes first because clamp would let NaN through. The clamp then keeps the cast
// within long long's range, outside which the conversion is undefined. Fractions are dropped, so
// 1199.9 gives "1199 rpm".
std::string fanSpeed(double rpm) {
    if (!std::isfinite(rpm)) {
        return "Not reported";
    }
    return std::to_string(static_cast<long long>(std::trunc(std::clamp(rpm, -1e15, 1e15)))) +
           " rpm";
}

} // namespace

bool isSlowing(ThermalStateLevel state) {
    return state == ThermalStateLevel::serious || state == ThermalStateLevel::critical;
}

HeaderState heatHeader(ThermalStateLevel state) {
    if (isSlowing(state)) {
        return {false, "Slowing down"};
    }
    return {true, state == ThermalStateLevel::fair ? "Warm" : "Not slowing down"};
}

std::optional<std::string> processorTemperatureText(const ThermalSnapshot& thermal) {
    if (const auto celsius = shownValue(thermal.cpuTemperature)) {
        return degreesText(*celsius);
    }
    return std::nullopt;
}

std::string processorCaption(const ThermalSnapshot& thermal) {
    // The peak is shown whatever its status, as long as it carries a number.
    if (thermal.cpuPeakTemperature && thermal.cpuPeakTemperature->value) {
        return "processor now, its hottest core " + degreesText(*thermal.cpuPeakTemperature->value);
    }
    return "processor now";
}

std::vector<HealthRow> heatRows(const ThermalSnapshot& thermal) {
    std::vector<HealthRow> rows;
    if (!thermal.fans.empty()) {
        // A lone fan goes unnumbered. With two or more, index 0 reads "Fan 1".
        for (const auto& fan : thermal.fans) {
            rows.push_back({thermal.fans.size() < 2 ? std::string("Fan")
                                                    : "Fan " + std::to_string(fan.index + 1),
                            fanSpeed(fan.rpm)});
        }
    } else if (const auto reason = thermal.fanStatus.reason()) {
        rows.push_back({"Fan", *reason == "No fan" ? "No fan reading is exposed" : *reason});
    } else {
        rows.push_back({"Fan", "Not reported"});
    }
    char text[64];
    if (const auto watts = shownValue(thermal.systemPowerWatts)) {
        // Rounds to one decimal, so 23.46 becomes "23.5 W"; the size argument keeps the write
        // inside the buffer.
        std::snprintf(text, sizeof text, "%.1f W", *watts);
        rows.push_back({"Whole computer draws", text});
    }
    if (const auto drive = shownValue(thermal.ssdTemperature)) {
        rows.push_back({"Drive", degreesText(*drive)});
    }
    if (const auto battery = shownValue(thermal.batteryTemperature)) {
        rows.push_back({"Battery", degreesText(*battery)});
    }
    return rows;
}

} // namespace orvane

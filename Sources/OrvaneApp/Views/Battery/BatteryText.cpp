/*
 * Turns a battery snapshot, the charge limit and the recorded charge into the sentences and
 * figures of the Battery screen. Nothing is kept between calls: each function works from its
 * arguments alone and returns plain values. Battery readings pass through shownValue first, and
 * one without a value becomes a dash, other wording or a dropped clause, not a zero. The maximum
 * capacity is chosen in one helper, so the subtitle and the facts strip give the same figure.
 */
#include "OrvaneApp/Views/Battery/BatteryText.hpp"

#include "OrvaneApp/Views/NumberText.hpp"
#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneCore/Text/LetterCase.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvane {

namespace {

std::string whole(double value) {
    return std::to_string(wholePart(value));
}

// The maximum capacity the system reports, else the one worked out from the capacities.
std::optional<double> maximumCapacity(const BatterySnapshot& battery) {
    if (const auto reported = shownValue(battery.systemReportedMaxCapacityPercent)) {
        return reported;
    }
    return shownValue(battery.healthPercent);
}

// Completes the sentence that batteryStatus() begins with the percentage. Every result brings its
// own full stop, so an unknown state still gives "57%." and the sentence on capacity can follow
// directly.
std::string stateClause(const BatterySnapshot& battery, std::int64_t limit, bool serviceRunning) {
    switch (battery.state) {
    case ChargingState::charging:
        if (serviceRunning && limit >= 1) {
            return ", charging up to your limit of " + std::to_string(limit) + "%.";
        }
        return ", charging.";
    case ChargingState::discharging:
        // Format::duration is given seconds here, so 90 minutes go in as 5400. A missing or zero
        // estimate falls through to the clause without a time.
        if (const auto minutes = shownValue(battery.timeRemainingMinutes);
            minutes && *minutes > 0) {
            return ", on battery, about " + Format::duration(*minutes * 60) + " left.";
        }
        return ", on battery.";
    case ChargingState::full:
        return ", full, on the power adapter.";
    case ChargingState::onACNotCharging:
        return ", on the power adapter, not charging.";
    case ChargingState::unknown:
        break;
    }
    return ".";
}

} // namespace

std::string batteryStatus(const BatterySnapshot& battery, std::int64_t limit, bool serviceRunning) {
    const auto percent = shownValue(battery.chargePercent);
    if (!battery.isPresent || !percent) {
        return BatteryText::noBattery;
    }
    std::string sentence = whole(*percent) + "%";
    // Counts as paused from two points below the limit: with a limit of 80, 78% on the adapter
    // does and 77% does not. This is decided before battery.state is looked at, so it replaces the
    // state clause whatever the state says.
    const bool pausedAtLimit = serviceRunning && limit >= 1 && battery.externalPowerConnected &&
                               *percent >= static_cast<double>(limit) - 2;
    if (pausedAtLimit) {
        sentence += ", on the power adapter. Charging is paused at your limit of " +
                    std::to_string(limit) + "%, which slows the battery's ageing.";
    } else {
        sentence += stateClause(battery, limit, serviceRunning);
    }
    if (const auto health = maximumCapacity(battery)) {
        sentence += " It holds " + whole(*health) + "% of what it did when new.";
    }
    return sentence;
}

std::string chargeCardTitle(std::string_view rangeLabel) {
    return "Charge, last " + lowercased(rangeLabel);
}

DischargeTrend dischargeTrend(const std::vector<SamplePoint>& charge, ChargingState state) {
    constexpr std::size_t window = 40;
    // The points must run from oldest to newest. Of the last 40, only the first and the last enter
    // the estimate, so readings in between do not affect it.
    const auto first = charge.size() > window ? charge.end() - window : charge.begin();
    const auto count = static_cast<std::size_t>(charge.end() - first);
    if (state == ChargingState::discharging && count >= 6) {
        const SamplePoint& oldest = *first;
        const SamplePoint& newest = charge.back();
        const double elapsed = newest.time.secondsSince1970 - oldest.time.secondsSince1970;
        // Ten minutes is the time the hint below promises. The charge must also have fallen, as
        // otherwise the rate would be zero or negative and the division by it meaningless. A fall
        // from 80 to 77 in 1800 seconds gives 0.5 hours, a rate of 6.0% per hour and 77 / 6, about
        // 12.8 hours left.
        if (elapsed >= 600 && oldest.value > newest.value) {
            const double hours = elapsed / 3600;
            const double rate = (oldest.value - newest.value) / hours;
            const double hoursLeft = newest.value / rate;
            char text[512];
            std::snprintf(text, sizeof text,
                          "Discharging at about %.1f%% per hour over the last %.0f min → roughly "
                          "%s left at this rate (±30%% as load changes).",
                          rate, hours * 60, Format::duration(hoursLeft * 3600).c_str());
            return {text, true};
        }
    }
    return {"A discharge trend appears after about 10 minutes on battery.", false};
}

std::array<BatteryFact, 4> batteryFacts(const BatterySnapshot& battery) {
    const auto capacity = maximumCapacity(battery);
    const auto cycles = shownValue(battery.cycleCount);
    const auto designCycles = shownValue(battery.designCycleCount);
    const auto temperature = shownValue(battery.temperatureCelsius);
    const auto watts = shownValue(battery.batteryPowerWatts);
    std::string powerCaption;
    if (watts) {
        // Within 0.2 W of zero the battery counts as resting, so a reading of 0.1 or -0.1 names no
        // direction. The caption carries the sign: -8.5 W is shown as "8.5" with "Running the
        // computer".
        powerCaption = *watts > 0.2    ? "Charging"
                       : *watts < -0.2 ? "Running the computer"
                                       : "Resting";
    }
    return {{
        {"Maximum capacity", capacity ? whole(*capacity) : BatteryText::missing, "%",
         battery.systemReportedCondition
             ? "Condition: " + lowercased(*battery.systemReportedCondition)
             : "Of what it held when new"},
        {"Cycles", cycles ? whole(*cycles) : BatteryText::missing,
         designCycles ? "of " + whole(*designCycles) : std::string(),
         designCycles ? "Rated by the maker" : "Full charges so far"},
        {"Temperature", temperature ? formattedNumber("%.1f", *temperature) : BatteryText::missing,
         "°C", temperature && *temperature >= 40 ? "Warm" : "Normal"},
        {"Power", watts ? formattedNumber("%.1f", std::fabs(*watts)) : BatteryText::missing, "W",
         powerCaption},
    }};
}

std::vector<EnergyUser> energyUsers(const std::vector<AppUsage>& apps) {
    constexpr std::size_t shownRows = 6;
    std::vector<EnergyUser> users;
    for (const auto& app : apps) {
        // Exactly 20 mW does not qualify, nor does an application without a figure. 4200 mW is
        // displayed as "4.2 W".
        if (app.powerMilliwatts && *app.powerMilliwatts > 20) {
            users.push_back({app.name, *app.powerMilliwatts,
                             formattedNumber("%.1f W", *app.powerMilliwatts / 1000)});
        }
    }
    std::stable_sort(users.begin(), users.end(), [](const EnergyUser& a, const EnergyUser& b) {
        return a.milliwatts > b.milliwatts;
    });
    // The cut must follow the sort, since the seventh application in the snapshot may be the one
    // drawing most.
    if (users.size() > shownRows) {
        users.resize(shownRows);
    }
    return users;
}

std::string energyUsersEmptyText(const std::optional<CapabilityReport>& capabilities) {
    // Only a report that says unsupported gives the first sentence; while there is no report yet,
    // the list just counts as quiet.
    if (capabilities &&
        (*capabilities)[CapabilityID::perProcessEnergy].level == SupportLevel::unsupported) {
        return BatteryText::energyUnsupported;
    }
    return BatteryText::energyQuiet;
}

std::vector<BatteryDetail> batteryDetails(const BatterySnapshot& battery) {
    // Holds a reference into `battery`, so a Line must not outlive this call. `digits` is the
    // number of decimals that "%.*f" takes: a voltage of 11.8 with 2 digits reads "11.80 V".
    struct Line {
        const char* key;
        const Reading& reading;
        const char* unit;
        int digits;
    };
    const Line lines[] = {
        {"Designed for", battery.designCapacityMAh, "mAh", 0},
        {"Holds now (raw)", battery.fullChargeCapacityMAh, "mAh", 0},
        {"Voltage", battery.voltage, "V", 2},
        {"Current", battery.amperage, "A", 2},
        {"Adapter", battery.adapterWatts, "W", 0},
    };
    std::vector<BatteryDetail> details;
    for (const auto& line : lines) {
        std::string value;
        if (const auto number = shownValue(line.reading)) {
            char text[64];
            std::snprintf(text, sizeof text, "%.*f %s", line.digits, *number, line.unit);
            value = text;
        } else {
            // A reading without a value explains itself with the reason from its status, and falls
            // back to the dash when there is none.
            value = line.reading.status.reason().value_or(BatteryText::missing);
        }
        details.push_back({line.key, std::move(value)});
    }
    if (battery.notChargingReason) {
        details.push_back({BatteryText::notChargingBecause, *battery.notChargingReason});
    }
    return details;
}

} // namespace orvane

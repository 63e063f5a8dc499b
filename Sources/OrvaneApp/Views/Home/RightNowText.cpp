/*
 * Turns measurements into the texts, tints and targets of the rows, without keeping any state.
 * rightNowRows calls a builder for most rows in the order of the screen and fills in the battery
 * and drive rows itself, with batteryText, driveValue and driveText. Numbers are tested for being
 * finite on the way, so a missing one ends as a dash, as other wording or as no row. A field that
 * a builder leaves alone keeps its VitalRow default, such as no series and the signal tint.
 */
#include "OrvaneApp/Views/Home/RightNowText.hpp"

#include "OrvaneApp/Views/NumberText.hpp"
#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneCore/Text/LetterCase.hpp"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

constexpr const char* missing = "—";

// "%.0f" of a finite value; "—" otherwise, so that no "nan" or "inf" reaches the screen.
std::string whole(double value) {
    return std::isfinite(value) ? formattedNumber("%.0f", value) : std::string(missing);
}

// Looks only at the number, not at the reading's status; heatRow asks for that separately.
std::optional<double> finiteValue(const Reading& reading) {
    if (!reading.value || !std::isfinite(*reading.value)) {
        return std::nullopt;
    }
    return reading.value;
}

// The rows built here open Health, Battery or Activity, so the default stands for Activity. A row
// that opens another section needs its own case, or it would be announced as Activity.
const char* sectionName(AppSection section) {
    switch (section) {
    case AppSection::health:
        return "Health";
    case AppSection::battery:
        return "Battery";
    default:
        return "Activity";
    }
}

VitalRow processorRow(const SystemSnapshot& snapshot) {
    const CPUSnapshot& cpu = snapshot.cpu;
    VitalRow row;
    row.label = "CPU";
    row.value = cpu.intervalSeconds > 0 ? whole(cpu.totalPercent) : std::string(missing);
    row.unit = "%";
    const auto busiest = std::max_element(
        snapshot.apps.begin(), snapshot.apps.end(),
        // Strictly less keeps the first of several equal highest figures.
        [](const AppUsage& a, const AppUsage& b) { return a.cpuPercent < b.cpuPercent; });
    // An app is named only when the processor as a whole is at 30 or more and that app at 50 or
    // more: 35 in total with one app at 60 names it, 25 in total does not. With no apps busiest is
    // end(), which is tested before it is read.
    if (cpu.totalPercent >= 30 && busiest != snapshot.apps.end() && busiest->cpuPercent >= 50) {
        row.detail = "Mostly " + busiest->name;
    } else {
        row.detail = std::to_string(cpu.logicalCores) + " cores, calm";
    }
    row.series = VitalSeries::cpu;
    row.domain = std::pair{0.0, 100.0};
    // Tested on the unrounded load: 79.6 reads 80 but keeps the signal tint.
    row.tint = cpu.totalPercent >= 80 ? VitalTint::warn : VitalTint::signal;
    row.opens = AppSection::activity;
    return row;
}

VitalRow memoryRow(const MemorySnapshot& memory) {
    VitalRow row;
    row.label = "Memory";
    // A total of 0 would divide by zero, so it reads 0. The casts come first so that the division
    // keeps its fraction: 12 of 16 gives 0.75 and reads 75.
    row.value = memory.totalBytes == 0 ? std::string("0")
                                       : whole(static_cast<double>(memory.usedBytes) /
                                               static_cast<double>(memory.totalBytes) * 100);
    row.unit = "%";
    row.detail = "Pressure " + lowercased(label(memory.pressure));
    row.series = VitalSeries::memory;
    row.domain = std::pair{0.0, 100.0};
    row.tint = memory.pressure == MemoryPressureLevel::warning ||
                       memory.pressure == MemoryPressureLevel::critical
                   ? VitalTint::warn
                   : VitalTint::signal;
    row.opens = AppSection::activity;
    return row;
}

std::string heatWords(ThermalStateLevel state) {
    switch (state) {
    case ThermalStateLevel::nominal:
        return "Not slowing down";
    case ThermalStateLevel::fair:
        return "Warm, not slowing down yet";
    case ThermalStateLevel::serious:
        return "Slowing down to cool";
    case ThermalStateLevel::critical:
        return "Slowing down hard to cool";
    }
    return "Not slowing down";
}

VitalRow heatRow(const ThermalSnapshot& thermal) {
    VitalRow row;
    row.detail = heatWords(thermal.state);
    row.opens = AppSection::health;
    const auto temperature = finiteValue(thermal.cpuTemperature);
    // Needs both a finite number and a usable status; failing either, the row names the thermal
    // state instead, without unit or sparkline. The tint is set only with the temperature, since
    // the card colours nothing but the sparkline with it.
    if (temperature && thermal.cpuTemperature.status.isUsable()) {
        row.label = "Temperature";
        row.value = whole(*temperature);
        row.unit = "°C";
        row.series = VitalSeries::temperature;
        row.tint =
            thermal.state == ThermalStateLevel::nominal ? VitalTint::signal : VitalTint::warn;
    } else {
        row.label = "Heat";
        row.value = std::string(label(thermal.state));
    }
    return row;
}

VitalRow networkRow(const NetworkSnapshot& network) {
    VitalRow row;
    row.label = "Network";
    if (std::isfinite(network.rxBytesPerSec)) {
        const std::string rate = Format::rate(network.rxBytesPerSec);
        // Splits the text at its first space: "1.2 MB/s" would become 1.2 and MB/s. Without a
        // space substr takes the whole text as the figure and the unit stays empty.
        const auto space = rate.find(' ');
        row.value = rate.substr(0, space);
        row.unit = space == std::string::npos ? std::string() : rate.substr(space + 1);
    } else {
        row.value = missing;
    }
    row.detail = (std::isfinite(network.txBytesPerSec) ? Format::rate(network.txBytesPerSec)
                                                       : std::string(missing)) +
                 " up";
    row.series = VitalSeries::download;
    row.opens = AppSection::activity;
    return row;
}

} // namespace

std::string VitalRow::accessibleLabel() const {
    return label + ": " + value + " " + unit + ". " + detail;
}

std::string VitalRow::accessibleHint() const {
    return std::string("Opens ") + sectionName(opens);
}

std::vector<VitalRow> rightNowRows(const SystemSnapshot& snapshot,
                                   const std::optional<StorageHealthReport>& health,
                                   const ChargeControlState& chargeState,
                                   const ChargeConfig& chargeConfig) {
    std::vector<VitalRow> rows{processorRow(snapshot), memoryRow(snapshot.memory),
                               heatRow(snapshot.thermal)};
    const BatterySnapshot& battery = snapshot.battery;
    // Both conditions matter: a battery that is present but reports no finite charge gets no row,
    // and the card then has five.
    if (const auto charge = finiteValue(battery.chargePercent); battery.isPresent && charge) {
        VitalRow row;
        row.label = "Battery";
        row.value = whole(*charge);
        row.unit = "%";
        row.detail = batteryText(battery, chargeState, chargeConfig);
        row.opens = AppSection::battery;
        rows.push_back(std::move(row));
    }
    rows.push_back(networkRow(snapshot.network));
    VitalRow drive;
    drive.label = "Drive";
    drive.value = driveValue(health);
    drive.detail = driveText(health);
    drive.opens = AppSection::health;
    rows.push_back(std::move(drive));
    return rows;
}

std::string batteryText(const BatterySnapshot& battery, const ChargeControlState& chargeState,
                        const ChargeConfig& chargeConfig) {
    const auto charge = finiteValue(battery.chargePercent);
    // Comes before the state, so a held battery reads this whatever its state says. With a limit
    // of 80 it applies from 78 upwards while power is connected; a limit of 0 turns the test off.
    if (std::holds_alternative<ChargeControlState::Running>(chargeState.value) &&
        chargeConfig.limit > 0 && battery.externalPowerConnected && charge &&
        *charge >= static_cast<double>(chargeConfig.limit) - 2) {
        return "Held at your limit";
    }
    switch (battery.state) {
    case ChargingState::charging:
        return "Charging";
    case ChargingState::discharging: {
        const auto minutes = finiteValue(battery.timeRemainingMinutes);
        if (minutes && *minutes > 0) {
            // Cut to whole minutes before it is split: 135.7 becomes 135, which gives 2h 15m.
            const long long whole = wholePart(*minutes);
            return "On battery, " + std::to_string(whole / 60) + "h " + std::to_string(whole % 60) +
                   "m left";
        }
        return "On battery";
    }
    case ChargingState::full:
        return "Full";
    case ChargingState::onACNotCharging:
        return "On power, not charging";
    case ChargingState::unknown:
        return {};
    }
    return {};
}

// No report and a report without a clear verdict both read as a dash here; driveText has
// "Checking…" for the first alone.
std::string driveValue(const std::optional<StorageHealthReport>& health) {
    if (!health) {
        return missing;
    }
    switch (health->verdict) {
    case StorageHealthReport::Verdict::verified:
        return "OK";
    case StorageHealthReport::Verdict::failing:
        return "Failing";
    case StorageHealthReport::Verdict::notSupported:
    case StorageHealthReport::Verdict::unknown:
        return missing;
    }
    return missing;
}

std::string driveText(const std::optional<StorageHealthReport>& health) {
    if (!health) {
        return "Checking…";
    }
    // Failing comes first, so a wear figure never hides the warning.
    if (health->verdict == StorageHealthReport::Verdict::failing) {
        return "Back up now";
    }
    // A figure that is no number says nothing about the drive's wear.
    if (!health->percentageUsed || !std::isfinite(*health->percentageUsed)) {
        return health->verdict == StorageHealthReport::Verdict::verified ? "Verified"
                                                                         : "No health data";
    }
    return formattedNumber("%.0f", *health->percentageUsed) + "% of its rated life used";
}

std::string sampleIntervalText(double foregroundSampleSeconds) {
    // Tested here because wholePart would turn a value that is not finite into 0. A fraction is
    // cut: 2.9 reads 2.
    const std::string seconds = std::isfinite(foregroundSampleSeconds)
                                    ? std::to_string(wholePart(foregroundSampleSeconds))
                                    : std::string(missing);
    return "Every " + seconds + " seconds";
}

std::vector<double> sparklineTail(const std::vector<double>& values) {
    if (values.size() < 3) {
        return {};
    }
    // Sizes are unsigned, so the comparison keeps the subtraction from wrapping: 45 values start
    // at 0, 100 start at 40.
    const std::size_t start = values.size() > sparklineValues ? values.size() - sparklineValues : 0;
    return {values.begin() + static_cast<std::ptrdiff_t>(start), values.end()};
}

} // namespace orvane

/*
 * Translates the kernel's power-supply files into the property table that the battery sampler
 * parses, and answers narrower questions about charge limits, draw and condition. Each function
 * first finds the battery through batteryFolder() and gives an absent or false result without one.
 * properties() then adds a key only for what it can read or work out, converting the kernel's
 * micro-units on the way. The charging status steers much of it: the sign of the current, the
 * fallback for external power and the choice of time estimate. Nothing is cached, so every call
 * reads the files anew.
 */
#include "OrvaneMetrics/Battery/PowerSupplyTable.hpp"

#include "Platform/SystemFiles.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace orvane {
namespace {

namespace fs = std::filesystem;

// The error code makes a missing class folder an empty list instead of an exception. Directory
// order is unspecified, so sorting keeps the choice of battery the same from call to call, with
// BAT0 ahead of BAT1.
std::vector<fs::path> supplies(const fs::path& root) {
    std::vector<fs::path> folders;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root / "sys/class/power_supply", error)) {
        folders.push_back(entry.path());
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

// Micro-units to milli-units, rounded toward zero; the kernel's values are far inside range.
double milli(std::int64_t micro) {
    return static_cast<double>(micro / 1000);
}

} // namespace

std::optional<fs::path> PowerSupplyTable::batteryFolder(const fs::path& root) {
    for (const auto& folder : supplies(root)) {
        // The first match in sorted order wins. A supply without a "scope" file is accepted,
        // because an absent line is unequal to "Device".
        if (platform::SystemFiles::firstLine(folder / "type") == "Battery" &&
            platform::SystemFiles::firstLine(folder / "scope") != "Device") {
            return folder;
        }
    }
    return std::nullopt;
}

std::optional<int> PowerSupplyTable::chargeLimitPercent(const fs::path& root) {
    auto folder = batteryFolder(root);
    auto limit = folder
                     ? platform::SystemFiles::signedNumber(*folder / "charge_control_end_threshold")
                     : std::nullopt;
    // A threshold outside 1 to 100 is treated as no limit; the check also makes the narrowing to
    // int lossless.
    if (!limit || *limit < 1 || *limit > 100) {
        return std::nullopt;
    }
    return static_cast<int>(*limit);
}

bool PowerSupplyTable::offersChargeControl(const fs::path& root) {
    const auto folder = batteryFolder(root);
    std::error_code error;
    // The files need only exist; their content is not read. A failed check sets the error code and
    // counts as false.
    return folder && (fs::exists(*folder / "charge_control_end_threshold", error) ||
                      fs::exists(*folder / "charge_behaviour", error));
}

std::optional<PowerSupplyTable::Draw> PowerSupplyTable::dischargeDraw(const fs::path& root) {
    const auto folder = batteryFolder(root);
    if (!folder || platform::SystemFiles::firstLine(*folder / "status") != "Discharging") {
        return std::nullopt;
    }
    // Some drivers sign these values; only their size counts.
    const auto value = [&](const char* name) -> std::optional<double> {
        const auto number = platform::SystemFiles::signedNumber(*folder / name);
        return number ? std::optional(std::fabs(static_cast<double>(*number))) : std::nullopt;
    };
    // A power of zero falls through to voltage and current, just as a missing file does.
    if (const auto microwatts = value("power_now"); microwatts && *microwatts > 0) {
        return Draw{*microwatts / 1e6, "power_now"};
    }
    const auto microvolts = value("voltage_now");
    const auto microamps = value("current_now");
    if (microvolts && microamps && *microvolts > 0 && *microamps > 0) {
        // Each factor is scaled to volts and amperes before multiplying: 11,400,000 µV and
        // 1,500,000 µA give 11.4 × 1.5 = 17.1 W.
        return Draw{*microvolts / 1e6 * (*microamps / 1e6), "voltage_now × current_now"};
    }
    return std::nullopt;
}

std::optional<std::string> PowerSupplyTable::conditionOf(std::string_view kernelHealth) {
    // The words of the kernel's power-supply class; the temperature zones in which a charger
    // only slows down ("Warm", "Cool") leave the battery in order.
    static constexpr std::pair<std::string_view, std::string_view> words[] = {
        {"Good", "Normal"},
        {"Warm", "Normal"},
        {"Cool", "Normal"},
        {"Dead", "Service Recommended"},
        {"Unspecified failure", "Service Recommended"},
        {"Over voltage", "Service Recommended"},
        {"Over current", "Service Recommended"},
        {"Watchdog timer expire", "Service Recommended"},
        {"Safety timer expire", "Service Recommended"},
        {"Overheat", "Too Hot"},
        {"Hot", "Too Hot"},
        {"Cold", "Too Cold"},
        {"Calibration required", "Calibration Required"},
    };
    // These words say nothing about the battery's state, so they give no condition.
    if (kernelHealth.empty() || kernelHealth == "Unknown" || kernelHealth == "No battery") {
        return std::nullopt;
    }
    for (const auto& [kernel, shown] : words) {
        if (kernel == kernelHealth) {
            return std::string(shown);
        }
    }
    // A word outside the table is passed on as the kernel wrote it, so a new kernel word still
    // shows. Matching is exact, including case.
    return std::string(kernelHealth);
}

std::optional<std::string> PowerSupplyTable::condition(const fs::path& root) {
    const auto folder = batteryFolder(root);
    const auto health =
        folder ? platform::SystemFiles::firstLine(*folder / "health") : std::nullopt;
    return health ? conditionOf(*health) : std::nullopt;
}

std::optional<JSONValue> PowerSupplyTable::properties(const fs::path& root) {
    auto folder = batteryFolder(root);
    if (!folder) {
        return std::nullopt;
    }
    JSONValue::Object table;
    auto value = [&](const char* name) {
        return platform::SystemFiles::signedNumber(*folder / name);
    };

    if (auto present = value("present")) {
        table["BatteryInstalled"] = *present != 0;
    }
    // An unreadable status becomes an empty string: IsCharging is then false, and FullyCharged
    // stays unset.
    const auto status = platform::SystemFiles::firstLine(*folder / "status").value_or("");
    table["IsCharging"] = status == "Charging";
    if (status == "Full") {
        table["FullyCharged"] = true;
    } else if (status == "Not charging") {
        table["FullyCharged"] = false;
    }
    // External power: any mains or USB supply online; without one, what the battery's own
    // state implies.
    std::optional<bool> external;
    // One supply online is enough: mains at 0 and USB at 1 give true. A supply without a readable
    // "online" file has no say, and `external` stays unset if none has one, which is what lets the
    // battery's status decide below.
    for (const auto& supply : supplies(root)) {
        auto type = platform::SystemFiles::firstLine(supply / "type").value_or("");
        if (type == "Mains" || type.starts_with("USB")) {
            if (auto online = platform::SystemFiles::signedNumber(supply / "online")) {
                external = external.value_or(false) || *online != 0;
            }
        }
    }
    if (!external && (status == "Charging" || status == "Full" || status == "Not charging")) {
        external = true;
    } else if (!external && status == "Discharging") {
        external = false;
    }
    if (external) {
        table["ExternalConnected"] = *external;
    }

    auto voltage = value("voltage_now"); // µV
    if (voltage) {
        table["Voltage"] = milli(*voltage);
    }
    // The kernel gives the current's size; it flows out of the battery while discharging.
    std::optional<std::int64_t> current = value("current_now"); // µA
    if (!current) {
        // Microwatts over volts give microamperes: 17,100,000 µW at 11.4 V is 1,500,000 µA. The
        // voltage must be above zero for the division.
        if (auto power = value("power_now"); power && voltage && *voltage > 0) {
            current = static_cast<std::int64_t>(static_cast<double>(*power) /
                                                (static_cast<double>(*voltage) / 1e6));
        }
    }
    if (current) {
        // The driver's own sign is discarded and set again from the status, so 1,500,000 and
        // −1,500,000 µA both become −1500 mA while discharging. BatterySampler::parse derives the
        // sign of its power from this.
        const std::int64_t magnitude = *current < 0 ? -*current : *current;
        table["InstantAmperage"] = milli(status == "Discharging" ? -magnitude : magnitude);
    }

    // Capacities in charge (µAh), or in energy (µWh) turned into charge at the design
    // voltage.
    auto designVoltage = value("voltage_min_design");
    // The design voltage is steady, whereas the present one moves with charge and load and would
    // make the converted capacities drift; it serves only when no design voltage is published.
    const std::optional<std::int64_t> volts = designVoltage ? designVoltage : voltage;
    auto capacity = [&](const char* chargeName, const char* energyName) -> std::optional<double> {
        if (auto charge = value(chargeName)) {
            return milli(*charge);
        }
        if (auto energy = value(energyName); energy && volts && *volts > 0) {
            // µWh over µV gives ampere-hours, and × 1000 gives mAh: 57,000,000 over 11,400,000 is
            // 5, so 5000 mAh.
            return static_cast<double>(*energy) / static_cast<double>(*volts) * 1000.0;
        }
        return std::nullopt;
    };
    if (auto full = capacity("charge_full", "energy_full")) {
        table["AppleRawMaxCapacity"] = *full;
    }
    if (auto now = capacity("charge_now", "energy_now")) {
        table["AppleRawCurrentCapacity"] = *now;
    }
    if (auto design = capacity("charge_full_design", "energy_full_design")) {
        table["DesignCapacity"] = *design;
    }
    if (auto percent = value("capacity")) {
        table["CurrentCapacity"] = static_cast<double>(*percent);
        // The kernel's figure is already a percentage. A maximum of 100 tells the sampler so,
        // since it takes only a maximum above 100 as mAh.
        table["MaxCapacity"] = 100.0;
    }
    if (auto cycles = value("cycle_count")) {
        table["CycleCount"] = static_cast<double>(*cycles);
    }
    if (auto tenths = value("temp")) {
        // Tenths to hundredths of a degree: 305 becomes 3050, which the sampler reads as 30.5 °C.
        table["Temperature"] = static_cast<double>(*tenths) * 10.0;
    }
    if (auto seconds = value("time_to_empty_now")) {
        // Whole minutes, so anything under 60 seconds becomes 0, which the sampler does not accept
        // as a time.
        table["AvgTimeToEmpty"] = static_cast<double>(*seconds / 60);
    }
    if (auto seconds = value("time_to_full_now")) {
        table["AvgTimeToFull"] = static_cast<double>(*seconds / 60);
    }
    // While the battery runs the computer, what it delivers is the computer's draw.
    if (const auto draw = dischargeDraw(root)) {
        // Stored in milliwatts because the sampler divides by 1000: 17.1 W goes in as 17100.
        table["PowerTelemetryData"] =
            JSONValue(JSONValue::Object{{"SystemLoad", JSONValue(draw->watts * 1000.0)}});
    }
    // Most batteries publish no time estimate of their own: the gauge's figures give one, the
    // stored energy (or charge) over the present draw, in whole minutes.
    // (Some drivers sign the draw; only its size counts.)
    const auto minutesAtThisDraw = [&](std::int64_t left, const char* draw) {
        const double rate = std::fabs(static_cast<double>(value(draw).value_or(0)));
        return rate > 0 && left > 0
                   ? std::optional(std::floor(static_cast<double>(left) / rate * 60.0))
                   : std::nullopt;
    };
    // Energy is paired with power and charge with current, so the units cancel to hours. The first
    // pair with a stored amount decides, and filling up also needs its full capacity.
    const auto estimate = [&](bool toFull) -> std::optional<double> {
        for (const auto& [now, full, draw] :
             {std::tuple{"energy_now", "energy_full", "power_now"},
              std::tuple{"charge_now", "charge_full", "current_now"}}) {
            const auto stored = value(now);
            const auto capacity = value(full);
            if (stored && (!toFull || capacity)) {
                // To full, the amount still to move is capacity minus stored; a battery at or
                // above its capacity gives zero or less and so no estimate.
                return minutesAtThisDraw(toFull ? *capacity - *stored : *stored, draw);
            }
        }
        return std::nullopt;
    };
    // A file that holds 0 counts as unpublished, so the computed estimate can step in.
    const auto published = [&](const char* name) { return value(name).value_or(0) > 0; };
    if (status == "Discharging" && !published("time_to_empty_now")) {
        if (auto minutes = estimate(false)) {
            // AvgTimeToEmpty may already hold 0 here; the sampler rejects that and goes on to
            // TimeRemaining. For charging it reads only AvgTimeToFull, so the estimate below
            // replaces that key.
            table["TimeRemaining"] = *minutes;
        }
    } else if (status == "Charging" && !published("time_to_full_now")) {
        if (auto minutes = estimate(true)) {
            table["AvgTimeToFull"] = *minutes;
        }
    }
    return JSONValue(std::move(table));
}

} // namespace orvane

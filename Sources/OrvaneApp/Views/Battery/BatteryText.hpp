#pragma once
// The Battery screen's texts: the subtitle sentence, the discharge estimate, the facts strip,
// the energy users and the details, each worked out from the model's values on every rebuild.

#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneCore/Records/CapabilityReport.hpp"
#include "OrvaneMetrics/Snapshots/AppUsage.hpp"
#include "OrvaneMetrics/Snapshots/BatterySnapshot.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

namespace BatteryText {

inline constexpr const char* title = "Battery";
inline constexpr const char* rangeLabel = "Range";
inline constexpr const char* noBattery = "This computer has no battery.";
inline constexpr const char* noBatteryTitle = "This computer has no battery";
inline constexpr const char* noBatteryMessage =
    "The battery and its charge limit are for notebooks. How much power the computer draws is "
    "under Activity.";
inline constexpr const char* chargeSeries = "Charge";
inline constexpr const char* powerTitle = "Into and out of the battery";
inline constexpr const char* powerSeries = "Power";
inline constexpr const char* powerNote = "Above zero it charges, below zero it runs the computer.";
inline constexpr const char* energyTitle = "Using the most energy now";
inline constexpr const char* allInActivity = "All in Activity";
inline constexpr const char* energyNote =
    "The processor's share only; the screen, graphics and radios are not split by app.";
inline constexpr const char* energyUnsupported =
    "This computer does not say which app uses how much energy.";
inline constexpr const char* energyQuiet = "No app is drawing much power right now.";
inline constexpr const char* detailsTitle = "Details";
inline constexpr const char* notChargingBecause = "Not charging because";
inline constexpr const char* detailsNote =
    "The raw figure moves with temperature and recent use; the system smooths it for Settings.";
inline constexpr const char* missing = "—";

} // namespace BatteryText

// The subtitle: charge, what the battery does and how much of its first capacity it holds.
// `limit` is the configured limit (0 for none); `serviceRunning` whether the charge service
// runs.
std::string batteryStatus(const BatterySnapshot& battery, std::int64_t limit, bool serviceRunning);

// "Charge, last day" for the range label "Day".
std::string chargeCardTitle(std::string_view rangeLabel);

// The line under the charge chart: an estimate from the last 40 points while discharging, or
// the hint that one appears later.
struct DischargeTrend {
    std::string text;
    // An estimate (set in the secondary ink), not the hint.
    bool estimated = false;

    friend bool operator==(const DischargeTrend&, const DischargeTrend&) = default;
};
DischargeTrend dischargeTrend(const std::vector<SamplePoint>& charge, ChargingState state);

// One cell of the facts strip; "—" stands for a missing value.
struct BatteryFact {
    std::string title;
    std::string value;
    std::string unit;
    std::string caption;

    friend bool operator==(const BatteryFact&, const BatteryFact&) = default;
};
// Maximum capacity, cycles, temperature and power.
std::array<BatteryFact, 4> batteryFacts(const BatterySnapshot& battery);

// One bar of the energy users: the application, its milliwatts and "4.2 W".
struct EnergyUser {
    std::string name;
    double milliwatts = 0;
    std::string display;

    friend bool operator==(const EnergyUser&, const EnergyUser&) = default;
};
// The six applications drawing most above 20 mW, highest first, ties in snapshot order.
std::vector<EnergyUser> energyUsers(const std::vector<AppUsage>& apps);
// Shown when no application qualifies.
std::string energyUsersEmptyText(const std::optional<CapabilityReport>& capabilities);

// One line of the Details card.
struct BatteryDetail {
    std::string key;
    std::string value;

    friend bool operator==(const BatteryDetail&, const BatteryDetail&) = default;
};
// Five readings, then the reason the battery does not charge when there is one.
std::vector<BatteryDetail> batteryDetails(const BatterySnapshot& battery);

} // namespace orvane

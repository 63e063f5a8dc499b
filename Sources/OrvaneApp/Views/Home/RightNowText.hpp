#pragma once
// The rows of the Home screen's "Right now" card: processor, memory, heat, battery, network
// and the start-up drive, each with its figure, a short explanation, the live series it draws
// and the screen it opens. A figure that has no finite value reads "—".

#include "OrvaneApp/Model/Shell/AppSection.hpp"
#include "OrvaneCharge/ChargeConfig.hpp"
#include "OrvaneCharge/ChargeControlState.hpp"
#include "OrvaneMetrics/Health/StorageHealthReport.hpp"
#include "OrvaneMetrics/Snapshots/SystemSnapshot.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

namespace RightNowText {

inline constexpr const char* title = "Right now";

} // namespace RightNowText

// Which of the model's live series a row draws.
enum class VitalSeries { none, cpu, memory, temperature, download };
enum class VitalTint { signal, warn };

struct VitalRow {
    std::string label;
    std::string value;
    std::string unit;
    std::string detail;
    VitalSeries series = VitalSeries::none;
    std::optional<std::pair<double, double>> domain;
    VitalTint tint = VitalTint::signal;
    AppSection opens = AppSection::activity;

    // "CPU: 23 %. 8 cores, calm" and "Opens Activity".
    std::string accessibleLabel() const;
    std::string accessibleHint() const;

    friend bool operator==(const VitalRow&, const VitalRow&) = default;
};

// Five rows, or six with a battery that reports its charge.
std::vector<VitalRow> rightNowRows(const SystemSnapshot& snapshot,
                                   const std::optional<StorageHealthReport>& health,
                                   const ChargeControlState& chargeState,
                                   const ChargeConfig& chargeConfig);

// The battery row's detail.
std::string batteryText(const BatterySnapshot& battery, const ChargeControlState& chargeState,
                        const ChargeConfig& chargeConfig);
// The drive row's figure and detail.
std::string driveValue(const std::optional<StorageHealthReport>& health);
std::string driveText(const std::optional<StorageHealthReport>& health);

// The card's trailing text, "Every 2 seconds".
std::string sampleIntervalText(double foregroundSampleSeconds);

// What a sparkline draws of a series: its last 60 values; nothing below 3 values.
inline constexpr std::size_t sparklineValues = 60;
std::vector<double> sparklineTail(const std::vector<double>& values);

} // namespace orvane

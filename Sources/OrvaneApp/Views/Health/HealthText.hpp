#pragma once
// The Health screen's texts: the summary sentence, the card header's look, the drive card and
// the temperature sensors card, and the history series the heat card charts.

#include "OrvaneMetrics/Engine/MetricSeries.hpp"
#include "OrvaneMetrics/Health/PowerSummary.hpp"
#include "OrvaneMetrics/Health/StorageHealthReport.hpp"
#include "OrvaneMetrics/Snapshots/SensorReading.hpp"
#include "OrvaneMetrics/Snapshots/ThermalStateLevel.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

namespace HealthText {

inline constexpr const char* title = "Health";
inline constexpr const char* driveTitle = "Internal drive";
inline constexpr const char* readingDrive = "Reading the drive's health report…";
inline constexpr const char* ratedLifeUsed = "Rated life used";
inline constexpr const char* sensorsTitle = "Temperature sensors";
inline constexpr const char* sensorsSummary = "Summary";
inline constexpr const char* sensorsNote =
    "Which sensor is where follows a naming pattern seen on these computers, not a maker's "
    "published list, so the grouping can be wrong on models Kestrin has not seen.";
inline constexpr const char* driveUnreported = "This drive does not report its health.";
inline constexpr const char* driveUnreportedStatus =
    "The internal drive does not report its health; nothing else needs attention.";

} // namespace HealthText

// The summary under the title: a failing drive, then heat, then all well with the start-up; a
// drive that reports nothing is not told as checked.
std::string healthStatus(const std::optional<StorageHealthReport>& drive, ThermalStateLevel thermal,
                         const std::optional<PowerSummary>& power, Date now);

// The look of a card header: its symbol and the tints of symbol and badge.
enum class HeaderTint { good, bad, inkTertiary, inkSecondary };
struct CardHeaderLook {
    std::string_view symbol;
    HeaderTint symbolTint;
    HeaderTint badgeTint;

    friend bool operator==(const CardHeaderLook&, const CardHeaderLook&) = default;
};
CardHeaderLook cardHeaderLook(std::optional<bool> ok);

// The drive card's header: ok and badge by the report's verdict. A drive that reports nothing
// has no tick: nothing was checked.
struct HeaderState {
    std::optional<bool> ok;
    std::optional<std::string> badge;
    bool tick = true;

    friend bool operator==(const HeaderState&, const HeaderState&) = default;
};
HeaderState driveHeader(const std::optional<StorageHealthReport>& report);

// The rated life used: its figure, the meter's fraction and tint.
enum class MeterTint { good, warn, bad };
struct DriveLife {
    std::string value;
    double fraction = 0;
    MeterTint tint = MeterTint::good;

    friend bool operator==(const DriveLife&, const DriveLife&) = default;
};
std::optional<DriveLife> driveLife(const StorageHealthReport& report);

struct HealthRow {
    std::string key;
    std::string value;

    friend bool operator==(const HealthRow&, const HealthRow&) = default;
};
// The drive's figures that are present, in the card's order.
std::vector<HealthRow> driveRows(const StorageHealthReport& report);
// The report's note, only for a drive without a verdict and only when not empty.
std::optional<std::string> driveNote(const StorageHealthReport& report);
// The line under the header of a drive without a verdict: it does not report its health.
std::optional<std::string> driveUnreportedLine(const StorageHealthReport& report);

// "Processor", "Graphics", "Drive", "Battery"; others by their raw value, capitalised.
std::string sensorGroupName(SensorGroup group);
// One column of the sensors summary.
struct SensorGroupSummary {
    SensorGroup group;
    std::string name;
    std::string hottest;
    std::string detail;

    friend bool operator==(const SensorGroupSummary&, const SensorGroupSummary&) = default;
};
// One column per group that has a sensor, in the groups' order.
std::vector<SensorGroupSummary> sensorSummaries(const std::vector<SensorReading>& sensors);
// Every sensor, hottest first; equal temperatures keep their order.
std::vector<SensorReading> sensorsHottestFirst(const std::vector<SensorReading>& sensors);
// "Summary" while every sensor shows, otherwise "All 23".
std::string sensorsToggleText(bool showingAll, std::size_t count);
// "58 °C".
std::string degreesText(double celsius);

// A temperature history the heat card charts: its metric, label and palette position.
struct TemperatureSeries {
    const char* metric;
    const char* label;
    std::size_t palette;
};
inline constexpr std::array<TemperatureSeries, 3> temperatureSeries{{
    {MetricSeries::tempCPU, "Processor", 0},
    {MetricSeries::tempGPU, "Graphics", 1},
    {MetricSeries::tempSSD, "Drive", 2},
}};

// The history reloads when this changes: the range's raw value and the 30-second step of now.
std::string historyIdentity(std::string_view rangeRawValue, Date now);

} // namespace orvane

#pragma once
// The figures of the tray item's status image and its spoken text. The image itself is
// painted by MenuBarImage from these cells; everything here is pure and tested by tables.

#include "OrvaneMetrics/Snapshots/SystemSnapshot.hpp"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// One figure of the image.
struct TrayCell {
    // "cpu", "memory", "temperature", "power", "network" or "battery".
    std::string id;
    // The short name the spoken text uses.
    std::string title;
    std::string symbol;
    std::string text;
    // The widest text the figure normally takes; columns are measured from it, so the image
    // keeps its width while the numbers change.
    std::string widest;

    friend bool operator==(const TrayCell&, const TrayCell&) = default;
};

// The cells of the chosen metric ids, in the fixed order cpu, memory, temperature, power,
// network, battery (duplicates count once, unknown ids are ignored); none before the first
// real sample; a reading without a value gives no cell.
std::vector<TrayCell> menuBarCells(const std::vector<std::string>& ids,
                                   const SystemSnapshot& snapshot);

// The figure as a whole number (halves away from zero), followed by `unit` below 100; a value
// that is not finite counts as 0.
std::string menuBarNumber(double figure, std::string_view unit);

// A short decimal rate: "12K", "1.0M", "10M", "0.1G"; a negative rate reads "0K".
std::string compactRate(double bytesPerSecond);

// The battery symbol for a charge in percent.
std::string_view batterySymbol(double chargePercent);

// The cells in columns of two (one cell alone stays one column).
std::vector<std::vector<TrayCell>> menuBarColumns(std::span<const TrayCell> cells);

// "Kestrin", then ", <title> <text>" per cell.
std::string menuBarSpoken(std::span<const TrayCell> cells);

// Serious or critical.
bool thermalIsHot(ThermalStateLevel state);

// The drawing constants of one image, by its number of cells.
struct TrayStyle {
    double fontPoints;
    bool semibold;
    double symbolPoints;
    double batteryPoints;
    double gap;
    double columnGap;

    friend bool operator==(const TrayStyle&, const TrayStyle&) = default;
};
TrayStyle menuBarStyle(std::size_t cellCount);

// The longest prefix of `cells` whose image (as `width` measures it, with the same hot flag)
// is at most `room` wide; every cell when there is no room limit; none when not one fits.
std::vector<TrayCell> fittingCells(const std::vector<TrayCell>& cells, std::optional<double> room,
                                   const std::function<double(std::span<const TrayCell>)>& width);

// The one figure a square tray icon shows: the first cell's text without its unit sign ("%",
// "°", "W"), which the tooltip carries; none when the machine is hot (the thermometer then
// stands alone) or there is no cell.
std::optional<std::string> trayFigure(std::span<const TrayCell> cells, bool hot);

namespace TrayText {
inline constexpr const char* brandSymbol = "delete.left";
inline constexpr const char* hotSymbol = "thermometer.high";
inline constexpr const char* productName = "Kestrin";
inline constexpr double imageHeight = 22;
inline constexpr double rowHeight = 11;
inline constexpr double leadingGlyphPoints = 13.5;
inline constexpr double fallbackBrandWidth = 18;
} // namespace TrayText

} // namespace orvane

/*
 * Turns the snapshot into the small texts of the tray item and decides how many of them fit.
 * menuBarCells makes one cell per chosen figure, using menuBarNumber, compactRate and
 * batterySymbol for the contents. The other functions take those cells: they pair them in columns,
 * drop cells from the end until the width fits, join them into the spoken text, or pick the one
 * figure for a square icon. Nothing is kept between calls.
 */
#include "OrvaneApp/Views/Shell/TrayText.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>

namespace orvane {

namespace {

// Rounded half away from zero; values that are not finite count as 0, and the result stays
// within what a long long holds.
long long wholeNumber(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    // Clamped first, because the result of llround is unspecified when the rounded value does not
    // fit a long long.
    return std::llround(std::clamp(value, -1e15, 1e15));
}

} // namespace

std::string menuBarNumber(double figure, std::string_view unit) {
    const long long whole = wholeNumber(figure);
    std::string text = std::to_string(whole);
    // The test uses the rounded number, so 99.4 gives "99%" but 99.6 gives "100" without its unit.
    // Negative numbers keep the unit.
    if (whole < 100) {
        text += unit;
    }
    return text;
}

std::string compactRate(double bytesPerSecond) {
    // NaN, infinite and negative rates all become 0 here, so the steps below see only finite
    // values from 0 up.
    const double value = std::isfinite(bytesPerSecond) && bytesPerSecond > 0 ? bytesPerSecond : 0;
    const double kilo = value / 1000;
    char text[32];
    // Each limit lies where rounding would make the text one digit longer. 999,400 bytes per
    // second reads "999K", while 999,500 would round to "1000K" and so becomes "1.0M"; likewise
    // 9.95 M becomes "10M" and 99.5 M becomes "0.1G".
    if (kilo < 999.5) {
        std::snprintf(text, sizeof text, "%lldK", wholeNumber(kilo));
        return text;
    }
    const double mega = kilo / 1000;
    if (mega < 9.95) {
        std::snprintf(text, sizeof text, "%.1fM", mega);
    } else if (mega < 99.5) {
        std::snprintf(text, sizeof text, "%lldM", wholeNumber(mega));
    } else {
        // The cap bounds the text at 19 characters, which fits the buffer.
        std::snprintf(text, sizeof text, "%.1fG", std::min(mega / 1000, 1e15));
    }
    return text;
}

// The limits are the midpoints between quarter steps, rounded up: 62 still shows "battery.50" and
// 63 shows "battery.75". The tests run from the top down, so the first match wins; NaN fails them
// all and gives "battery.0".
std::string_view batterySymbol(double chargePercent) {
    if (chargePercent >= 88) {
        return "battery.100";
    }
    if (chargePercent >= 63) {
        return "battery.75";
    }
    if (chargePercent >= 38) {
        return "battery.50";
    }
    if (chargePercent >= 13) {
        return "battery.25";
    }
    return "battery.0";
}

std::vector<TrayCell> menuBarCells(const std::vector<std::string>& ids,
                                   const SystemSnapshot& snapshot) {
    // Written as a negated comparison so that a NaN interval also gives no cells.
    if (!(snapshot.cpu.intervalSeconds > 0)) {
        return {};
    }
    const std::set<std::string> chosen(ids.begin(), ids.end());
    std::vector<TrayCell> cells;
    // The order of the add calls is the order of the cells, whatever the order of `ids`:
    // "battery", "cpu", "cpu" gives cpu, then battery. It also sets priority, since fittingCells
    // drops from the end and trayFigure takes the first.
    const auto add = [&](const char* id, const char* title, std::string symbol, std::string text,
                         const char* widest) {
        if (chosen.contains(id)) {
            cells.push_back({id, title, std::move(symbol), std::move(text), widest});
        }
    };
    add("cpu", "CPU", "cpu", menuBarNumber(snapshot.cpu.totalPercent, "%"), "99%");
    const auto& memory = snapshot.memory;
    const double memoryPercent =
        memory.totalBytes == 0
            ? 0
            : static_cast<double>(memory.usedBytes) / static_cast<double>(memory.totalBytes) * 100;
    add("memory", "Memory", "memorychip", menuBarNumber(memoryPercent, "%"), "99%");
    if (const auto& value = snapshot.thermal.cpuTemperature.value) {
        add("temperature", "Temp", "thermometer.medium", menuBarNumber(*value, "°"), "99°");
    }
    if (const auto& value = snapshot.thermal.systemPowerWatts.value) {
        add("power", "Power", "bolt.fill", menuBarNumber(*value, "W"), "99W");
    }
    add("network", "Network", "arrow.down", compactRate(snapshot.network.rxBytesPerSec), "999K");
    if (const auto& value = snapshot.battery.chargePercent.value) {
        add("battery", "Battery", std::string(batterySymbol(*value)), menuBarNumber(*value, "%"),
            "99%");
    }
    return cells;
}

std::vector<std::vector<TrayCell>> menuBarColumns(std::span<const TrayCell> cells) {
    std::vector<std::vector<TrayCell>> columns;
    for (std::size_t index = 0; index < cells.size(); index += 2) {
        // The minimum keeps the last column inside the span: five cells give columns of two, two
        // and one.
        const std::size_t end = std::min(index + 2, cells.size());
        columns.emplace_back(cells.begin() + static_cast<std::ptrdiff_t>(index),
                             cells.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return columns;
}

std::string menuBarSpoken(std::span<const TrayCell> cells) {
    std::string spoken = TrayText::productName;
    for (const auto& cell : cells) {
        spoken += ", " + cell.title + " " + cell.text;
    }
    return spoken;
}

bool thermalIsHot(ThermalStateLevel state) {
    return state == ThermalStateLevel::serious || state == ThermalStateLevel::critical;
}

TrayStyle menuBarStyle(std::size_t cellCount) {
    // The values are positional, in the field order of TrayStyle; reordering its fields means
    // changing both lists here.
    if (cellCount < 2) {
        return {12, false, 11, 10, 3, 7};
    }
    return {9.5, true, 9, 7.5, 2.5, 5};
}

std::vector<TrayCell> fittingCells(const std::vector<TrayCell>& cells, std::optional<double> room,
                                   const std::function<double(std::span<const TrayCell>)>& width) {
    if (!room) {
        return cells;
    }
    // Tries the longest prefix first. If one, two and three cells measure 30, 55 and 80 and the
    // room is 60, three fail and two are returned. The loop stops before the unsigned count could
    // wrap below 0.
    for (std::size_t count = cells.size(); count >= 1; --count) {
        const std::span<const TrayCell> prefix(cells.data(), count);
        if (width(prefix) <= *room) {
            return {prefix.begin(), prefix.end()};
        }
    }
    return {};
}

std::optional<std::string> trayFigure(std::span<const TrayCell> cells, bool hot) {
    if (hot || cells.empty()) {
        return std::nullopt;
    }
    std::string figure = cells.front().text;
    // At most one sign is removed, and a text made of the sign alone is kept. The sign's own size
    // is used because "°" takes more than one byte in UTF-8. "42°" becomes "42"; "12K" keeps its
    // letter, which here is part of the figure.
    for (const std::string_view unit : {"%", "°", "W"}) {
        if (figure.size() > unit.size() && figure.ends_with(unit)) {
            figure.erase(figure.size() - unit.size());
            break;
        }
    }
    return figure;
}

} // namespace orvane

/*
 * Formats a system snapshot as the lines of the snapshot command, and the engine's own cost as the
 * overhead line. Each line has a small function that reads its part of the snapshot and changes
 * nothing; readings go through r, which supplies the text for a missing value. The functions keep
 * no state, so they can be called in any order.
 */
#include "OrvaneCLI/SnapshotText.hpp"

#include "OrvaneCLI/ReadingText.hpp"
#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneCore/Text/Joined.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace orvane::cli {

namespace {

// The shortest form that reads back as the same number, always with a digit after the point
// when it has no exponent: 2.0, 1.75, 1e-05.
std::string shortestDecimal(double number) {
    // fmt writes 2.0 as "2", which then gets ".0". The letters in the search set leave exponents
    // such as 1e-05 alone, and "i" and "n" do the same for inf and nan.
    std::string text = fmt::format("{}", number);
    if (text.find_first_of(".eEin") == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string numberList(const std::vector<double>& numbers) {
    std::string text = "[";
    for (std::size_t index = 0; index < numbers.size(); ++index) {
        // The separator goes before each number but the first, so an empty list gives "[]" and two
        // numbers give "[2.0, 1.75]".
        text += (index == 0 ? "" : ", ") + shortestDecimal(numbers[index]);
    }
    return text + "]";
}

std::string cpuLine(const CPUSnapshot& cpu) {
    return "cpu " + Format::percent(cpu.totalPercent, 0) + " of " +
           std::to_string(cpu.logicalCores) + " cores, load " + numberList(cpu.loadAverage);
}

std::string memoryLine(const MemorySnapshot& memory) {
    return "memory " + Format::bytes(memory.usedBytes) + " / " + Format::bytes(memory.totalBytes) +
           ", pressure " + std::string(label(memory.pressure)) + ", swap " +
           Format::bytes(memory.swapUsedBytes);
}

// The peak can be missing in two ways: with no peak reading at all it shows a bare "n/a", while a
// reading without a value goes through r and carries its reason.
std::string thermalLine(const ThermalSnapshot& thermal) {
    return "thermal " + std::string(label(thermal.state)) + ", cpu avg " +
           r(thermal.cpuTemperature) + " peak " +
           (thermal.cpuPeakTemperature ? r(*thermal.cpuPeakTemperature) : "n/a") + ", gpu " +
           r(thermal.gpuTemperature) + ", ssd " + r(thermal.ssdTemperature) + ", power " +
           r(thermal.systemPowerWatts);
}

// Whole revolutions, the fraction dropped; a speed that is no finite number shows as "?".
std::string fanSpeed(double rpm) {
    // Truncation comes before formatting because the format would round: 1234.9 shows as 1234 rpm,
    // not 1235.
    if (!std::isfinite(rpm)) {
        return "? rpm";
    }
    // Adding zero turns a truncated -0.4 into 0 rather than "-0".
    return fmt::format("{:.0f} rpm", std::trunc(rpm) + 0.0);
}

std::string fansLine(const ThermalSnapshot& thermal) {
    // Without fans the status explains why, if it has a reason; otherwise the line says "none".
    if (thermal.fans.empty()) {
        return "fans: " + thermal.fanStatus.reason().value_or("none");
    }
    std::vector<std::string> speeds;
    for (const auto& fan : thermal.fans) {
        speeds.push_back(fanSpeed(fan.rpm));
    }
    return "fans: " + joined(speeds, ", ");
}

// These figures share r's single decimal, so a cycle count of 312 is shown as 312.0 followed by
// its unit.
std::string batteryLine(const BatterySnapshot& battery) {
    return "battery " + r(battery.chargePercent) + ", cycles " + r(battery.cycleCount) +
           ", health " + r(battery.healthPercent) + ", state " +
           std::string(rawValue(battery.state));
}

std::string networkLine(const NetworkSnapshot& network) {
    return "network down " + Format::rate(network.rxBytesPerSec) + " up " +
           Format::rate(network.txBytesPerSec);
}

std::string processesLine(const SystemSnapshot& snapshot) {
    // Pointers are sorted instead of copies of the entries; they stay valid because the snapshot
    // is not changed here.
    std::vector<const AppUsage*> apps;
    for (const auto& app : snapshot.apps) {
        apps.push_back(&app);
    }
    // Not-a-number counts as the lowest share, so the order stays a strict weak one.
    const auto share = [](const AppUsage* app) {
        return std::isnan(app->cpuPercent) ? -std::numeric_limits<double>::infinity()
                                           : app->cpuPercent;
    };
    // Highest share first, so shares of 5, not-a-number and 12 come out as 12, 5, not-a-number.
    // Applications with equal shares keep the snapshot's order.
    std::stable_sort(apps.begin(), apps.end(), [&](const AppUsage* left, const AppUsage* right) {
        return share(left) > share(right);
    });
    std::vector<std::string> top;
    // The bound is the smaller of three and the number of applications, so a short or empty list
    // is not read past its end.
    for (std::size_t index = 0; index < std::min<std::size_t>(3, apps.size()); ++index) {
        // Before a second process sample there is no share to show, only its absence.
        top.push_back(apps[index]->name + " " +
                      (hasProcessorShare(snapshot, *apps[index])
                           ? Format::percent(apps[index]->cpuPercent, 0)
                           : std::string("n/a")));
    }
    return "processes " + std::to_string(snapshot.processes.size()) + ", top: " + joined(top, ", ");
}

} // namespace

// The order of this list is the order of the printed lines. The thermal part feeds two of them,
// heat and fans.
std::vector<std::string> snapshotLines(const SystemSnapshot& snapshot) {
    return {
        cpuLine(snapshot.cpu),
        memoryLine(snapshot.memory),
        thermalLine(snapshot.thermal),
        fansLine(snapshot.thermal),
        "gpu " + r(snapshot.gpu.utilizationPercent),
        batteryLine(snapshot.battery),
        networkLine(snapshot.network),
        processesLine(snapshot),
    };
}

std::string overheadLine(double seconds, const SelfOverhead& overhead) {
    return fmt::format("engine ran {:.0f} s: {:.2f}% of one core, {} resident, last sample "
                       "{:.1f} ms",
                       seconds, overhead.cpuPercent, Format::bytes(overhead.residentBytes),
                       overhead.lastSampleMilliseconds);
}

} // namespace orvane::cli

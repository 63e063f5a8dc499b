/*
 * Puts the Activity screen's numbers into words: the headline, the cards, the chart labels, and
 * the core, interface and process lines. Each function builds its text from its arguments alone
 * and keeps nothing between calls. The card texts come in two steps, since the figures are worked
 * out first and then passed in again for the accessible label. Readings that are missing become a
 * dash, a zero, an empty text or no text at all, depending on the place.
 */
#include "OrvaneApp/Views/Activity/ActivityText.hpp"

#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneCore/Text/LetterCase.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvane {

namespace {

// The format must take exactly one double. Longer results are cut to 63 characters, because
// snprintf stops at the buffer's size and still ends the text.
std::string printed(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Unknown counts as calm, so a pressure that could not be read does not lead to the sentence about
// tight memory.
bool pressureIsCalm(MemoryPressureLevel pressure) {
    return pressure == MemoryPressureLevel::unknown || pressure == MemoryPressureLevel::normal;
}

// "12.4 MB" split at its first blank into number and unit.
std::pair<std::string, std::string> splitAtBlank(const std::string& text) {
    const auto blank = text.find(' ');
    if (blank == std::string::npos) {
        return {text, ""};
    }
    return {text.substr(0, blank), text.substr(blank + 1)};
}

// The order of the tests decides what is said. From 50 percent on, a single app using at least one
// whole core comes first, even when memory is tight. Otherwise calm memory gives the "spread" or
// the "Calm" sentence, and everything left over falls through to the one about memory.
std::string headlineSentence(const SystemSnapshot& snapshot) {
    const auto& cpu = snapshot.cpu;
    // Cut off rather than rounded, so that 49.9 reads as 49 and the "Calm" sentence never claims
    // the 50 percent at which it stops applying.
    const std::string busy =
        std::to_string(static_cast<std::int64_t>(std::trunc(cpu.totalPercent)));
    // Points into the snapshot's own list and stays null when that is empty. The strict comparison
    // keeps the first of several equal apps.
    const AppUsage* top = nullptr;
    for (const auto& app : snapshot.apps) {
        if (!top || app.cpuPercent > top->cpuPercent) {
            top = &app;
        }
    }
    const bool calm = pressureIsCalm(snapshot.memory.pressure);
    if (cpu.totalPercent >= 50) {
        // An app's percentage counts one full core as 100, so 250 on 8 cores becomes "2.5 of the 8
        // cores."
        if (top && top->cpuPercent >= 100) {
            const std::string share = printed("%.1f", top->cpuPercent / 100) + " of the " +
                                      std::to_string(cpu.logicalCores) + " cores.";
            // Processes that only share a program's name are many, not one: an application
            // is one thing however many processes it runs.
            if (!top->bundleID && top->processCount > 1) {
                return "The CPU is " + busy + "% busy. " + std::to_string(top->processCount) + " " +
                       top->name + " processes together use " + share;
            }
            return "The CPU is " + busy + "% busy. " + top->name + " alone uses " + share;
        }
        // When memory is not calm, nothing is returned here and control goes on to the last
        // sentence.
        if (calm) {
            return "The CPU is " + busy + "% busy, spread over many processes.";
        }
    } else if (calm) {
        return "Calm: the CPU is " + busy + "% busy and memory pressure is " +
               lowercased(label(snapshot.memory.pressure)) + ".";
    }
    return "Memory is tight, so the system compresses and swaps. The CPU is " + busy + "% busy.";
}

} // namespace

// Counts rules, not processes: one enabled rule matching three processes counts once, and two
// rules matching the same process count twice.
std::size_t limitedAppsRunning(const std::vector<CPULimitRule>& rules,
                               const std::vector<ProcessSample>& processes) {
    return static_cast<std::size_t>(
        std::count_if(rules.begin(), rules.end(), [&processes](const CPULimitRule& rule) {
            return rule.enabled && std::any_of(processes.begin(), processes.end(),
                                               [&rule](const ProcessSample& process) {
                                                   return rule.matches(process);
                                               });
        }));
}

std::string activityHeadline(const SystemSnapshot& snapshot, std::size_t cpuLimitCount) {
    // Without a measured interval the percentages have nothing to rest on. The negated test also
    // catches NaN.
    if (!(snapshot.cpu.intervalSeconds > 0)) {
        return ActivityText::firstMeasurements;
    }
    std::string headline = headlineSentence(snapshot);
    if (cpuLimitCount > 0) {
        // The plural ending is joined to "app": 1 gives "1 app is kept" and 3 gives "3 apps are
        // kept".
        headline += " " + std::to_string(cpuLimitCount) + " app" +
                    (cpuLimitCount == 1 ? " is" : "s are") + " kept under a CPU limit.";
    }
    return headline;
}

// Both kinds of limit share one number, so 2 CPU limits and 1 active policy read "Limits 3"; a
// zero is left out.
std::string limitsTabLabel(std::size_t cpuLimitCount, std::size_t activePolicyCount) {
    const auto count = cpuLimitCount + activePolicyCount;
    return count == 0 ? std::string("Limits") : "Limits " + std::to_string(count);
}

std::string_view cardTitle(ActivityMetric metric) {
    switch (metric) {
    case ActivityMetric::cpu:
        return "CPU";
    case ActivityMetric::memory:
        return "Memory";
    case ActivityMetric::network:
        return "Network";
    case ActivityMetric::power:
        return "Power";
    }
    return "CPU";
}

// Fills value, unit and caption in that order, with the value kept apart from its unit.
CardFigures cardFigures(ActivityMetric metric, const SystemSnapshot& snapshot) {
    switch (metric) {
    case ActivityMetric::cpu:
        return {snapshot.cpu.intervalSeconds > 0 ? printed("%.0f", snapshot.cpu.totalPercent)
                                                 : std::string("—"),
                "%", std::to_string(snapshot.cpu.logicalCores) + " cores"};
    case ActivityMetric::memory: {
        const auto& memory = snapshot.memory;
        // The total joins the unit, not the value: "12.4 GB" used of "16 GB" becomes "12.4" and
        // "GB of 16 GB".
        auto [value, unit] = splitAtBlank(Format::bytes(static_cast<double>(memory.usedBytes)));
        return {value, unit + " of " + Format::bytes(static_cast<double>(memory.totalBytes)),
                "pressure " + lowercased(label(memory.pressure))};
    }
    case ActivityMetric::network: {
        // The "/s" is added before the split so that it lands in the unit: "3.1 MB/s" gives "3.1"
        // and "MB/s down".
        auto [value, unit] = splitAtBlank(Format::bytes(snapshot.network.rxBytesPerSec) + "/s");
        return {value, unit + " down", Format::bytes(snapshot.network.txBytesPerSec) + "/s up"};
    }
    case ActivityMetric::power: {
        const auto& reading = snapshot.thermal.systemPowerWatts;
        // Both checks are needed: a value may be present with a status that rules out its use, and
        // the value is dereferenced below.
        if (!reading.value || !reading.status.isUsable()) {
            return {"—", "", "not measured"};
        }
        // Kept when there is no battery; otherwise the caption tells where the power comes from.
        std::string caption = "whole computer";
        if (snapshot.battery.isPresent) {
            caption = snapshot.battery.externalPowerConnected ? "on adapter" : "on battery";
        }
        return {printed("%.1f", *reading.value), "W", caption};
    }
    }
    // Reached only by a value outside the enumeration, since each case above returns.
    return {};
}

std::string cardAccessibleLabel(ActivityMetric metric, const CardFigures& figures) {
    return std::string(cardTitle(metric)) + ": " + figures.value + " " + figures.unit + ", " +
           figures.caption;
}

std::string_view cardAccessibleHint(bool expanded) {
    return expanded ? "Hides the detail" : "Shows the detail";
}

std::string_view chartTitle(ActivityMetric metric) {
    switch (metric) {
    case ActivityMetric::cpu:
        return "Processor";
    case ActivityMetric::memory:
        return "Memory";
    case ActivityMetric::network:
        return "Network";
    case ActivityMetric::power:
        return "Power and heat";
    }
    return "Processor";
}

std::string mostInRangeHeading(std::string_view rangeLabel) {
    return "Most in this " + lowercased(rangeLabel);
}

// The level arrives as a double and is rounded to the nearest step, halves away from zero: 1.4 is
// "Fair" and 1.5 is "Serious". Levels that round below 0 or above 3 get no label.
std::string heatLabel(double level) {
    switch (static_cast<long>(std::lround(level))) {
    case 0:
        return "Nominal";
    case 1:
        return "Fair";
    case 2:
        return "Serious";
    case 3:
        return "Critical";
    default:
        return "";
    }
}

// Processor and power values come without a unit, while memory and network carry theirs.
std::string chartValueText(ActivityMetric metric, double value) {
    switch (metric) {
    case ActivityMetric::cpu:
    case ActivityMetric::power:
        return printed("%.0f", value);
    case ActivityMetric::memory:
        return Format::bytes(value);
    case ActivityMetric::network:
        return Format::bytes(value) + "/s";
    }
    return "";
}

// The network's empty text goes with rankedSeries, which has no series for it. For power, a stored
// 1500 reads "1.5 W".
std::string rankedValueText(ActivityMetric metric, double value) {
    switch (metric) {
    case ActivityMetric::cpu:
        return Format::percent(value, 0);
    case ActivityMetric::memory:
        return Format::bytes(value);
    case ActivityMetric::power:
        // The per-application power series is stored in milliwatts.
        return printed("%.1f W", value / 1000);
    case ActivityMetric::network:
        return "";
    }
    return "";
}

// Uses the first load average, and a dash when there are none, since front must not be called on
// an empty list.
std::string waitingToRunText(const CPUSnapshot& cpu) {
    return cpu.loadAverage.empty() ? std::string("—") : printed("%.1f", cpu.loadAverage.front());
}

// Mixes a rate and an amount: the swap-out figure is per second, and the swapped figure is what is
// held there now.
std::string memoryNote(const MemorySnapshot& memory) {
    return "Cached files make way the moment an app needs memory, and swap that just sits there "
           "costs nothing. What matters is the pressure (" +
           lowercased(label(memory.pressure)) +
           " now) and whether the system keeps swapping out (" +
           Format::bytes(memory.swapOutBytesPerSec) + "/s now, " +
           Format::bytes(static_cast<double>(memory.swapUsedBytes)) + " swapped).";
}

// The index starts at 0 and the shown number at 1, here and in the accessible label, so both name
// the same core.
std::string coreToolTip(std::size_t index, double percent) {
    return "Core " + std::to_string(index + 1) + ": " + Format::percent(percent, 0);
}

std::string coreAccessibleLabel(std::size_t index, double percent) {
    return "Core " + std::to_string(index + 1) + ", " + Format::percent(percent, 0);
}

// Both core counts are needed, as one alone cannot describe the split. The total is the number of
// bars passed in, not the sum of the two counts.
std::optional<std::string> coreCountText(std::size_t bars,
                                         std::optional<std::int64_t> performanceCores,
                                         std::optional<std::int64_t> efficiencyCores) {
    if (!performanceCores || !efficiencyCores) {
        return std::nullopt;
    }
    return std::to_string(bars) + " cores: " + std::to_string(*performanceCores) +
           " for performance, " + std::to_string(*efficiencyCores) + " for efficiency.";
}

// The fields are filled by position, so their order must match the struct: name, current down and
// up rates, then the totals.
InterfaceRowText interfaceRowText(const InterfaceRate& rate, const std::string& displayName) {
    return {displayName, "↓ " + Format::bytes(rate.rxBytesPerSec) + "/s",
            "↑ " + Format::bytes(rate.txBytesPerSec) + "/s",
            Format::bytes(static_cast<double>(rate.rxTotalBytes)) + " down, " +
                Format::bytes(static_cast<double>(rate.txTotalBytes)) + " up since start-up"};
}

// A missing direction reads as 0, as it does in networkRate, so the text agrees with the ranking.
std::string processNetworkText(const ProcessSample& process) {
    return "↓ " + Format::bytes(process.networkRxBytesPerSec.value_or(0)) + "/s  ↑ " +
           Format::bytes(process.networkTxBytesPerSec.value_or(0)) + "/s";
}

} // namespace orvane

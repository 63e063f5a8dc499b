/*
 * Holds the decisions behind the Activity screen as functions without state: which series to read,
 * when to warn, how to scale, when to reload and what to list. Most work on a metric or on parts
 * of a snapshot passed in. The network is the odd one out: it has no ranked history series, so its
 * ranking is worked out from the processes of a single sample.
 */
#include "OrvaneApp/Views/Activity/ActivityRules.hpp"

#include "OrvaneApp/Views/Activity/ProcessRowText.hpp"

#include <algorithm>
#include <limits>

namespace orvane {

// Also the first part of the chart's reload key, so two metrics must not share a text.
std::string_view rawValue(ActivityMetric metric) {
    switch (metric) {
    case ActivityMetric::cpu:
        return "cpu";
    case ActivityMetric::memory:
        return "memory";
    case ActivityMetric::network:
        return "network";
    case ActivityMetric::power:
        return "power";
    }
    return "cpu";
}

std::string_view cardSeries(ActivityMetric metric) {
    switch (metric) {
    case ActivityMetric::cpu:
        return "cpu.total";
    case ActivityMetric::memory:
        return "mem.used";
    case ActivityMetric::network:
        return "net.rx";
    case ActivityMetric::power:
        return "power.system";
    }
    return "cpu.total";
}

std::optional<std::string_view> rankedSeries(ActivityMetric metric) {
    switch (metric) {
    case ActivityMetric::cpu:
        return "app.cpu";
    case ActivityMetric::memory:
        return "app.memory";
    case ActivityMetric::network:
        return std::nullopt;
    case ActivityMetric::power:
        return "app.power";
    }
    return std::nullopt;
}

// The processor warns from 80 percent inclusive. An unknown memory pressure does not warn, and
// network and power have no limit at all.
bool cardWarns(ActivityMetric metric, const SystemSnapshot& snapshot) {
    switch (metric) {
    case ActivityMetric::cpu:
        return snapshot.cpu.totalPercent >= 80;
    case ActivityMetric::memory:
        return snapshot.memory.pressure == MemoryPressureLevel::warning ||
               snapshot.memory.pressure == MemoryPressureLevel::critical;
    case ActivityMetric::network:
    case ActivityMetric::power:
        return false;
    }
    return false;
}

// A given domain wins even when values lie outside it. Without one, 20 and 50 give 0 to 55, and
// -10 and 50 give -10 to 55.
std::pair<double, double> miniAreaBounds(const std::vector<double>& values,
                                         std::optional<std::pair<double, double>> domain) {
    double low = 0;
    double high = 0;
    if (domain) {
        std::tie(low, high) = *domain;
    } else if (!values.empty()) {
        const auto [smallest, largest] = std::minmax_element(values.begin(), values.end());
        low = std::min(*smallest, 0.0);
        high = 1.1 * *largest;
    }
    // With no values, or only zeros, both bounds are 0; the upper one then becomes the smallest
    // positive double, so scaling does not divide by zero. Written as a negation, the test also
    // catches NaN.
    if (!(high > low)) {
        high = low + std::numeric_limits<double>::denorm_min();
    }
    return {low, high};
}

// The integer division makes the key change at fixed clock steps, not a set time after the last
// load: seconds 100 to 119 all give 5, and 120 gives 6.
std::string cardsReloadKey(std::string_view rangeRaw, std::int64_t secondsSince1970) {
    return std::string(rangeRaw) + "|" + std::to_string(secondsSince1970 / 20);
}

// Includes the metric, so choosing another card starts a load at once, even within the same
// window.
std::string chartReloadKey(ActivityMetric metric, std::string_view rangeRaw,
                           std::int64_t secondsSince1970) {
    return std::string(rawValue(metric)) + "|" + std::string(rangeRaw) + "|" +
           std::to_string(secondsSince1970 / 30);
}

bool coreWarns(double percent) {
    return percent >= 90;
}

// At a bar height of 40, 50 percent fills 20 and 1 percent is raised from 0.4 to 1. Loads above
// 100 are not capped here.
double coreFillHeight(double barHeight, double percent) {
    return std::max(barHeight * percent / 100, 1.0);
}

std::string_view processSymbol(const ProcessSample& process) {
    return runBySystemService(process) ? "gearshape" : "terminal";
}

std::vector<InterfaceRate> listedInterfaces(const NetworkSnapshot& network) {
    std::vector<InterfaceRate> listed;
    std::copy_if(network.interfaces.begin(), network.interfaces.end(), std::back_inserter(listed),
                 [](const InterfaceRate& rate) {
                     return rate.isUp && rate.countedInTotal &&
                            (rate.rxTotalBytes != 0 || rate.txTotalBytes != 0);
                 });
    return listed;
}

double networkRate(const ProcessSample& process) {
    return process.networkRxBytesPerSec.value_or(0) + process.networkTxBytesPerSec.value_or(0);
}

// Filters before sorting, so idle processes and those without readings never fill up the list.
std::vector<ProcessSample> networkRanking(const std::vector<ProcessSample>& processes) {
    constexpr std::size_t shown = 8;
    std::vector<ProcessSample> ranked;
    std::copy_if(processes.begin(), processes.end(), std::back_inserter(ranked),
                 [](const ProcessSample& process) { return networkRate(process) > 0; });
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const ProcessSample& a, const ProcessSample& b) {
                         // The swapped operands sort downwards, and the stable sort keeps equal
                         // rates in their given order.
                         return networkRate(b) < networkRate(a);
                     });
    // Without this check, resize would pad a shorter list with empty processes.
    if (ranked.size() > shown) {
        ranked.resize(shown);
    }
    return ranked;
}

// Only an unsupported probe result gives a reason; any other level counts as having a source.
std::optional<std::string> networkUnavailableReason(const std::optional<CapabilityReport>& report) {
    if (!report) {
        return std::nullopt;
    }
    const Capability network = (*report)[CapabilityID::perProcessNetwork];
    if (network.level != SupportLevel::unsupported) {
        return std::nullopt;
    }
    return network.detail;
}

} // namespace orvane

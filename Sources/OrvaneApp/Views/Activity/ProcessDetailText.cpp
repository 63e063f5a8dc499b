/*
 * Finds the current sample of a process and turns a sample into the labelled strings of the detail
 * rows. Both functions work from their arguments alone: the caller picks a sample with the first
 * and passes it to the second. A missing CPU, memory or power figure becomes words or a dash, so
 * that it can't be mistaken for a measured zero.
 */
#include "OrvaneApp/Views/Activity/ProcessDetailText.hpp"

#include "OrvaneApp/Text/TimeText.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <algorithm>
#include <cstdio>

namespace orvane {

namespace {

constexpr const char* dot = " · ";

// `format` must hold exactly one conversion for a double. Text beyond 63 characters would be cut
// off.
std::string printed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string perSecond(double bytes) {
    return Format::bytes(bytes) + "/s";
}

// The start time (microseconds since 1970) as the abbreviated date and the time of day.
std::string startedText(std::uint64_t startTime) {
    // The cast comes before the division, so fractions of a second are kept: 1,500,000 gives 1.5.
    const Date started(static_cast<double>(startTime) / 1'000'000);
    return TimeText::monthDayYear(started) + ", " + TimeText::longTime(started);
}

} // namespace

std::optional<ProcessSample> liveProcess(const ProcessSample& opened,
                                         const std::vector<ProcessSample>& processes) {
    const auto found =
        std::find_if(processes.begin(), processes.end(), [&opened](const ProcessSample& process) {
            // Compares the whole identity, because the system may give the pid of a finished
            // process to a new one.
            return process.identity == opened.identity;
        });
    return found == processes.end() ? std::nullopt : std::optional(*found);
}

std::vector<ProcessDetailRow> processDetailRows(const ProcessSample& current) {
    const auto& p = current;
    std::string app = p.appName;
    if (p.bundleID) {
        app += " (" + *p.bundleID + ")";
    }
    // The interval is rounded to whole seconds: 1.96 reads as 2.
    const std::string cpu = p.cpuPercent ? Format::percent(*p.cpuPercent, 1) + " over " +
                                               printed("%.0f", p.intervalSeconds) + " s"
                                         : "not measurable";
    // The read rate alone decides whether figures appear; a missing write rate then counts as 0.
    // The network row does the same with the received rate.
    const std::string disk = p.diskReadBytesPerSec
                                 ? "read " + perSecond(*p.diskReadBytesPerSec) + dot + "write " +
                                       perSecond(p.diskWriteBytesPerSec.value_or(0))
                                 : "not available for this process";
    const std::string network = p.networkRxBytesPerSec
                                    ? "↓ " + perSecond(*p.networkRxBytesPerSec) + " ↑ " +
                                          perSecond(p.networkTxBytesPerSec.value_or(0))
                                    : "not attributed (see Network)";
    // The sheet updates its labels by position, so a missing value changes a row's text and must
    // not drop the row. Power arrives in milliwatts: 1250 is shown as 1.25.
    return {
        {"PID · parent", std::to_string(p.identity.pid) + dot + std::to_string(p.parentPID)},
        {"Started", startedText(p.identity.startTime)},
        {"App", app},
        {"Path", p.executablePath.value_or("not readable"), true},
        {"CPU", cpu},
        {"CPU time", p.cpuTimeSeconds ? Format::duration(*p.cpuTimeSeconds) : "—"},
        {p.memoryIsRSS ? "Resident memory" : "Memory footprint",
         p.memoryBytes ? Format::bytes(*p.memoryBytes) : "—"},
        {"Disk", disk},
        {"CPU power (estimate)",
         p.powerMilliwatts ? printed("%.2f W", *p.powerMilliwatts / 1000) : "not reported"},
        {"Wake-ups", p.wakeupsPerSec ? printed("%.0f /s", *p.wakeupsPerSec) : "—"},
        {"Network", network},
    };
}

} // namespace orvane

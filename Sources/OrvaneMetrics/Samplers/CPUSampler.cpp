/*
 * Computes processor load as the difference between two readings of the kernel's tick counters.
 * sample() reads the counters and load averages, compares the ticks with those stored by the call
 * before, then stores the new ones for the next call. The two static readers keep no state; the
 * lock guards the stored ticks and their time.
 */
#include "OrvaneMetrics/Samplers/CPUSampler.hpp"

#include "OrvaneMetrics/Samplers/CPUMath.hpp"
#include "Platform/SystemFiles.hpp"
#include "Platform/WholeNumber.hpp"

#include <utility>

namespace orvane {

CPUSampler::CPUSampler(std::string root) : root_(std::move(root)) {}

std::vector<CPUTicks> CPUSampler::readTicks(const std::string& root) {
    const auto content =
        platform::SystemFiles::read(platform::SystemFiles::under(root, "/proc/stat"));
    if (!content) {
        return {};
    }
    std::vector<CPUTicks> ticks;
    for (const auto line : platform::SystemFiles::lines(*content)) {
        // "cpuN user nice system idle iowait irq softirq steal ..."; the "cpu" line is the sum.
        if (line.size() < 4 || line.substr(0, 3) != "cpu" || line[3] < '0' || line[3] > '9') {
            continue;
        }
        const auto fields = platform::SystemFiles::fields(line);
        std::uint64_t values[8] = {};
        // The name and the first four counters are required; later ones that are absent stay 0.
        if (fields.size() < 5) {
            return {};
        }
        for (std::size_t index = 1; index < fields.size() && index <= 8; ++index) {
            const auto value = platform::SystemFiles::parseUnsigned(fields[index]);
            // One bad number discards the whole reading, since leaving out a processor would shift
            // the others against the previous reading.
            if (!value) {
                return {};
            }
            values[index - 1] = *value;
        }
        const auto [user, nice, system, idle, iowait, irq, softirq, steal] = values;
        // "cpu0 100 5 50 800 20 3 7 15" gives user 100, system 50 + 3 + 7 = 60, idle 800 + 20 + 15
        // = 835 and nice 5.
        ticks.push_back(CPUTicks{user, system + irq + softirq, idle + iowait + steal, nice});
    }
    return ticks;
}

std::vector<double> CPUSampler::readLoadAverage(const std::string& root) {
    std::vector<double> averages{0, 0, 0};
    const auto line =
        platform::SystemFiles::firstLine(platform::SystemFiles::under(root, "/proc/loadavg"));
    if (!line) {
        return averages;
    }
    const auto fields = platform::SystemFiles::fields(*line);
    for (std::size_t index = 0; index < 3 && index < fields.size(); ++index) {
        // A field that does not parse leaves its own average at 0 without moving the others.
        if (const auto value = platform::wholeNumber<double>(fields[index])) {
            averages[index] = *value;
        }
    }
    return averages;
}

CPUSnapshot CPUSampler::sample(Date now) {
    auto ticks = readTicks(root_);
    const auto loadAverage = readLoadAverage(root_);

    CPUSnapshot snapshot;
    snapshot.loadAverage = loadAverage;
    snapshot.logicalCores = static_cast<std::int64_t>(ticks.size());

    std::lock_guard guard(lock_);
    // Cores are paired by position, so a changed number of processors gives no load this time and
    // only sets a new baseline.
    if (previousTime_ && !ticks.empty() && previous_.size() == ticks.size()) {
        double busy = 0, user = 0, system = 0;
        snapshot.perCore.reserve(ticks.size());
        for (std::size_t index = 0; index < ticks.size(); ++index) {
            const auto shares = CPUMath::busyPercent(previous_[index], ticks[index]);
            snapshot.perCore.push_back(shares.busy);
            busy += shares.busy;
            user += shares.user;
            system += shares.system;
        }
        const auto count = static_cast<double>(ticks.size());
        // The plain mean over the cores: one at 100 percent and one at 0 give 50.
        snapshot.totalPercent = busy / count;
        snapshot.userPercent = user / count;
        snapshot.systemPercent = system / count;
        snapshot.intervalSeconds = now.secondsSince(*previousTime_);
    }
    // Stored even when empty: the size check then fails on the next call, so no load is taken
    // across an unreadable sample.
    previous_ = std::move(ticks);
    previousTime_ = now;
    return snapshot;
}

} // namespace orvane

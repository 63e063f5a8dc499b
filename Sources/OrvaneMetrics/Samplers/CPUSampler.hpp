#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneMetrics/Samplers/CPUTicks.hpp"
#include "OrvaneMetrics/Snapshots/CPUSnapshot.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Processor load from the kernel's per-processor tick counters ("/proc/stat") and the load
// averages ("/proc/loadavg") below `root`. Keeps the previous counters, so the first call
// reports no load and the next ones the load since the call before.
class CPUSampler {
public:
    explicit CPUSampler(std::string root = "/");

    // Never fails: unreadable counters give zeros and make the next call a first call.
    CPUSnapshot sample(Date now);

    // One entry per logical processor in kernel order; empty when unreadable.
    static std::vector<CPUTicks> readTicks(const std::string& root = "/");
    // 1, 5 and 15 minutes; zeros when unreadable.
    static std::vector<double> readLoadAverage(const std::string& root = "/");

private:
    std::string root_;
    std::mutex lock_;
    std::vector<CPUTicks> previous_;
    std::optional<Date> previousTime_;
};

} // namespace orvane

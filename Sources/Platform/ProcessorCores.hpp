#pragma once

#include <filesystem>
#include <optional>

namespace orvane::platform {

// How many processor cores the machine has, as the thread-count choices of inference need
// them. Linux backs what macOS calls the performance cluster with the hybrid processors'
// "cpu_core" device; elsewhere every core is alike and there is no such figure.
struct ProcessorCores {
    // Physical cores of the performance cores of a hybrid processor; none when not hybrid.
    std::optional<int> performanceCores;
    // Physical cores (distinct package and core pairs); none when the topology is unreadable.
    std::optional<int> physicalCores;
    // Logical processors online now.
    int activeProcessors = 1;
    // Logical processors this process may run on (its affinity, which taskset or a cpuset
    // narrows); none when unknown.
    std::optional<int> allowedProcessors;
    // Tasks running or waiting to run, averaged over the last minute (the system's load
    // average); none when unknown.
    std::optional<double> loadAverage;
};

// Logical processors this process may run on (its affinity); none when unknown. Reads no
// file, for callers that need only this figure.
std::optional<int> allowedProcessors();

// Reads the figures from sysfs under `sysRoot` (tests pass a fixture tree), and the load
// average of this system.
ProcessorCores processorCores(const std::filesystem::path& sysRoot = "/sys");

} // namespace orvane::platform

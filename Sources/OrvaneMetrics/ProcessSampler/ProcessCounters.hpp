#pragma once

#include <cstdint>
#include <optional>

namespace orvane {

// Cumulative figures of one process since it started.
struct ProcessCounters {
    // User plus system processor time in nanoseconds.
    std::uint64_t cpuNanos = 0;
    // Memory in use: the resident set here.
    std::uint64_t footprint = 0;
    // Bytes read from and written to storage; absent where the kernel does not show them
    // to this process.
    std::optional<std::uint64_t> diskRead;
    std::optional<std::uint64_t> diskWritten;
    // This kernel keeps no per-process energy count: always absent, never 0.
    std::optional<std::uint64_t> energyNanojoules;
    // Sleeps that ended in a wake-up: the voluntary context switches of the process's
    // threads; absent where its threads cannot be read.
    std::optional<std::uint64_t> wakeups;

    friend bool operator==(const ProcessCounters&, const ProcessCounters&) = default;
};

} // namespace orvane

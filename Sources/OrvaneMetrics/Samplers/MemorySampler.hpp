#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneMetrics/Snapshots/MemorySnapshot.hpp"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace orvane {

// Memory and swap from "/proc/meminfo", "/proc/vmstat" and "/proc/pressure/memory" below
// `root`. Application memory is anonymous memory; wired memory is what the kernel cannot
// page out (unevictable pages, kernel stacks, page tables, unreclaimable slab); compressed
// memory is the zswap pool; cached memory is reclaimable file data. The pressure level is
// warning once tasks stall on memory 10 % of the last ten seconds, critical once all tasks
// do; "unknown" where the kernel has no pressure accounting.
class MemorySampler {
public:
    explicit MemorySampler(std::string root = "/", std::uint64_t pageSize = systemPageSize());

    // Never fails: an unreadable "/proc/meminfo" gives an all-zero snapshot and keeps the
    // previous swap counters.
    MemorySnapshot sample(Date now);

    // The level for the kernel's pressure figures below `root`.
    static MemoryPressureLevel readPressure(const std::string& root = "/");

    static std::uint64_t systemPageSize();

private:
    std::string root_;
    std::uint64_t pageSize_;
    std::mutex lock_;
    std::optional<std::uint64_t> prevSwapIns_;
    std::optional<std::uint64_t> prevSwapOuts_;
    std::optional<Date> prevTime_;
};

} // namespace orvane

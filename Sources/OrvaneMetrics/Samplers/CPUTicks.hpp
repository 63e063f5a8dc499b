#pragma once

#include <cstdint>

namespace orvane {

// The cumulative tick counters of one logical processor. Here the kernel's interrupt times
// count as system time, and waiting for input and time taken by the hypervisor as idle.
struct CPUTicks {
    std::uint64_t user = 0;
    std::uint64_t system = 0;
    std::uint64_t idle = 0;
    std::uint64_t nice = 0;

    friend bool operator==(const CPUTicks&, const CPUTicks&) = default;
};

} // namespace orvane

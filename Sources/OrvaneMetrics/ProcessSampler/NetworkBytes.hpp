#pragma once

#include <cstdint>
#include <unordered_map>

namespace orvane {

// Cumulative bytes one process has received and sent.
struct NetworkBytes {
    std::uint64_t rx = 0;
    std::uint64_t tx = 0;
    friend bool operator==(const NetworkBytes&, const NetworkBytes&) = default;
};

// Network bytes by process id.
using NetworkBytesByPID = std::unordered_map<std::int32_t, NetworkBytes>;

} // namespace orvane

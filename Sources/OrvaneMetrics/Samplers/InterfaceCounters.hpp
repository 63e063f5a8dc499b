#pragma once

#include <cstdint>
#include <string>

namespace orvane {

// One network interface's cumulative byte counters and kind.
struct InterfaceCounters {
    // Interface types in the numbering the uplink rule uses.
    static constexpr std::uint8_t ethernetType = 6;
    static constexpr std::uint8_t loopbackType = 24;
    static constexpr std::uint8_t cellularType = 255;
    static constexpr std::uint8_t otherType = 1;

    std::string name;
    std::uint64_t rx = 0;
    std::uint64_t tx = 0;
    bool isUp = false;
    bool isLoopback = false;
    std::uint8_t type = otherType;

    // Whether the interface carries the machine's own traffic to the outside: a wired or
    // wireless device ("en…", "eth…", "wl…" of the Ethernet type) or a cellular one; tunnels,
    // bridges and virtual devices do not count, so traffic is not counted twice.
    bool isPhysicalUplink() const;

    friend bool operator==(const InterfaceCounters&, const InterfaceCounters&) = default;
};

} // namespace orvane

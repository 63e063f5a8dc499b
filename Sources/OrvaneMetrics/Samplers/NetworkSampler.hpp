#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneMetrics/Samplers/InterfaceCounters.hpp"
#include "OrvaneMetrics/Snapshots/NetworkSnapshot.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Interface throughput from "/proc/net/dev" and "/sys/class/net" below `root`. A device
// backed by hardware (one with a "device" link, outside the virtual devices) of the
// Ethernet kind, Wi-Fi included, is reported as the Ethernet type; a wireless-modem device as
// cellular; everything else (bridges, tunnels, containers' pairs) as other.
class NetworkSampler {
public:
    explicit NetworkSampler(std::string root = "/");

    // Never fails: unreadable counters give an empty list and make every interface new.
    NetworkSnapshot sample(Date now);

    static std::vector<InterfaceCounters> readCounters(const std::string& root = "/");
    // Rates of `current` against `previous` over `seconds`; loopbacks left out, interfaces
    // sorted by name, totals over the uplinks only.
    static NetworkSnapshot compute(const std::map<std::string, InterfaceCounters>& previous,
                                   const std::vector<InterfaceCounters>& current, double seconds);

private:
    std::string root_;
    std::mutex lock_;
    std::map<std::string, InterfaceCounters> prev_;
    std::optional<Date> prevTime_;
};

} // namespace orvane

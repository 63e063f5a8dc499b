#pragma once

#include "OrvaneMetrics/ProcessSampler/NetworkBytes.hpp"

#include <optional>
#include <string_view>

namespace orvane {

// Per-process network byte counters from the "nettop" tool. The tool is not part of this
// system, so it is normally unavailable and a snapshot absent; the parser stands on its own.
class NetTop {
public:
    NetTop() = delete;

    // True when "/usr/bin/nettop" is an executable file.
    static bool isAvailable();
    // One run of the tool (eight seconds at most); absent when it cannot run or fails.
    static std::optional<NetworkBytesByPID> snapshot();
    // The counters of the tool's comma-separated output; malformed lines are skipped and
    // several lines of one process add up (saturating at the top of the range).
    static NetworkBytesByPID parse(std::string_view output);
};

} // namespace orvane

#pragma once

#include "OrvaneMetrics/ProcessSampler/NetworkBytes.hpp"
#include "Platform/SocketDiagnostics.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Per-process network byte counters from the kernel's TCP connection counters, mapped to
// processes through the sockets they hold descriptors of: the user's own processes (all of
// them as root, whose descriptors it may read). Only TCP is counted; UDP and other
// protocols keep no such counters. A process's count grows by what each of its connections
// moved since the last reading, so a connection that closes takes nothing away; a socket
// several processes share counts for the first of them. Not for use by two threads at once.
class SocketNetworkBytes {
public:
    // What one reading sees: the TCP sockets, and the sockets each process holds.
    struct Sources {
        std::function<std::optional<std::vector<platform::TCPSocketBytes>>()> sockets;
        std::function<std::vector<std::int32_t>()> processIDs;
        std::function<std::vector<std::uint64_t>(std::int32_t)> socketsOf;
    };

    // Over the running system's /proc and socket diagnostics.
    SocketNetworkBytes();
    explicit SocketNetworkBytes(Sources sources) : sources_(std::move(sources)) {}

    // Whether the kernel's socket diagnostics can be read here now.
    static bool isAvailable();

    // The cumulative counters by process id; nothing when the diagnostics cannot be read.
    std::optional<NetworkBytesByPID> read();

private:
    Sources sources_;
    // The counters each socket had at the last reading.
    std::map<std::uint64_t, platform::TCPSocketBytes> lastSeen_;
    NetworkBytesByPID totals_;
};

} // namespace orvane

#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace orvane {

// The bounds and build facts a charge-control manager works with.
struct ChargeControlSettings {
    // How long the probe process may run before it and everything it started is killed.
    std::chrono::milliseconds probeTimeout{10'000};
    // Bytes of probe output kept; a larger document is no probe.
    std::size_t probeOutputLimit = 1024 * 1024;
    // The SHA-256 of the daemon recorded when it was built (64 lower-case hex digits). Only a
    // daemon with this digest is installed; without one, nothing is.
    std::optional<std::string> daemonDigest;
};

} // namespace orvane

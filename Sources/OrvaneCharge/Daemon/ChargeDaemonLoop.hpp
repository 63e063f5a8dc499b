#pragma once

#include "OrvaneCharge/Daemon/ChargeDaemon.hpp"

#include <chrono>
#include <filesystem>

namespace orvane {

// The daemon's one thread: a control pass at once and then every period, another whenever
// the kernel reports a change of a power supply, until SIGTERM or SIGINT, which restores
// charging, removes the status file and ends the loop. Signals are taken from a signalfd,
// so nothing runs inside a signal handler. The period's clock counts time asleep, so a pass
// that fell due during sleep runs on wake.
class ChargeDaemonLoop {
public:
    static constexpr std::chrono::seconds period{20};

    explicit ChargeDaemonLoop(ChargeDaemon& daemon) : daemon_(daemon) {}

    // Returns 0 after a stop signal; 1 when the loop could not be set up.
    int run();

private:
    ChargeDaemon& daemon_;
};

} // namespace orvane

#pragma once

#include "OrvaneCharge/Daemon/ChargeDaemon.hpp"
#include "Platform/SystemSleepNotifier.hpp"

#include <chrono>
#include <filesystem>

namespace orvane {

// The daemon's one thread: a control pass at once and then every period, another whenever
// the kernel reports a change of a power supply, until SIGTERM, SIGINT or SIGHUP, which restores
// charging, removes the status file and ends the loop. Signals are taken from a signalfd,
// so nothing runs inside a signal handler. The period's clock counts time asleep, so a pass
// that fell due during sleep runs on wake. With a sleep notifier, the adapter is switched on
// before the system sleeps and a pass runs after it wakes.
class ChargeDaemonLoop {
public:
    static constexpr std::chrono::seconds period{20};

    // Blocks the three stop signals for this thread and every thread started after it, so
    // construct the loop before anything starts a thread.
    explicit ChargeDaemonLoop(ChargeDaemon& daemon);

    // Returns 0 after a stop signal; 1 when the loop could not be set up. `sleep` may be
    // null: the daemon then runs without sleep and wake handling.
    int run(platform::SystemSleepNotifier* sleep);

private:
    ChargeDaemon& daemon_;
    platform::FileDescriptor signals_;
};

} // namespace orvane

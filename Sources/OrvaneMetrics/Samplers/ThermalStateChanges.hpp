#pragma once

#include "OrvaneMetrics/Snapshots/ThermalStateLevel.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/ThermalEventSocket.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace orvane {

// A running stream of the machine's thermal state (as `ThermalStateReader::current` reads it)
// that calls its handler once per change, on a thread of its own ("orvane.thermal"). Where
// the kernel announces thermal events (the real root "/" and a kernel with the thermal
// netlink family) the state is read again on each announcement, so an idle machine costs no
// wake-ups; elsewhere it is read every `pollInterval`. The state read at construction is the
// base and is not reported.
//
// Invariant: the handler is never called after the destructor has returned; destroying the
// stream stops its thread and waits for it.
class ThermalStateChanges {
public:
    using Handler = std::function<void(ThermalStateLevel)>;

    struct Options {
        // The machine root whose "/sys/class/thermal" is read; kernel events only for "/".
        std::string root = "/";
        // How often the state is read where the kernel announces nothing.
        std::chrono::milliseconds pollInterval{5000};
    };

    // `handler` must not throw. Never fails: without kernel events the stream polls.
    ThermalStateChanges(Handler handler, Options options);
    ~ThermalStateChanges();
    ThermalStateChanges(const ThermalStateChanges&) = delete;
    ThermalStateChanges& operator=(const ThermalStateChanges&) = delete;

    // Whether the stream follows the kernel's announcements rather than polling.
    bool followsKernelEvents() const noexcept { return events_.has_value(); }

private:
    void run(std::stop_token stop);
    void followEvents(const std::stop_token& stop);
    void pollEvery(const std::stop_token& stop);
    // Reads the state and reports it when it differs from the last one.
    void readAndReport();

    Handler handler_;
    Options options_;
    ThermalStateLevel last_ = ThermalStateLevel::nominal;
    std::optional<platform::ThermalEventSocket> events_;
    // Readable once the stream is told to stop; only with kernel events.
    platform::FileDescriptor stopSignal_;
    std::jthread thread_;
};

} // namespace orvane

#include "OrvaneMetrics/Samplers/ThermalStateChanges.hpp"

#include "OrvaneMetrics/Samplers/ThermalStateReader.hpp"
#include "Platform/ThreadName.hpp"

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace orvane {

ThermalStateChanges::ThermalStateChanges(Handler handler, Options options)
    : handler_(std::move(handler)), options_(std::move(options)) {
    // The kernel announces only its own zones; a fixture root has none to announce.
    if (options_.root == "/") {
        stopSignal_.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
        if (stopSignal_) {
            events_ = platform::ThermalEventSocket::open();
        }
    }
    // Read after joining the group, so that a change in between is announced, not lost.
    last_ = ThermalStateReader::current(options_.root);
    thread_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
}

ThermalStateChanges::~ThermalStateChanges() {
    thread_.request_stop();
    if (stopSignal_) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(stopSignal_.get(), &one, sizeof one);
    }
    thread_.join();
}

void ThermalStateChanges::run(std::stop_token stop) {
    platform::setCurrentThreadName("orvane.thermal");
    if (events_) {
        followEvents(stop);
    } else {
        pollEvery(stop);
    }
}

void ThermalStateChanges::followEvents(const std::stop_token& stop) {
    std::array<pollfd, 2> waits{
        {{events_->descriptor(), POLLIN, 0}, {stopSignal_.get(), POLLIN, 0}}};
    while (!stop.stop_requested()) {
        const int ready = ::poll(waits.data(), waits.size(), -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (waits[1].revents != 0) {
            return;
        }
        // A socket that can no longer be waited on: the state is still worth following.
        if (ready < 0 || (waits[0].revents & POLLNVAL) != 0) {
            pollEvery(stop);
            return;
        }
        // POLLERR is an overflow, which the drain reads and counts as a change.
        if (events_->drainStateChanges()) {
            readAndReport();
        }
    }
}

void ThermalStateChanges::pollEvery(const std::stop_token& stop) {
    std::mutex mutex;
    std::condition_variable_any stopped;
    while (!stop.stop_requested()) {
        {
            std::unique_lock lock(mutex);
            stopped.wait_for(lock, stop, options_.pollInterval, [] { return false; });
        }
        if (stop.stop_requested()) {
            return;
        }
        readAndReport();
    }
}

void ThermalStateChanges::readAndReport() {
    const auto state = ThermalStateReader::current(options_.root);
    if (state != last_) {
        last_ = state;
        handler_(state);
    }
}

} // namespace orvane

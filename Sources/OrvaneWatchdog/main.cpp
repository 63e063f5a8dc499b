// kestrin-watchdog <policy-state.json> <app pid>: waits until the application ends, or until
// it is told to stop, then undoes the process policies the state file still lists.

#include "OrvaneMetrics/Policies/PolicyOwnerLock.hpp"
#include "OrvaneMetrics/Policies/PolicyReverter.hpp"
#include "OrvaneMetrics/Policies/PolicyStateFile.hpp"
#include "Platform/ProcessHandle.hpp"
#include "Platform/StopSignals.hpp"
#include "Platform/WholeNumber.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <poll.h>
#include <string_view>
#include <unistd.h>

namespace {

constexpr int usageStatus = 64;

// An optional sign and decimal digits only; anything else counts as 0.
std::int32_t parsePID(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // Unsigned, so a second sign after the first is refused.
    const auto magnitude = orvane::platform::wholeNumber<std::uint32_t>(digits);
    if (!magnitude) {
        return 0;
    }
    const std::int64_t value = negative ? -std::int64_t{*magnitude} : std::int64_t{*magnitude};
    if (value < INT32_MIN || value > INT32_MAX) {
        return 0;
    }
    return static_cast<std::int32_t>(value);
}

// Returns when the application has ended or a stop signal came.
void waitForExitOrSignal(std::int32_t pid, int signals) {
    auto application = orvane::platform::ProcessHandle::open(pid);
    if (!application) {
        return; // already gone
    }
    pollfd watched[2] = {{application->descriptor(), POLLIN, 0}, {signals, POLLIN, 0}};
    const nfds_t count = signals >= 0 ? 2 : 1;
    while (::poll(watched, count, -1) < 0 && errno == EINTR) {
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || parsePID(argv[2]) < 2) {
        std::fputs("usage: kestrin-watchdog <policy-state.json> <app pid>\n", stderr);
        return usageStatus;
    }
    // Stop signals are taken from a signalfd, so the revert runs in ordinary code, never in a
    // signal handler.
    const auto signals = orvane::platform::blockStopSignals();
    waitForExitOrSignal(parsePID(argv[2]), signals.get());
    // Once the application is gone its lock is free: holding it keeps a recovery off the same
    // file meanwhile, and the lock file goes with the state file. Told to stop while the
    // application still holds it, the watchdog reverts all the same and leaves the lock.
    const auto lock =
        orvane::PolicyOwnerLock::tryAcquire(orvane::PolicyStateFile::lockPath(argv[1]));
    orvane::PolicyReverter::revert(argv[1]);
    if (lock) {
        lock->removeFile();
    }
    return 0;
}

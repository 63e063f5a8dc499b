/*
 * Blocks the stop signals before opening the signalfd that reads them, since a signal left
 * unblocked would still act by its default instead of waiting there.
 */
#include "Platform/StopSignals.hpp"

#include <csignal>
#include <sys/signalfd.h>

namespace orvane::platform {

FileDescriptor blockStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) {
        return FileDescriptor();
    }
    return FileDescriptor(::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK));
}

} // namespace orvane::platform

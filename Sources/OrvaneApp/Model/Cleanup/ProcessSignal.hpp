#pragma once

#include "OrvaneCore/Records/ProcessIdentity.hpp"

namespace orvane {

// What became of a signal the user asked for.
enum class SignalOutcome {
    delivered,
    // The process has ended, or its pid now belongs to another process.
    gone,
    // The process belongs to another user (or to the system); it was not signalled.
    otherUser,
    failed,
};

// Sends `signal` to the process of `identity` through a handle opened on that verified
// identity, so a process that reused the pid is never reached; only processes of the user
// this program runs as are signalled.
SignalOutcome signalOwnProcess(const ProcessIdentity& identity, int signal);

// Whether the process of `identity` still runs as this program's user: one that has ended
// (also while unreaped), whose pid now belongs to another process, or that belongs to
// another user counts as gone.
bool ownProcessRuns(const ProcessIdentity& identity);

} // namespace orvane

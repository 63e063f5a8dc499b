#pragma once

#include "Platform/FileDescriptor.hpp"

#include <chrono>
#include <optional>
#include <sys/types.h>

namespace orvane::platform {

// A handle on one process that stays bound to it: signals sent through it can never reach a
// later process that reuses the id, and it tells when that very process has ended. Backed
// by a pidfd. Open it only after the process's identity was verified; from then on the
// handle is the identity.
class ProcessHandle {
public:
    // The outcome of a signal or an exit test.
    enum class Result {
        done,   // sent (or: still running)
        gone,   // the process has ended (ESRCH, or the handle reports its exit)
        failed, // anything else (EPERM, …): nothing is known, try again later
    };

    // Nothing when the process does not exist; errno holds the reason.
    static std::optional<ProcessHandle> open(pid_t pid);

    pid_t pid() const { return pid_; }
    int descriptor() const { return descriptor_.get(); }

    Result sendSignal(int signal) const;
    // True once the process has ended (also while it is an unreaped zombie).
    bool hasExited() const;
    // Waits until the process has ended or `timeout` passed; true when it has ended.
    bool waitForExit(std::chrono::milliseconds timeout) const;

private:
    ProcessHandle(pid_t pid, FileDescriptor descriptor)
        : pid_(pid), descriptor_(std::move(descriptor)) {}

    pid_t pid_;
    FileDescriptor descriptor_;
};

} // namespace orvane::platform

#pragma once

#include <optional>
#include <sys/types.h>

// Scheduling changes of another process, applied to each of its threads: on Linux a
// priority set for a process id only reaches that one thread.
namespace orvane::platform {

// Moves every thread into the low band: SCHED_BATCH and the idle I/O class. Both can be
// undone by an unprivileged owner. Returns 0, or the errno of the first failure (ESRCH when
// the process has no thread left).
int enterBackgroundBand(pid_t pid);
// Back to SCHED_OTHER and the default I/O class for every thread still in the low band.
int leaveBackgroundBand(pid_t pid);
// Raises the nice value of every thread to `value`; a thread already nicer keeps its value,
// so nothing is ever made more urgent, even with the privilege to do so.
int raiseNiceValue(pid_t pid, int value);
// The nice value of thread `tid`; nothing when it cannot be read.
std::optional<int> niceValue(pid_t tid);
// Whether thread `tid` runs under SCHED_BATCH.
bool isInBackgroundBand(pid_t tid);

} // namespace orvane::platform

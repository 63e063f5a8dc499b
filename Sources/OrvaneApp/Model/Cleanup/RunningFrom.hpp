#pragma once

#include "OrvaneCore/Records/ProcessIdentity.hpp"

#include <string>
#include <vector>

namespace orvane {

// The processes of the user this program runs as (never this process) whose executable lies
// inside one of `folders`, in the kernel's order, each named by its pid and start time so that
// a later process reusing the pid is never taken for it. A folder given as a file matches
// nothing, since nothing runs from inside a file. Reads /proc afresh on every call.
std::vector<ProcessIdentity> processesRunningFrom(const std::vector<std::string>& folders);

// Whether the process of `identity` still runs (an ended one awaiting its parent does not).
bool isStillRunning(const ProcessIdentity& identity);

} // namespace orvane

#pragma once

#include "OrvaneCore/Records/ProcessIdentity.hpp"

#include <string>
#include <vector>

namespace orvane {

// The processes of the user this program runs as (never this process) whose executable lies
// inside one of `folders`, or is one of them (an AppImage runs as itself), in the kernel's
// order, each named by its pid and start time so that a later process reusing the pid is never
// taken for it. Reads /proc afresh on every call.
std::vector<ProcessIdentity> processesRunningFrom(const std::vector<std::string>& folders);

// Whether the process of `identity` still runs (an ended one awaiting its parent does not).
bool isStillRunning(const ProcessIdentity& identity);

} // namespace orvane

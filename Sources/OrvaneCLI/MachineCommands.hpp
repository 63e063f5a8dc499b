#pragma once

#include "OrvaneCLI/Arguments.hpp"

// The development commands that look at the machine the way the desktop application does,
// without touching the data folder. Each prints plain lines or JSON on standard output and
// answers the process's exit status; operands they do not use are ignored.
namespace orvane::cli {

// capabilities: the capability report as JSON.
int capabilitiesCommand();
// charge: the charge-control state line, then the daemon's probe or why there is none.
int chargeCommand();
// snapshot [seconds]: eight lines of the sample the engine holds after that long (6 s).
// An error of the in-memory stores goes to standard error with status 1.
int snapshotCommand(const Arguments& rest);
// overhead [seconds]: one line of what running the engine that long (60 s) cost.
int overheadCommand(const Arguments& rest);

} // namespace orvane::cli

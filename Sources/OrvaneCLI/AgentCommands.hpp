#pragma once

#include "OrvaneCLI/Arguments.hpp"

// The agent commands. Each prints its one JSON document on standard output and answers the
// process's exit status: 0 when it succeeded, or the status its fixed document goes with.
// An error thrown out of one is left to the dispatcher, which reports it.
namespace orvane::cli {

// status: the machine after four seconds of sampling, and what the data folder holds.
int agentStatus();
// scan [quick|home]
int agentScan(const Arguments& rest);
// cleanup list|judge|apply …
int agentCleanup(const Arguments& rest);
// quarantine list|restore|delete|empty …
int agentQuarantine(const Arguments& rest);
// cpu-limit list|set <app> <percent>|remove <app>|run
int agentCPULimit(const Arguments& rest);
// system-data; never throws.
int agentSystemData() noexcept;
// history <metric> [hours]
int agentHistory(const Arguments& rest);
// remove <path>… --confirm
int agentRemove(const Arguments& rest);
// archive <path>… --confirm | list <file.zrk> | extract <file.zrk> [<path>…] …
int agentArchive(const Arguments& rest);
// uninstall --restore-quarantine|--delete-quarantine [--confirm]
int agentUninstall(const Arguments& rest);

} // namespace orvane::cli

#pragma once

#include "OrvaneMetrics/Health/PowerEvent.hpp"
#include "OrvaneMetrics/Health/PowerHistoryParsers.hpp"
#include "OrvaneMetrics/Health/PowerSummary.hpp"
#include "OrvaneMetrics/System/Tool.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Boot, sleep and wake facts from the boot time and the system journal: systemd-sleep's
// "Entering sleep state" and "System returned from sleep state" entries, systemd-logind's
// power-down and reboot entries, and the service manager's start at each boot. Where the
// journal keeps nothing (no journal files, no journalctl) or this user may not read the
// system's journal, the counts come from the kernel's suspend statistics
// ("/sys/power/suspend_stats") where it keeps them, and are absent otherwise, never 0.
// Nothing is stored; nothing is thrown.
namespace orvane::PowerHistory {

// Runs a tool as Tool::run does; tests give the journal's answers here.
using ToolRunner = std::function<std::optional<Tool::Result>(
    const std::filesystem::path&, const std::vector<std::string>&, double)>;

ToolRunner defaultToolRunner();

// The boot time (with its fraction), the last sleep and wake of this boot (whole seconds)
// and how often the machine slept and woke since boot. Dark wakes do not exist here. Below
// `root` it reads "proc", the system journal's folders and "sys/power".
PowerSummary summary(const std::filesystem::path& root = "/",
                     const ToolRunner& run = defaultToolRunner());

// The last `limit` (clamped to 1 … 5,000) sleep, wake, boot, shutdown and restart events
// of the journal, oldest first; absent when journalctl cannot be run.
std::optional<std::vector<PowerEvent>>
loadDetailedEvents(int limit, const ToolRunner& run = defaultToolRunner());

// Journal lines in the "short-unix" form ("1700000000.123456 host ident[pid]: message")
// turned into events; lines that are no power event are skipped.
std::vector<PowerEvent> parseJournal(std::string_view text);

} // namespace orvane::PowerHistory

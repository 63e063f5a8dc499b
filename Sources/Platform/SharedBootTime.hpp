#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// The boot time behind process start times, fixed for the whole boot. The kernel derives
// "btime" from the wall clock, so a clock step moves it, and a start time computed after
// the step would make a live process look like another one. The first program of a user
// to ask records the value with the boot's id; the application, the command-line tool and
// the watchdog then all use that record until the next boot.
namespace orvane::platform {

// The boot time from the record at `recordPath` when it belongs to boot `bootID`;
// otherwise `freshBootTime` is recorded (atomically, first writer wins) and returned.
// When the record cannot be written the fresh value is returned.
std::uint64_t bootTimeFromRecord(const std::filesystem::path& recordPath, const std::string& bootID,
                                 std::uint64_t freshBootTime);

// The boot time of this boot as recorded for this user ($XDG_RUNTIME_DIR, else a private
// folder under /tmp); nothing when /proc has none.
std::optional<std::uint64_t> sharedBootTimeSeconds();

// The start time of `pid` computed with the shared boot time; the same as
// processStartTime(pid).
std::optional<std::uint64_t> stableProcessStartTime(pid_t pid);

} // namespace orvane::platform

#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <sys/types.h>

// When a process started, in microseconds since 1970-01-01 00:00 UTC: the one computation
// behind every process identity, so that identities made by different programs (the
// application, the command-line tool, the watchdog) compare equal for the same process.
//
// The kernel records a start as clock ticks since boot; adding the boot time in whole
// seconds gives wall-clock time. Everything is integer arithmetic, so the same process gets
// the same value on every call. The kernel moves the boot time it reports when the system
// clock is stepped, so the live process table uses the boot time recorded once per boot
// (SharedBootTime.hpp) instead.
namespace orvane::platform {

// The start time of process `pid` with the shared boot time of this boot; nothing when it
// does not exist (any more) or its record cannot be read.
std::optional<std::uint64_t> processStartTime(pid_t pid);
// The same with a boot time read once by the caller, for a sampler that visits every process.
std::optional<std::uint64_t> processStartTime(pid_t pid, std::uint64_t bootTimeSeconds);

// The boot time in whole seconds since 1970 ("btime" of /proc/stat) as the kernel reports it
// now; nothing when unreadable.
std::optional<std::uint64_t> bootTimeSeconds();

// Field 22 (start time in clock ticks since boot) of the text of /proc/<pid>/stat. The
// command name in field 2 may hold spaces and parentheses, so fields are counted after the
// last ')'. Nothing for text that does not have the field as a decimal number.
std::optional<std::uint64_t> startTicksFromProcessStat(std::string_view statText);
// The value of the "btime" line in the text of /proc/stat.
std::optional<std::uint64_t> bootTimeFromSystemStat(std::string_view statText);
// bootTimeSeconds * 1e6 + startTicks * 1e6 / ticksPerSecond, exact and without overflow in
// between; nothing when the result does not fit or `ticksPerSecond` is 0.
std::optional<std::uint64_t> startTimeMicroseconds(std::uint64_t bootTimeSeconds,
                                                   std::uint64_t startTicks,
                                                   std::uint64_t ticksPerSecond);

} // namespace orvane::platform

#pragma once

#include "Platform/FileDescriptor.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace orvane::platform {

// What the kernel keeps about one process, from /proc/<pid>/stat, status and io.
struct ProcessRecord {
    pid_t pid = 0;
    pid_t parentPID = 0;
    uid_t effectiveUID = 0;
    // The kernel's short command name (at most 15 bytes), not the executable path.
    std::string command;
    // The state letter of /proc/<pid>/stat: 'R', 'S', 'D', 'T' (stopped), 't' (stopped
    // by a tracer), 'Z', …
    char state = '?';
    // Microseconds since 1970, computed as for every process identity of the system.
    std::uint64_t startTime = 0;
    // User plus system time in nanoseconds.
    std::uint64_t cpuNanos = 0;
    // Resident set in bytes.
    std::uint64_t residentBytes = 0;
    // Bytes the process caused to be read from and written to storage; absent where
    // /proc/<pid>/io is not readable (another user's process without privilege).
    std::optional<std::uint64_t> storageReadBytes;
    std::optional<std::uint64_t> storageWrittenBytes;
    // The times a thread of the process gave up the processor to wait and was woken again
    // (voluntary context switches), summed over the threads running now; absent where the
    // threads cannot be read. Threads that ended take their counts with them, so the sum
    // may fall.
    std::optional<std::uint64_t> wakeups;

    bool isStopped() const { return state == 'T' || state == 't'; }
};

// The fields of /proc/<pid>/stat this layer uses. The command name in field 2 may hold
// spaces and parentheses, so the fields after it are counted from the last ')'.
struct ProcessStatFields {
    pid_t pid = 0;
    std::string command;
    char state = '?';
    pid_t parentPID = 0;
    std::uint64_t userTicks = 0;
    std::uint64_t systemTicks = 0;
    std::uint64_t startTicks = 0;
    std::uint64_t residentPages = 0;
};
// Nothing for text that lacks a field or has a number out of its type's range.
std::optional<ProcessStatFields> parseProcessStat(std::string_view text);
// The effective user id of the "Uid:" line of /proc/<pid>/status.
std::optional<uid_t> effectiveUIDFromStatus(std::string_view text);
// Whether a /proc/<pid>/cgroup text places the process in the system's own units
// ("system.slice", or pid 1's "init.scope"), as opposed to a user's session or manager.
bool isSystemControlGroup(std::string_view text);
// The unit of the desktop's own services that a /proc/<pid>/cgroup text places the process
// in: those the user's service manager runs in its "session.slice", where the desktop puts
// the parts essential to the graphical session (the shell, its settings daemons, the sound
// server), apart from the applications' "app.slice". "session.slice" itself for a process
// directly in it; nothing for any other process.
std::optional<std::string> desktopSessionUnit(std::string_view text);

// The "voluntary_ctxt_switches:" value of a /proc/<pid>/task/<tid>/status text.
std::optional<std::uint64_t> voluntaryContextSwitchesFromStatus(std::string_view text);

// The "read_bytes" and "write_bytes" values of /proc/<pid>/io.
std::optional<std::pair<std::uint64_t, std::uint64_t>> storageBytesFromIO(std::string_view text);

// Reads the process table of a /proc file system. One reader keeps /proc open, the boot
// time and the clock and page units, and one buffer, so that visiting every process of
// the machine costs a few small reads each. Not for use by two threads at once.
class ProcessReader {
public:
    // `withCounters` adds the storage bytes and the wake-ups of the process's threads.
    enum class Detail { identity, withCounters };

    // For the machine's own /proc the boot time is the one shared for this boot
    // (SharedBootTime.hpp); any other root uses the "btime" of its own "stat".
    // Throws std::system_error when `procRoot` cannot be opened or has no boot time.
    explicit ProcessReader(const std::filesystem::path& procRoot = "/proc");

    // Every process id listed now, in the order of the folder.
    std::vector<pid_t> processIDs();

    // The record of `pid`; nothing when it has gone (or never was) or its files are not
    // in the expected form.
    std::optional<ProcessRecord> read(pid_t pid, Detail detail = Detail::identity);

    // The path of the program file of `pid`, from /proc/<pid>/exe; nothing when it cannot be
    // read. A program whose file was replaced or removed since it started (a package upgrade)
    // keeps the path it was started from, without the kernel's " (deleted)" mark; a program
    // run from memory ("/memfd:…") has no file path, so nothing.
    std::optional<std::string> executablePath(pid_t pid);
    // The text of /proc/<pid>/cgroup; nothing when it cannot be read.
    std::optional<std::string> controlGroups(pid_t pid);
    // The text of the "/.flatpak-info" file in the process's own root, which only a
    // flatpak's sandbox has; nothing outside one or when the root cannot be looked into.
    std::optional<std::string> flatpakInfo(pid_t pid);

    std::uint64_t bootTimeSeconds() const { return bootTimeSeconds_; }

private:
    // The whole small file `name` of process `pid` into buffer_; its length, or nothing.
    std::optional<std::string_view> readFile(pid_t pid, const char* name);
    // The voluntary context switches summed over the threads of `pid`.
    std::optional<std::uint64_t> threadWakeups(pid_t pid);

    FileDescriptor proc_;
    std::uint64_t bootTimeSeconds_ = 0;
    std::uint64_t ticksPerSecond_ = 100;
    std::uint64_t pageSize_ = 4096;
    std::vector<char> buffer_;
};

} // namespace orvane::platform

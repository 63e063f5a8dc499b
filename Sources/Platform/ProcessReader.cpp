/*
 * Turns the text files of a proc tree into process records. The free functions parse text alone;
 * `ProcessReader` opens the files relative to one root descriptor and hands their text to those
 * parsers. `read` joins stat and status and, when counters are asked for, io and the status of
 * each listed thread. After construction, file contents come in through `readFile`, which fills
 * one buffer kept by the object: a view it returned holds only until the next `readFile`, so
 * values are parsed or copied out before then. Construction fails without a boot time, because
 * start times are computed from it.
 */
#include "Platform/ProcessReader.hpp"

#include "Platform/DirectoryStream.hpp"
#include "Platform/FullIO.hpp"
#include "Platform/ProcessStartTime.hpp"
#include "Platform/SharedBootTime.hpp"
#include "Platform/SystemFiles.hpp"
#include "Platform/WholeNumber.hpp"

#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace orvane::platform {
namespace {

// The files read here are a few hundred bytes; status grows with supplementary groups,
// but its "Uid:" line comes long before those.
constexpr std::size_t bufferSize = 8 * 1024;

// The next blank-separated word of `rest`, removed from it.
std::string_view nextWord(std::string_view& rest) {
    const auto start = rest.find_first_not_of(" \t\n");
    // Nothing but blanks is left: the empty word tells callers that the text is used up.
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    // `min` turns "not found" into the end of the text, so a last word without a trailing blank is
    // still taken whole.
    const auto end = std::min(rest.find_first_of(" \t\n"), rest.size());
    auto word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

// The value after "key" at the start of a line of `text`, up to the line's end.
std::optional<std::string_view> lineValue(std::string_view text, std::string_view key) {
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        const auto lineEnd = std::min(text.find('\n', lineStart), text.size());
        auto line = text.substr(lineStart, lineEnd - lineStart);
        // The key must begin the line: "voluntary_ctxt_switches:" must not match inside
        // "nonvoluntary_ctxt_switches:", nor "write_bytes:" inside "cancelled_write_bytes:".
        if (line.starts_with(key)) {
            return line.substr(key.size());
        }
        lineStart = lineEnd + 1;
    }
    return std::nullopt;
}

// `text` is a copy of the view, so the shortening done by `nextWord` does not reach the caller.
std::string_view trimmedValue(std::string_view text) {
    return nextWord(text);
}

// The product is formed in 128 bits because a 64-bit one would overflow beyond about 18.4 billion
// ticks, even where the quotient fits. With 100 ticks a second, 250 ticks give 2,500,000,000 ns.
// `perSecond` must not be zero.
std::optional<std::uint64_t> ticksToNanos(std::uint64_t ticks, std::uint64_t perSecond) {
    __extension__ typedef unsigned __int128 Wide;
    const Wide nanos = Wide{ticks} * 1'000'000'000u / perSecond;
    if (nanos > std::numeric_limits<std::uint64_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(nanos);
}

} // namespace

// The command name may itself hold blanks and parentheses, so it runs from the first '(' to the
// last ')': "7 (a) b) S 1 ..." gives the command "a) b". Splitting the whole text at blanks would
// shift every later field.
std::optional<ProcessStatFields> parseProcessStat(std::string_view text) {
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return std::nullopt;
    }
    ProcessStatFields fields;
    auto pidText = text.substr(0, open);
    while (!pidText.empty() && pidText.back() == ' ') {
        pidText.remove_suffix(1);
    }
    auto pid = wholeNumber<pid_t>(pidText);
    if (!pid) {
        return std::nullopt;
    }
    fields.pid = *pid;
    fields.command = std::string(text.substr(open + 1, close - open - 1));
    // Fields 3 onwards; each is checked against its type's range before it is kept.
    std::string_view rest = text.substr(close + 1);
    std::string_view words[22];
    // Fields keep their one-based numbers from the stat layout, so field n lies in words[n - 3],
    // and 3 to 24 fill the 22 places exactly. A text that ends sooner is refused; anything after
    // field 24 is ignored.
    for (int index = 3; index <= 24; ++index) {
        words[index - 3] = nextWord(rest);
        if (words[index - 3].empty()) {
            return std::nullopt;
        }
    }
    auto field = [&](int number) { return words[number - 3]; };
    // The state is a single letter; a longer word here means that the fields are not where they
    // are expected.
    if (field(3).size() != 1) {
        return std::nullopt;
    }
    fields.state = field(3)[0];
    auto parent = wholeNumber<pid_t>(field(4));
    auto user = wholeNumber<std::uint64_t>(field(14));
    auto system = wholeNumber<std::uint64_t>(field(15));
    auto start = wholeNumber<std::uint64_t>(field(22));
    auto resident = wholeNumber<std::int64_t>(field(24));
    if (!parent || !user || !system || !start || !resident) {
        return std::nullopt;
    }
    fields.parentPID = *parent;
    fields.userTicks = *user;
    fields.systemTicks = *system;
    fields.startTicks = *start;
    // The field is read as signed, so a negative count becomes 0 here instead of a huge unsigned
    // number.
    fields.residentPages = *resident > 0 ? static_cast<std::uint64_t>(*resident) : 0;
    return fields;
}

// The line lists the real id before the effective one, so the second word is taken: "Uid: 1000 0 0
// 0" gives 0.
std::optional<uid_t> effectiveUIDFromStatus(std::string_view text) {
    auto value = lineValue(text, "Uid:");
    if (!value) {
        return std::nullopt;
    }
    std::string_view rest = *value;
    nextWord(rest); // the real user id
    return wholeNumber<uid_t>(nextWord(rest));
}

namespace {

// The paths of a /proc/<pid>/cgroup text, whose lines are "<hierarchy>:<controllers>:<path>";
// cgroup v1 lists one per hierarchy.
std::vector<std::string_view> controlGroupPaths(std::string_view text) {
    // The results are views into `text`, which must outlive them.
    std::vector<std::string_view> paths;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const auto first = line.find(':');
        // Only the first two colons separate, so a path may contain more of them.
        // "0::/system.slice/a.service" has them at 1 and 2 and yields "/system.slice/a.service"; a
        // line with fewer than two is skipped.
        const auto second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second != std::string_view::npos) {
            paths.push_back(line.substr(second + 1));
        }
    }
    return paths;
}

} // namespace

bool isSystemControlGroup(std::string_view text) {
    for (const std::string_view path : controlGroupPaths(text)) {
        // The slash ending the prefix keeps a sibling such as "/system.slicer" from matching. One
        // matching path is enough, whatever the other hierarchies say.
        if (path == "/system.slice" || path.starts_with("/system.slice/") ||
            path == "/init.scope") {
            return true;
        }
    }
    return false;
}

std::optional<std::string> desktopSessionUnit(std::string_view text) {
    for (std::string_view path : controlGroupPaths(text)) {
        // ".../user@<uid>.service/session.slice[/<unit>...]": the slice of the user's own
        // manager, not a "session.slice" anywhere in the tree.
        bool belowManager = false;
        while (!path.empty()) {
            path.remove_prefix(path.starts_with('/') ? 1 : 0);
            const std::string_view component = path.substr(0, path.find('/'));
            path.remove_prefix(component.size());
            if (belowManager && component == "session.slice") {
                path.remove_prefix(path.starts_with('/') ? 1 : 0);
                const std::string_view unit = path.substr(0, path.find('/'));
                return std::string(unit.empty() ? component : unit);
            }
            belowManager = component.starts_with("user@") && component.ends_with(".service");
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> voluntaryContextSwitchesFromStatus(std::string_view text) {
    auto value = lineValue(text, "voluntary_ctxt_switches:");
    if (!value) {
        return std::nullopt;
    }
    std::string_view rest = *value;
    return wholeNumber<std::uint64_t>(nextWord(rest));
}

// Both counters are needed: if either is absent or malformed the pair is dropped, so a caller
// never gets one without the other.
std::optional<std::pair<std::uint64_t, std::uint64_t>> storageBytesFromIO(std::string_view text) {
    auto read = lineValue(text, "read_bytes:");
    auto written = lineValue(text, "write_bytes:");
    if (!read || !written) {
        return std::nullopt;
    }
    std::string_view readRest = *read;
    std::string_view writtenRest = *written;
    auto readBytes = wholeNumber<std::uint64_t>(nextWord(readRest));
    auto writtenBytes = wholeNumber<std::uint64_t>(nextWord(writtenRest));
    if (!readBytes || !writtenBytes) {
        return std::nullopt;
    }
    return std::pair{*readBytes, *writtenBytes};
}

ProcessReader::ProcessReader(const std::filesystem::path& procRoot) : buffer_(bufferSize) {
    // The root stays open, and later calls resolve their paths against this descriptor, not
    // against `procRoot` again.
    proc_.reset(::open(procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!proc_) {
        throw std::system_error(errno, std::generic_category(), "open " + procRoot.string());
    }
    // The live table takes the boot time recorded for this boot, so that its start times
    // agree with every other identity after a clock step; a fixture tree has its own.
    std::optional<std::uint64_t> boot;
    // With an error code the comparison does not throw; a failure counts as "not /proc" and leads
    // to the tree's own stat file.
    std::error_code error;
    if (std::filesystem::equivalent(procRoot, "/proc", error)) {
        boot = sharedBootTimeSeconds();
    } else {
        boot = bootTimeFromSystemStat(
            SystemFiles::read((procRoot / "stat").string(), SystemFiles::placedFile(16u << 20))
                .value_or(""));
    }
    if (!boot) {
        throw std::system_error(ENOENT, std::generic_category(),
                                "no boot time in " + procRoot.string());
    }
    bootTimeSeconds_ = *boot;
    // A non-positive answer means that the system gave no value; the member then keeps what it was
    // initialised with.
    if (long ticks = ::sysconf(_SC_CLK_TCK); ticks > 0) {
        ticksPerSecond_ = static_cast<std::uint64_t>(ticks);
    }
    if (long page = ::sysconf(_SC_PAGESIZE); page > 0) {
        pageSize_ = static_cast<std::uint64_t>(page);
    }
}

std::vector<pid_t> ProcessReader::processIDs() {
    std::vector<pid_t> pids;
    // Opening "." anew gives the listing its own read position, so each call starts at the first
    // entry and `proc_` can be reused. `fdopendir` takes the descriptor over only when it
    // succeeds, hence the explicit close on failure.
    int listing = ::openat(proc_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        return pids;
    }
    DirectoryStream folder(::fdopendir(listing));
    if (!folder) {
        ::close(listing);
        return pids;
    }
    while (const dirent* entry = ::readdir(folder.get())) {
        // Leaves out "self", "stat" and the other entries that are not numbered before any
        // parsing. The ids are returned in listing order, not sorted.
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') {
            continue;
        }
        if (auto pid = wholeNumber<pid_t>(entry->d_name); pid && *pid > 0) {
            pids.push_back(*pid);
        }
    }
    return pids;
}

// `name` may lead through subfolders, as in "task/12/status". The returned view points into
// `buffer_` and is overwritten by the next call; text beyond the buffer's size is not returned.
std::optional<std::string_view> ProcessReader::readFile(pid_t pid, const char* name) {
    char path[64];
    auto [end, error] = std::to_chars(path, path + 40, pid);
    if (error != std::errc()) {
        return std::nullopt;
    }
    *end++ = '/';
    // Stops one character early to leave room for the terminator. With ten-digit ids the longest
    // path, "<pid>/task/<tid>/status", takes 33 of the 64 characters.
    for (const char* c = name; *c != '\0' && end < path + sizeof path - 1; ++c) {
        *end++ = *c;
    }
    *end = '\0';
    // O_NOFOLLOW refuses a link only in the last component; links earlier in the path, such as
    // "root", are still followed.
    FileDescriptor file(::openat(proc_.get(), path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file) {
        return std::nullopt;
    }
    const ssize_t length = FullIO::read(file.get(), buffer_.data(), buffer_.size());
    if (length < 0) {
        return std::nullopt;
    }
    return std::string_view(buffer_.data(), static_cast<std::size_t>(length));
}

std::optional<ProcessRecord> ProcessReader::read(pid_t pid, Detail detail) {
    if (pid <= 0) {
        return std::nullopt;
    }
    auto statText = readFile(pid, "stat");
    // `parseProcessStat` copies the command into its own string, so `stat` stays valid when
    // reading "status" below overwrites the buffer.
    auto stat = statText ? parseProcessStat(*statText) : std::nullopt;
    if (!stat || stat->pid != pid) {
        return std::nullopt;
    }
    auto startTime = startTimeMicroseconds(bootTimeSeconds_, stat->startTicks, ticksPerSecond_);
    auto cpuNanos = ticksToNanos(stat->userTicks + stat->systemTicks, ticksPerSecond_);
    std::uint64_t resident = 0;
    // An unsigned sum that wrapped is smaller than either of its terms, which is how the tick
    // overflow shows. `cpuNanos` was computed from that sum, so the whole record is given up.
    if (!startTime || !cpuNanos || stat->userTicks + stat->systemTicks < stat->userTicks ||
        __builtin_mul_overflow(stat->residentPages, pageSize_, &resident)) {
        return std::nullopt;
    }
    auto statusText = readFile(pid, "status");
    auto uid = statusText ? effectiveUIDFromStatus(*statusText) : std::nullopt;
    // A thread id also opens as /proc/<tid>, but it names no process.
    auto group = statusText ? lineValue(*statusText, "Tgid:") : std::nullopt;
    if (!uid || !group || wholeNumber<pid_t>(trimmedValue(*group)) != pid) {
        return std::nullopt;
    }
    ProcessRecord record;
    record.pid = pid;
    record.parentPID = stat->parentPID;
    record.effectiveUID = *uid;
    record.command = std::move(stat->command);
    record.state = stat->state;
    record.startTime = *startTime;
    record.cpuNanos = *cpuNanos;
    record.residentBytes = resident;
    if (detail == Detail::withCounters) {
        // The io file may be unreadable although stat and status were not; the record is then
        // still returned, without storage counters.
        if (auto ioText = readFile(pid, "io")) {
            if (auto bytes = storageBytesFromIO(*ioText)) {
                record.storageReadBytes = bytes->first;
                record.storageWrittenBytes = bytes->second;
            }
        }
        record.wakeups = threadWakeups(pid);
    }
    return record;
}

// Adds up the threads listed at this moment. The count of a thread that ended goes with it, so a
// later total can be lower than an earlier one.
std::optional<std::uint64_t> ProcessReader::threadWakeups(pid_t pid) {
    const std::string tasks = std::to_string(pid) + "/task";
    const int listing = ::openat(proc_.get(), tasks.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        return std::nullopt;
    }
    DirectoryStream folder(::fdopendir(listing));
    if (!folder) {
        ::close(listing);
        return std::nullopt;
    }
    // The process's own status counts only its first thread, so each thread is read.
    std::uint64_t total = 0;
    // Tells a true total of 0 from the case where no thread's status could be read, which answers
    // nothing.
    bool counted = false;
    std::string name;
    while (const dirent* entry = ::readdir(folder.get())) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') {
            continue;
        }
        // The name is relative to the process's folder, since `readFile` puts "<pid>/" in front.
        name = "task/";
        name += entry->d_name;
        name += "/status";
        const auto status = readFile(pid, name.c_str());
        // A thread that ended meanwhile simply adds nothing.
        if (const auto switches =
                status ? voluntaryContextSwitchesFromStatus(*status) : std::nullopt) {
            total += *switches;
            counted = true;
        }
    }
    return counted ? std::optional(total) : std::nullopt;
}

std::optional<std::string> ProcessReader::flatpakInfo(pid_t pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    // The root link is followed on purpose (it is the sandbox's root); the file itself must
    // not be a link.
    const auto text = readFile(pid, "root/.flatpak-info");
    // The text is copied because the view would not survive the next `readFile`.
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::optional<std::string> ProcessReader::controlGroups(pid_t pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    const auto text = readFile(pid, "cgroup");
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::optional<std::string> ProcessReader::executablePath(pid_t pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    std::string link = std::to_string(pid) + "/exe";
    std::string target(4096, '\0');
    ssize_t length = ::readlinkat(proc_.get(), link.c_str(), target.data(), target.size());
    // `readlinkat` cuts a long target without saying so; a completely filled buffer may be such a
    // cut path and is refused.
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
        return std::nullopt;
    }
    target.resize(static_cast<std::size_t>(length));
    // A program run from a memfd has no file on disk, so there is no path to report.
    if (target.starts_with("/memfd:")) {
        return std::nullopt;
    }
    constexpr std::string_view deletedMark = " (deleted)";
    if (target.ends_with(deletedMark)) {
        // Only a file of that very name that is the running program keeps the mark.
        struct stat running {};
        struct stat named {};
        // `fstatat` follows the link to the running program while `lstat` looks at the name as
        // written. The same device and inode prove that the mark belongs to the file's real name.
        const bool literal = ::fstatat(proc_.get(), link.c_str(), &running, 0) == 0 &&
                             ::lstat(target.c_str(), &named) == 0 &&
                             running.st_dev == named.st_dev && running.st_ino == named.st_ino;
        if (!literal) {
            // "/usr/bin/tool (deleted)" loses its last 10 characters and becomes "/usr/bin/tool",
            // a path that may now name nothing or a file put there since.
            target.resize(target.size() - deletedMark.size());
        }
    }
    return target;
}

} // namespace orvane::platform

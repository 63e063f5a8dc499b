/*
 * Reads sleep, wake, shutdown, restart and boot events from the systemd journal. Both public
 * queries run journalctl through the caller's ToolRunner and pass its output to parseJournal,
 * which turns matching lines into events. summary covers the current boot and falls back to the
 * kernel's suspend counter when the journal cannot be used. loadDetailedEvents is not tied to one
 * boot and returns the events themselves, up to a limit.
 */
#include "OrvaneMetrics/SystemHealth/PowerHistory.hpp"

#include "OrvaneCore/Text/UTF8.hpp"
#include "OrvaneMetrics/System/KernelParameters.hpp"
#include "Platform/SystemFiles.hpp"
#include "Platform/Trim.hpp"
#include "Platform/WholeNumber.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <unistd.h>

namespace orvane::PowerHistory {
namespace {

constexpr const char* journalctl = "/usr/bin/journalctl";
constexpr std::size_t reasonLimit = 300;

struct Marker {
    const char* text;
    PowerEvent::Kind kind;
};
// What each event's message starts with.
constexpr Marker markers[] = {
    {"Entering sleep state", PowerEvent::Kind::sleep},
    {"Performing sleep operation", PowerEvent::Kind::sleep},
    {"System returned from sleep state", PowerEvent::Kind::wake},
    {"System is powering down", PowerEvent::Kind::shutdown},
    {"System is rebooting", PowerEvent::Kind::restart},
};
constexpr const char* bootMark = "running in system mode";
// Must stay in step with the markers and bootMark: a message start added only there would be
// understood by parseJournal but filtered out by journalctl before loadDetailedEvents sees it.
constexpr const char* eventPattern = "^(Entering sleep state|Performing sleep operation|System "
                                     "returned from sleep state|System is powering down|System is "
                                     "rebooting|systemd .* running in system mode)";
constexpr std::string_view lineBlanks = " \t\r\n";

// Whether the journal holds anything at all: it lists at least one boot.
bool journalAnswers(const ToolRunner& run) {
    auto boots = run(journalctl, {"--list-boots", "--no-pager", "-q"}, 5);
    return boots && boots->status == 0 && !platform::trimmed(boots->output, lineBlanks).empty();
}

// Whether this user may read the system's own journal (root, or a member of a group the
// journal's files admit): without it journalctl shows only the user's own entries, which never
// hold a sleep.
bool systemJournalReadable(const std::filesystem::path& root) {
    // The first folder holds the persistent journal, the second the one kept in memory; each has a
    // subfolder per machine. One readable system journal is enough.
    for (const char* place : {"var/log/journal", "run/log/journal"}) {
        std::error_code error;
        for (const auto& machine : std::filesystem::directory_iterator(root / place, error)) {
            if (::access((machine.path() / "system.journal").c_str(), R_OK) == 0) {
                return true;
            }
        }
    }
    return false;
}

// The kernel's count of suspends that ended in a resume since boot, where it keeps one.
std::optional<std::int64_t> kernelSuspendCount(const std::filesystem::path& root) {
    const auto count =
        platform::SystemFiles::unsignedNumber((root / "sys/power/suspend_stats/success").string());
    // A count above INT64_MAX would not fit the signed result, so it is treated as unknown.
    if (!count || *count > static_cast<std::uint64_t>(INT64_MAX)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*count);
}

} // namespace

ToolRunner defaultToolRunner() {
    return [](const std::filesystem::path& tool, const std::vector<std::string>& arguments,
              double timeout) { return Tool::run(tool, arguments, timeout); };
}

// Expects lines such as "1700000000.75 host systemd-sleep[9]: Entering sleep state 'suspend'...",
// which gives a sleep event at 1700000000. Lines of another shape or with an unknown message are
// skipped.
std::vector<PowerEvent> parseJournal(std::string_view text) {
    std::vector<PowerEvent> events;
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        // min turns "not found" into the end of the text, so a last line without a newline is
        // still read.
        const auto lineEnd = std::min(text.find('\n', lineStart), text.size());
        const auto line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        const auto space = line.find(' ');
        const auto colon = line.find(": ");
        if (space == std::string_view::npos || colon == std::string_view::npos || colon < space) {
            continue;
        }
        const auto parsed =
            platform::wholeNumber<double>(line.substr(0, space), std::chars_format::fixed);
        // Number parsing also accepts "inf" and "nan", which must not become a date.
        if (!parsed || !std::isfinite(*parsed) || *parsed < 0) {
            continue;
        }
        const double seconds = *parsed;
        const auto message = platform::trimmed(line.substr(colon + 2), lineBlanks);
        std::optional<PowerEvent::Kind> kind;
        for (const auto& marker : markers) {
            if (message.starts_with(marker.text)) {
                kind = marker.kind;
                break;
            }
        }
        // The version stands between the two fixed parts, as in "systemd 252 running in system
        // mode", so a single prefix cannot match it.
        if (!kind && message.starts_with("systemd ") &&
            message.find(bootMark) != std::string_view::npos) {
            kind = PowerEvent::Kind::boot;
        }
        if (!kind) {
            continue;
        }
        PowerEvent event;
        event.time = Date(std::floor(seconds));
        event.kind = *kind;
        // The limit counts bytes and may cut a character in half; the repair must therefore come
        // after the cut.
        event.reason = repairedUTF8(message.substr(0, reasonLimit));
        events.push_back(std::move(event));
    }
    return events;
}

PowerSummary summary(const std::filesystem::path& root, const ToolRunner& run) {
    PowerSummary result;
    if (auto boot = KernelParameters(root).value("kern.boottime", KernelParameters::TimeValue{});
        boot && boot->seconds >= 1) {
        result.bootTime = Date(static_cast<double>(boot->seconds) +
                               static_cast<double>(boot->microseconds) / 1e6);
    }
    // Both checks are needed: an empty or unreadable journal would otherwise look like a computer
    // that never slept.
    if (!journalAnswers(run) || !systemJournalReadable(root)) {
        // The kernel still counts the suspends; when and why is the journal's alone.
        if (const auto suspends = kernelSuspendCount(root)) {
            result.sleepCountSinceBoot = *suspends;
            result.userWakeCountSinceBoot = *suspends;
        }
        return result;
    }
    auto lines =
        run(journalctl, {"-b", "-q", "--no-pager", "-o", "short-unix", "-t", "systemd-sleep"}, 5);
    // No answer leaves the counts as they were, which differs from a counted zero.
    if (!lines) {
        return result;
    }
    std::int64_t sleeps = 0;
    std::int64_t wakes = 0;
    // journalctl prints the oldest entry first here, so the last assignment leaves the latest
    // sleep and wake.
    for (const auto& event : parseJournal(lines->output)) {
        if (event.kind == PowerEvent::Kind::sleep) {
            ++sleeps;
            result.lastSleep = event.time;
        } else if (event.kind == PowerEvent::Kind::wake) {
            ++wakes;
            result.lastWake = event.time;
        }
    }
    result.sleepCountSinceBoot = sleeps;
    result.userWakeCountSinceBoot = wakes;
    return result;
}

// An absent result means journalctl gave none; an empty list means it ran but no event was
// recognised.
std::optional<std::vector<PowerEvent>> loadDetailedEvents(int limit, const ToolRunner& run) {
    // A limit of 0 or less asks for 1 entry, and 9000 asks for 5000.
    const int count = std::clamp(limit, 1, 5000);
    // The pattern makes the count apply to matching entries rather than to everything these
    // services log. The search is not confined to one boot, hence a far longer time-out than
    // summary uses.
    auto lines = run(journalctl,
                     {"-q", "--no-pager", "-o", "short-unix", "-n", std::to_string(count), "--grep",
                      eventPattern, "-t", "systemd-sleep", "-t", "systemd-logind", "-t", "systemd"},
                     120);
    if (!lines) {
        return std::nullopt;
    }
    auto events = parseJournal(lines->output);
    if (events.size() > static_cast<std::size_t>(count)) {
        events.erase(events.begin(), events.end() - count);
    }
    return events;
}

} // namespace orvane::PowerHistory

#include "Platform/ProcessStartTime.hpp"

#include "Platform/SharedBootTime.hpp"
#include "Platform/SystemFiles.hpp"
#include "Platform/WholeNumber.hpp"

#include <iterator>
#include <string>
#include <unistd.h>

namespace orvane::platform {

namespace {

constexpr std::uint64_t microsecondsPerSecond = 1'000'000;
// The remainder times 1e6 may exceed 64 bits for a large tick rate.
__extension__ typedef unsigned __int128 Wide;

// A whole /proc file, or nothing when it cannot be opened (the process is gone) or holds
// more than `limit` bytes.
std::optional<std::string> readProcFile(const std::string& path, std::size_t limit) {
    return SystemFiles::read(path, {.cap = limit, .wholeOrNothing = true});
}

} // namespace

std::optional<std::uint64_t> startTicksFromProcessStat(std::string_view statText) {
    const auto close = statText.rfind(')');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    // After the command name come field 3 (state) onwards; field 22 is the 20th of them.
    std::string_view rest = statText.substr(close + 1);
    constexpr int wanted = 22 - 2;
    int field = 0;
    while (!rest.empty()) {
        const auto start = rest.find_first_not_of(" \n");
        if (start == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(start);
        const auto end = std::min(rest.find_first_of(" \n"), rest.size());
        if (++field == wanted) {
            return wholeNumber<std::uint64_t>(rest.substr(0, end));
        }
        rest.remove_prefix(end);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> bootTimeFromSystemStat(std::string_view statText) {
    constexpr std::string_view key = "btime ";
    std::size_t lineStart = 0;
    while (lineStart < statText.size()) {
        const auto lineEnd = std::min(statText.find('\n', lineStart), statText.size());
        const auto line = statText.substr(lineStart, lineEnd - lineStart);
        if (line.starts_with(key)) {
            auto value = line.substr(key.size());
            const auto first = value.find_first_not_of(' ');
            return first == std::string_view::npos
                       ? std::nullopt
                       : wholeNumber<std::uint64_t>(value.substr(first));
        }
        lineStart = lineEnd + 1;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> startTimeMicroseconds(std::uint64_t bootTimeSeconds,
                                                   std::uint64_t startTicks,
                                                   std::uint64_t ticksPerSecond) {
    if (ticksPerSecond == 0) {
        return std::nullopt;
    }
    // Whole seconds and the remaining ticks apart, so no product can overflow before the
    // division and the result is the exact floor of ticks * 1e6 / rate.
    const std::uint64_t seconds = bootTimeSeconds + startTicks / ticksPerSecond;
    const auto fraction = static_cast<std::uint64_t>(Wide{startTicks % ticksPerSecond} *
                                                     microsecondsPerSecond / ticksPerSecond);
    std::uint64_t total = 0;
    if (seconds < bootTimeSeconds ||
        __builtin_mul_overflow(seconds, microsecondsPerSecond, &total) ||
        __builtin_add_overflow(total, fraction, &total)) {
        return std::nullopt;
    }
    return total;
}

std::optional<std::uint64_t> bootTimeSeconds() {
    // /proc/stat grows with the number of processors and interrupts; a few MiB is plenty.
    const auto text = readProcFile("/proc/stat", 16 * 1024 * 1024);
    return text ? bootTimeFromSystemStat(*text) : std::nullopt;
}

std::optional<std::uint64_t> processStartTime(pid_t pid, std::uint64_t bootTime) {
    if (pid <= 0) {
        return std::nullopt;
    }
    const auto text = readProcFile("/proc/" + std::to_string(pid) + "/stat", 64 * 1024);
    if (!text) {
        return std::nullopt;
    }
    const auto ticks = startTicksFromProcessStat(*text);
    const long rate = ::sysconf(_SC_CLK_TCK);
    if (!ticks || rate <= 0) {
        return std::nullopt;
    }
    return startTimeMicroseconds(bootTime, *ticks, static_cast<std::uint64_t>(rate));
}

std::optional<std::uint64_t> processStartTime(pid_t pid) {
    const auto bootTime = sharedBootTimeSeconds();
    return bootTime ? processStartTime(pid, *bootTime) : std::nullopt;
}

} // namespace orvane::platform

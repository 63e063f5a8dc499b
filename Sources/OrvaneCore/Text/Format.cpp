/*
 * Writes sizes, rates, percentages, durations and counted nouns as short text. The integer size
 * functions convert to double and end in bytes, which chooses the unit and precision, and rate
 * adds its suffix to the same result, so sizes and rates follow one set of rules.
 */
#include "OrvaneCore/Text/Format.hpp"

#include "OrvaneCore/Text/NumericConversion.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>

namespace orvane::Format {

std::string bytes(double count) {
    // Not-a-number and infinities are no byte count any caller has; a text is still owed.
    if (!std::isfinite(count)) {
        return "0 B";
    }
    if (count < 1000) {
        return fmt::format("{} B", saturatingInt64(count));
    }
    static constexpr std::array<const char*, 5> units{"B", "KB", "MB", "GB", "TB"};
    double value = count / 1000;
    std::size_t unit = 1;
    // Stops at the last unit, so larger values simply grow in TB. 1,500,000 bytes starts as 1500
    // KB, becomes 1.5 MB and is written 1.50 MB.
    while (value >= 1000 && unit < units.size() - 1) {
        value /= 1000;
        ++unit;
    }
    // The precision follows the exact value, so 9,999 bytes reads 10.00 KB.
    const int decimals = value >= 100 ? 0 : (value >= 10 ? 1 : 2);
    return fmt::format("{:.{}f} {}", value, decimals, units[unit]);
}

std::string bytesUnsigned(std::uint64_t count) {
    return bytes(static_cast<double>(count));
}

std::string bytesSigned(std::int64_t count) {
    return bytes(static_cast<double>(std::max<std::int64_t>(count, 0)));
}

std::string rate(double bytesPerSecond) {
    return bytes(bytesPerSecond) + "/s";
}

std::string percent(double value, int digits) {
    return fmt::format("{:.{}f}%", value, std::clamp(digits, 0, 17));
}

std::string duration(double seconds) {
    // The fraction is dropped and NaN becomes 0, so each branch works on whole seconds: 90,061
    // gives 1d 1h.
    const std::int64_t s = saturatingInt64(seconds);
    if (s >= 86'400) {
        return fmt::format("{}d {}h", s / 86'400, (s % 86'400) / 3'600);
    }
    if (s >= 3'600) {
        return fmt::format("{}h {}m", s / 3'600, (s % 3'600) / 60);
    }
    if (s >= 60) {
        return fmt::format("{}m {}s", s / 60, s % 60);
    }
    return fmt::format("{}s", s);
}

std::string counted(std::uint64_t count, const std::string& singular, const std::string& plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

} // namespace orvane::Format

/*
 * Parses the text table of ps into processor time and resident bytes by process id, using nothing
 * but the text it is given. parsePS cuts the output into lines and words and hands the second word
 * to parsePSTime, which splits off the days and folds the remaining fields together. A field that
 * cannot be read drops its line, and the lines after it are still parsed.
 */
#include "OrvaneMetrics/ProcessSampler/ProcessSampler.hpp"
#include "Platform/WholeNumber.hpp"

#include <charconv>
#include <cmath>
#include <vector>

namespace orvane {
namespace {

// A plain decimal number ("12", "1.50"): no sign, exponent, infinity or NaN.
std::optional<double> parseDecimalNumber(std::string_view text) {
    const auto value = platform::wholeNumber<double>(text, std::chars_format::fixed);
    return value && std::isfinite(*value) ? value : std::nullopt;
}

// The non-empty pieces of `text` between `separator`s.
std::vector<std::string_view> pieces(std::string_view text, char separator) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    // Dropping empty pieces is what lets columns padded with several spaces parse. After the last
    // piece `start` is one past the size, which ends the loop.
    while (start <= text.size()) {
        const auto end = std::min(text.find(separator, start), text.size());
        if (end > start) {
            result.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return result;
}

} // namespace

std::optional<double> ProcessSampler::parsePSTime(std::string_view text) {
    double days = 0;
    std::string_view rest = text;
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        auto parsedDays = parseDecimalNumber(text.substr(0, dash));
        if (!parsedDays) {
            return std::nullopt;
        }
        days = *parsedDays;
        rest = text.substr(dash + 1);
    }
    double total = 0;
    for (auto piece : pieces(rest, ':')) {
        auto number = parseDecimalNumber(piece);
        if (!number) {
            return std::nullopt;
        }
        // Each further field is worth a sixtieth of the one before: "1:02:03" runs through 1 and
        // 62 to 3723.
        total = total * 60 + *number;
    }
    return days * 86'400 + total;
}

ProcessSampler::PSMap ProcessSampler::parsePS(std::string_view output) {
    PSMap map;
    // 2^64 as a double; every smaller non-negative double truncates into range.
    constexpr double nanosLimit = 18446744073709551616.0;
    for (auto line : pieces(output, '\n')) {
        auto words = pieces(line, ' ');
        if (words.size() < 3) {
            continue;
        }
        auto pid = platform::wholeNumber<std::int32_t>(words[0]);
        auto kibibytes = platform::wholeNumber<std::uint64_t>(words[2]);
        auto seconds = parsePSTime(words[1]);
        if (!pid || !kibibytes || !seconds) {
            continue;
        }
        const double nanos = *seconds * 1e9;
        std::uint64_t rssBytes = 0;
        // Tested before the cast below, because converting a double outside the target's range is
        // undefined. The multiplication is checked so that a huge size is not stored wrapped.
        if (!(nanos >= 0 && nanos < nanosLimit) ||
            __builtin_mul_overflow(*kibibytes, std::uint64_t{1024}, &rssBytes)) {
            continue;
        }
        map[*pid] = PSEntry{static_cast<std::uint64_t>(nanos), rssBytes};
    }
    return map;
}

} // namespace orvane

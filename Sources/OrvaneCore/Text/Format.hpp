#pragma once

#include <concepts>
#include <cstdint>
#include <string>

// The one way sizes, rates, percentages, durations and counts are written in any text, so
// that a figure in an alert matches the same figure on a screen. Decimal units.
namespace orvane::Format {

std::string bytes(double count);
std::string bytesUnsigned(std::uint64_t count);
// A negative count is written as 0 B.
std::string bytesSigned(std::int64_t count);

template <std::integral Count> std::string bytes(Count count) {
    if constexpr (std::is_signed_v<Count>) {
        return bytesSigned(static_cast<std::int64_t>(count));
    } else {
        return bytesUnsigned(static_cast<std::uint64_t>(count));
    }
}

std::string rate(double bytesPerSecond);
// `value` is already in percent (0 to 100), not a fraction.
std::string percent(double value, int digits);
std::string duration(double seconds);
// A count and its noun, singular for exactly 1: "1 item", "2 items", "0 items".
std::string counted(std::uint64_t count, const std::string& singular, const std::string& plural);

} // namespace orvane::Format

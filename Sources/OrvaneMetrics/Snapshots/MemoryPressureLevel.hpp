#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// The kernel's memory-pressure level. The integers are the levels' own numbers (3 is none of
// them) and order the levels: unknown < normal < warning < critical.
enum class MemoryPressureLevel : std::int64_t {
    unknown = 0,
    normal = 1,
    warning = 2,
    critical = 4,
};

constexpr std::int64_t rawValue(MemoryPressureLevel level) {
    return static_cast<std::int64_t>(level);
}

// The level with that number; nothing for any other number.
constexpr std::optional<MemoryPressureLevel> memoryPressureLevel(std::int64_t value) {
    switch (value) {
    case 0:
        return MemoryPressureLevel::unknown;
    case 1:
        return MemoryPressureLevel::normal;
    case 2:
        return MemoryPressureLevel::warning;
    case 4:
        return MemoryPressureLevel::critical;
    default:
        return std::nullopt;
    }
}

// "Unknown", "Normal", "Warning" or "Critical".
constexpr std::string_view label(MemoryPressureLevel level) {
    switch (level) {
    case MemoryPressureLevel::unknown:
        return "Unknown";
    case MemoryPressureLevel::normal:
        return "Normal";
    case MemoryPressureLevel::warning:
        return "Warning";
    case MemoryPressureLevel::critical:
        return "Critical";
    }
    return "Unknown";
}

// Written as its number; reading any other number fails.
inline JSONValue toJSON(MemoryPressureLevel level) {
    return JSONValue(rawValue(level));
}

inline MemoryPressureLevel fromJSON(const JSONValue& value,
                                    std::type_identity<MemoryPressureLevel>) {
    const auto number = value.decode<std::int64_t>();
    if (const auto level = memoryPressureLevel(number)) {
        return *level;
    }
    throw JSONDecodingError(std::to_string(number) + " is not a valid memory pressure level.");
}

} // namespace orvane

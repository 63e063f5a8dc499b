#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace orvane {

// How hard the machine is working to shed heat, as the system reports it. The integers are
// the system's own numbers and order the levels: nominal < fair < serious < critical.
enum class ThermalStateLevel : std::int64_t {
    nominal = 0,
    fair = 1,
    serious = 2,
    critical = 3,
};

constexpr std::int64_t rawValue(ThermalStateLevel level) {
    return static_cast<std::int64_t>(level);
}

// The level with that number; nothing for any other number.
constexpr std::optional<ThermalStateLevel> thermalStateLevel(std::int64_t value) {
    if (value < 0 || value > 3) {
        return std::nullopt;
    }
    return static_cast<ThermalStateLevel>(value);
}

// "Nominal", "Fair", "Serious" or "Critical".
constexpr std::string_view label(ThermalStateLevel level) {
    switch (level) {
    case ThermalStateLevel::nominal:
        return "Nominal";
    case ThermalStateLevel::fair:
        return "Fair";
    case ThermalStateLevel::serious:
        return "Serious";
    case ThermalStateLevel::critical:
        return "Critical";
    }
    return "Nominal";
}

// Written as its number; reading any other number fails.
inline JSONValue toJSON(ThermalStateLevel level) {
    return JSONValue(rawValue(level));
}

inline ThermalStateLevel fromJSON(const JSONValue& value, std::type_identity<ThermalStateLevel>) {
    const auto number = value.decode<std::int64_t>();
    if (const auto level = thermalStateLevel(number)) {
        return *level;
    }
    throw JSONDecodingError(std::to_string(number) + " is not a valid thermal state.");
}

} // namespace orvane

#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// How risky removing an item is. Ordered by raw value, so the built-in comparisons hold:
// safe < low < medium < high < protected.
enum class RiskLevel : std::int64_t {
    safe = 0,
    low = 1,
    medium = 2,
    high = 3,
    protected_ = 4, // "protected" is a keyword
};

inline constexpr std::array<RiskLevel, 5> allRiskLevels{
    RiskLevel::safe, RiskLevel::low, RiskLevel::medium, RiskLevel::high, RiskLevel::protected_};

constexpr std::int64_t rawValue(RiskLevel level) {
    return static_cast<std::int64_t>(level);
}

// 0 to 4 name a level; any other integer names none.
constexpr std::optional<RiskLevel> riskLevel(std::int64_t raw) {
    if (raw < 0 || raw > 4) {
        return std::nullopt;
    }
    return static_cast<RiskLevel>(raw);
}

// The display text.
constexpr std::string_view label(RiskLevel level) {
    switch (level) {
    case RiskLevel::safe:
        return "Safe";
    case RiskLevel::low:
        return "Low risk";
    case RiskLevel::medium:
        return "Review";
    case RiskLevel::high:
        return "High risk";
    case RiskLevel::protected_:
        return "Protected";
    }
    return "";
}

// Written as its integer 0 to 4, not as text.
inline JSONValue toJSON(RiskLevel level) {
    return JSONValue(rawValue(level));
}

// Only a JSON number holding a whole 0 to 4 reads; a string holding a digit does not.
RiskLevel fromJSON(const JSONValue& value, std::type_identity<RiskLevel>);

} // namespace orvane

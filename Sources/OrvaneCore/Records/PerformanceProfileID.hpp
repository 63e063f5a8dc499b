#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace orvane {

// The performance profiles the user can select.
enum class PerformanceProfileID {
    balanced,
    batterySaver,
    quietCool,
    performance,
    developer,
    custom,
};

// Every case, in declaration order.
inline constexpr std::array<PerformanceProfileID, 6> allPerformanceProfileIDs{
    PerformanceProfileID::balanced,  PerformanceProfileID::batterySaver,
    PerformanceProfileID::quietCool, PerformanceProfileID::performance,
    PerformanceProfileID::developer, PerformanceProfileID::custom};

constexpr std::string_view rawValue(PerformanceProfileID value) {
    switch (value) {
    case PerformanceProfileID::balanced:
        return "balanced";
    case PerformanceProfileID::batterySaver:
        return "batterySaver";
    case PerformanceProfileID::quietCool:
        return "quietCool";
    case PerformanceProfileID::performance:
        return "performance";
    case PerformanceProfileID::developer:
        return "developer";
    case PerformanceProfileID::custom:
        return "custom";
    }
    return "balanced";
}

// The case whose raw text is exactly `text` (case-sensitive), or nothing.
constexpr std::optional<PerformanceProfileID> performanceProfileID(std::string_view text) {
    for (const auto value : allPerformanceProfileIDs) {
        if (rawValue(value) == text) {
            return value;
        }
    }
    return std::nullopt;
}

// JSON form: the raw text; any other text, or another kind of value, fails to decode.
inline JSONValue toJSON(PerformanceProfileID value) {
    return JSONValue(rawValue(value));
}

inline PerformanceProfileID fromJSON(const JSONValue& json,
                                     std::type_identity<PerformanceProfileID>) {
    const auto text = json.decode<std::string>();
    if (const auto value = performanceProfileID(text)) {
        return *value;
    }
    throw JSONDecodingError("\"" + text + "\" is not a valid PerformanceProfileID.");
}

} // namespace orvane

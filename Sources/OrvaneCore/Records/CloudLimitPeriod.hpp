#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace orvane {

// The period over which the cloud token limit counts.
enum class CloudLimitPeriod {
    day,
    month,
};

// Every case, in declaration order.
inline constexpr std::array<CloudLimitPeriod, 2> allCloudLimitPeriods{CloudLimitPeriod::day,
                                                                      CloudLimitPeriod::month};

constexpr std::string_view rawValue(CloudLimitPeriod value) {
    switch (value) {
    case CloudLimitPeriod::day:
        return "day";
    case CloudLimitPeriod::month:
        return "month";
    }
    return "day";
}

// The case whose raw text is exactly `text` (case-sensitive), or nothing.
constexpr std::optional<CloudLimitPeriod> cloudLimitPeriod(std::string_view text) {
    for (const auto value : allCloudLimitPeriods) {
        if (rawValue(value) == text) {
            return value;
        }
    }
    return std::nullopt;
}

// JSON form: the raw text; any other text, or another kind of value, fails to decode.
inline JSONValue toJSON(CloudLimitPeriod value) {
    return JSONValue(rawValue(value));
}

inline CloudLimitPeriod fromJSON(const JSONValue& json, std::type_identity<CloudLimitPeriod>) {
    const auto text = json.decode<std::string>();
    if (const auto value = cloudLimitPeriod(text)) {
        return *value;
    }
    throw JSONDecodingError("\"" + text + "\" is not a valid CloudLimitPeriod.");
}

} // namespace orvane

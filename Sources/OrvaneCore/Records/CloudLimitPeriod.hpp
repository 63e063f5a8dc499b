#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// The period over which the cloud token limit counts.
enum class CloudLimitPeriod {
    day,
    month,
};

inline constexpr EnumText::Table<CloudLimitPeriod, 2> cloudLimitPeriodTexts{{
    {CloudLimitPeriod::day, "day"},
    {CloudLimitPeriod::month, "month"},
}};

inline constexpr auto allCloudLimitPeriods = EnumText::cases(cloudLimitPeriodTexts);

constexpr std::string_view rawValue(CloudLimitPeriod period) {
    return EnumText::text(cloudLimitPeriodTexts, period);
}

// The case whose raw text is exactly `text` (case-sensitive), or nothing.
constexpr std::optional<CloudLimitPeriod> cloudLimitPeriod(std::string_view text) {
    return EnumText::find(cloudLimitPeriodTexts, text);
}

inline JSONValue toJSON(CloudLimitPeriod period) {
    return JSONValue(rawValue(period));
}

inline CloudLimitPeriod fromJSON(const JSONValue& value, std::type_identity<CloudLimitPeriod>) {
    return EnumText::decode(cloudLimitPeriodTexts, value, "cloud limit period");
}

} // namespace orvane

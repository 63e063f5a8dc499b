#pragma once

#include "OrvaneCore/Text/EnumText.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// How sure a judgement is. The underlying value is the order value, so the built-in
// comparisons hold: low < medium < high.
enum class Confidence : int {
    low = 0,
    medium = 1,
    high = 2,
};

inline constexpr EnumText::Table<Confidence, 3> confidenceTexts{{
    {Confidence::low, "low"},
    {Confidence::medium, "medium"},
    {Confidence::high, "high"},
}};

inline constexpr auto allConfidences = EnumText::cases(confidenceTexts);

constexpr int orderValue(Confidence confidence) {
    return static_cast<int>(confidence);
}

constexpr std::string_view rawValue(Confidence confidence) {
    return EnumText::text(confidenceTexts, confidence);
}

constexpr std::optional<Confidence> confidence(std::string_view text) {
    return EnumText::find(confidenceTexts, text);
}

inline JSONValue toJSON(Confidence confidence) {
    return JSONValue(rawValue(confidence));
}

inline Confidence fromJSON(const JSONValue& value, std::type_identity<Confidence>) {
    return EnumText::decode(confidenceTexts, value, "confidence");
}

} // namespace orvane

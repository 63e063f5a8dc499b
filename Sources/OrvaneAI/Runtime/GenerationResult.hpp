/*
 * Holds what one generation produced: the text, token counts, timings and the reason it ended. The
 * stop reason travels as text through a single table, which the string and JSON conversions share
 * in both directions. Speed is derived on request rather than stored, so it follows the fields.
 */
#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace orvane {

// The outcome of one generation.
struct GenerationResult {
    enum class StopReason {
        endOfText,
        maxTokens,
        stopSequence,
        timeout,
    };

    std::string text;
    std::int64_t promptTokens = 0;
    std::int64_t completionTokens = 0;
    double promptSeconds = 0;
    double generationSeconds = 0;
    StopReason stopReason = StopReason::endOfText;

    // Exactly 0 unless some generation time was measured.
    double tokensPerSecond() const {
        // 30 tokens in 1.5 seconds give 20; the guard keeps a zero or negative time from being
        // divided by.
        return generationSeconds > 0 ? static_cast<double>(completionTokens) / generationSeconds
                                     : 0;
    }

    // Timings count too, so equal texts with different seconds compare unequal.
    friend bool operator==(const GenerationResult&, const GenerationResult&) = default;
};

// A new stop reason needs a row here and a larger count.
inline constexpr EnumText::Table<GenerationResult::StopReason, 4> stopReasonTexts{{
    {GenerationResult::StopReason::endOfText, "endOfText"},
    {GenerationResult::StopReason::maxTokens, "maxTokens"},
    {GenerationResult::StopReason::stopSequence, "stopSequence"},
    {GenerationResult::StopReason::timeout, "timeout"},
}};

constexpr std::string_view rawValue(GenerationResult::StopReason reason) {
    return EnumText::text(stopReasonTexts, reason);
}

constexpr std::optional<GenerationResult::StopReason> stopReason(std::string_view text) {
    return EnumText::find(stopReasonTexts, text);
}

inline JSONValue toJSON(GenerationResult::StopReason reason) {
    return JSONValue(rawValue(reason));
}

inline GenerationResult::StopReason fromJSON(const JSONValue& value,
                                             std::type_identity<GenerationResult::StopReason>) {
    return EnumText::decode(stopReasonTexts, value, "stop reason");
}

} // namespace orvane

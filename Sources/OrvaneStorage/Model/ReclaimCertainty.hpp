#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// How far an estimate of reclaimable bytes can be trusted.
enum class ReclaimCertainty {
    exact,       // removing the item frees the estimated bytes
    likelyLower, // removing the item may free less
    unknown,     // the figure cannot be trusted either way
};

inline constexpr EnumText::Table<ReclaimCertainty, 3> reclaimCertaintyTexts{{
    {ReclaimCertainty::exact, "exact"},
    {ReclaimCertainty::likelyLower, "likelyLower"},
    {ReclaimCertainty::unknown, "unknown"},
}};

inline constexpr auto allReclaimCertainties = EnumText::cases(reclaimCertaintyTexts);

constexpr std::string_view rawValue(ReclaimCertainty certainty) {
    return EnumText::text(reclaimCertaintyTexts, certainty);
}

constexpr std::optional<ReclaimCertainty> reclaimCertainty(std::string_view text) {
    return EnumText::find(reclaimCertaintyTexts, text);
}

inline JSONValue toJSON(ReclaimCertainty certainty) {
    return JSONValue(rawValue(certainty));
}

inline ReclaimCertainty fromJSON(const JSONValue& value, std::type_identity<ReclaimCertainty>) {
    return EnumText::decode(reclaimCertaintyTexts, value, "reclaim certainty");
}

} // namespace orvane

#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane::ZrkArchive {

// The phase reported with the progress of an archive operation.
enum class Phase { scanning, writing, checking, removing, extracting };

inline constexpr EnumText::Table<Phase, 5> phaseTexts{{
    {Phase::scanning, "scanning"},
    {Phase::writing, "writing"},
    {Phase::checking, "checking"},
    {Phase::removing, "removing"},
    {Phase::extracting, "extracting"},
}};

inline constexpr auto allPhases = EnumText::cases(phaseTexts);

constexpr std::string_view rawValue(Phase phase) {
    return EnumText::text(phaseTexts, phase);
}

constexpr std::optional<Phase> phase(std::string_view text) {
    return EnumText::find(phaseTexts, text);
}

inline JSONValue toJSON(Phase phase) {
    return JSONValue(rawValue(phase));
}

inline Phase fromJSON(const JSONValue& value, std::type_identity<Phase>) {
    return EnumText::decode(phaseTexts, value, "archive phase");
}

// (phase, bytes done, bytes in total); may be called from any thread.
using Progress = std::function<void(Phase, std::int64_t, std::int64_t)>;

} // namespace orvane::ZrkArchive

#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Records/Evidence.hpp"
#include "OrvaneCore/Records/ProcessIdentity.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace orvane {

// A proposal for the user, never an action: applying it is the user's decision and goes
// through the process policy engine.
struct PolicySuggestion {
    enum class Kind {
        lowerPriority,
        reviewProcess,
        reduceSampling,
    };

    Kind kind = Kind::lowerPriority;
    std::optional<ProcessIdentity> target = {};
    std::string title = {};
    std::string reason = {};
    std::vector<Evidence> evidence = {};

    // "<kind>:<pid>:<startTime>", or "<kind>:<title>" without a target: stable across
    // snapshots for as long as it concerns the same process.
    std::string id() const;

    friend bool operator==(const PolicySuggestion&, const PolicySuggestion&) = default;
};

inline constexpr EnumText::Table<PolicySuggestion::Kind, 3> policySuggestionKindTexts{{
    {PolicySuggestion::Kind::lowerPriority, "lowerPriority"},
    {PolicySuggestion::Kind::reviewProcess, "reviewProcess"},
    {PolicySuggestion::Kind::reduceSampling, "reduceSampling"},
}};

inline constexpr auto allPolicySuggestionKinds = EnumText::cases(policySuggestionKindTexts);

constexpr std::string_view rawValue(PolicySuggestion::Kind kind) {
    return EnumText::text(policySuggestionKindTexts, kind);
}

constexpr std::optional<PolicySuggestion::Kind> policySuggestionKind(std::string_view text) {
    return EnumText::find(policySuggestionKindTexts, text);
}

inline JSONValue toJSON(PolicySuggestion::Kind kind) {
    return JSONValue(rawValue(kind));
}

inline PolicySuggestion::Kind fromJSON(const JSONValue& value,
                                       std::type_identity<PolicySuggestion::Kind>) {
    return EnumText::decode(policySuggestionKindTexts, value, "policy suggestion kind");
}

// Keys "kind", "target" (left out when absent), "title", "reason", "evidence".
JSONValue toJSON(const PolicySuggestion& suggestion);
PolicySuggestion fromJSON(const JSONValue& value, std::type_identity<PolicySuggestion>);

} // namespace orvane

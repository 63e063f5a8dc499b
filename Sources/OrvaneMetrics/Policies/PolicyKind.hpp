#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// How a policy changes another process. Background and throttle can be undone and are
// therefore mirrored to the state file; nice cannot and never reaches it.
enum class PolicyKind {
    background,
    throttle,
    nice,
};

inline constexpr EnumText::Table<PolicyKind, 3> policyKindTexts{{
    {PolicyKind::background, "background"},
    {PolicyKind::throttle, "throttle"},
    {PolicyKind::nice, "nice"},
}};
inline constexpr auto allPolicyKinds = EnumText::cases(policyKindTexts);

constexpr std::string_view rawValue(PolicyKind kind) {
    return EnumText::text(policyKindTexts, kind);
}
constexpr std::optional<PolicyKind> policyKind(std::string_view text) {
    return EnumText::find(policyKindTexts, text);
}
constexpr bool isReversible(PolicyKind kind) {
    return kind != PolicyKind::nice;
}
inline JSONValue toJSON(PolicyKind kind) {
    return JSONValue(rawValue(kind));
}
inline PolicyKind fromJSON(const JSONValue& value, std::type_identity<PolicyKind>) {
    return EnumText::decode(policyKindTexts, value, "policy kind");
}

} // namespace orvane

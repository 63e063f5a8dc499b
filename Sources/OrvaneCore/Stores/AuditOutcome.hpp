/*
 * Names the outcomes of an audited step and maps them to and from text. AuditLog stores these
 * texts in its rows and AuditEntry reads them back, so renaming one would make older rows read as
 * failed.
 */
#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// How an audited step ended, or that it began.
enum class AuditOutcome {
    started,
    succeeded,
    failed,
    refused,
    reverted,
    dryRun,
};

inline constexpr EnumText::Table<AuditOutcome, 6> auditOutcomeTexts{{
    {AuditOutcome::started, "started"},
    {AuditOutcome::succeeded, "succeeded"},
    {AuditOutcome::failed, "failed"},
    {AuditOutcome::refused, "refused"},
    {AuditOutcome::reverted, "reverted"},
    {AuditOutcome::dryRun, "dryRun"},
}};

inline constexpr auto allAuditOutcomes = EnumText::cases(auditOutcomeTexts);

constexpr std::string_view rawValue(AuditOutcome outcome) {
    return EnumText::text(auditOutcomeTexts, outcome);
}

// The case whose raw text is exactly `text` (case-sensitive), or nothing.
constexpr std::optional<AuditOutcome> auditOutcome(std::string_view text) {
    // An unknown text gives an empty result instead of an exception, which lets
    // AuditEntry::fromRow choose its own fallback.
    return EnumText::find(auditOutcomeTexts, text);
}

inline JSONValue toJSON(AuditOutcome outcome) {
    return JSONValue(rawValue(outcome));
}

// Unlike the row reader, this has no fallback for an unknown text.
inline AuditOutcome fromJSON(const JSONValue& value, std::type_identity<AuditOutcome>) {
    return EnumText::decode(auditOutcomeTexts, value, "audit outcome");
}

} // namespace orvane

#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <array>
#include <optional>
#include <string>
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

// Every case, in declaration order.
inline constexpr std::array<AuditOutcome, 6> allAuditOutcomes{
    AuditOutcome::started, AuditOutcome::succeeded, AuditOutcome::failed,
    AuditOutcome::refused, AuditOutcome::reverted,  AuditOutcome::dryRun};

constexpr std::string_view rawValue(AuditOutcome value) {
    switch (value) {
    case AuditOutcome::started:
        return "started";
    case AuditOutcome::succeeded:
        return "succeeded";
    case AuditOutcome::failed:
        return "failed";
    case AuditOutcome::refused:
        return "refused";
    case AuditOutcome::reverted:
        return "reverted";
    case AuditOutcome::dryRun:
        return "dryRun";
    }
    return "started";
}

// The case whose raw text is exactly `text` (case-sensitive), or nothing.
constexpr std::optional<AuditOutcome> auditOutcome(std::string_view text) {
    for (const auto value : allAuditOutcomes) {
        if (rawValue(value) == text) {
            return value;
        }
    }
    return std::nullopt;
}

// JSON form: the raw text; any other text, or another kind of value, fails to decode.
inline JSONValue toJSON(AuditOutcome value) {
    return JSONValue(rawValue(value));
}

inline AuditOutcome fromJSON(const JSONValue& json, std::type_identity<AuditOutcome>) {
    const auto text = json.decode<std::string>();
    if (const auto value = auditOutcome(text)) {
        return *value;
    }
    throw JSONDecodingError("\"" + text + "\" is not a valid AuditOutcome.");
}

} // namespace orvane

#pragma once

#include "OrvaneCore/Stores/AuditActor.hpp"
#include "OrvaneCore/Stores/AuditOutcome.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneCore/Time/DateForm.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

namespace orvane {

class Row;

// One row of the audit log as a value.
struct AuditEntry {
    std::int64_t id = 0;
    Date time;
    AuditActor actor = AuditActor::system;
    std::string action;
    std::string target;
    AuditOutcome outcome = AuditOutcome::failed;
    std::string detail;
    std::optional<std::int64_t> bytes;
    bool suggestedByAssistant = false;

    // Reads a stored row without ever failing: a missing or mistyped column takes its
    // default, an unknown actor reads as system and an unknown outcome as failed, so one
    // damaged row never hides the rest of the log.
    static AuditEntry fromRow(const Row& row);

    friend bool operator==(const AuditEntry&, const AuditEntry&) = default;
};

// JSON form: every field under its own name, actor and outcome as their texts, "bytes" left
// out when absent, "time" in the document's date form. Decoding requires every member but "bytes",
// accepts the time as a number or as ISO 8601 text, and fails on an unknown actor or outcome.
JSONValue toJSON(const AuditEntry& entry, DateForm dates = DateForm::secondsSince1970);
AuditEntry fromJSON(const JSONValue& json, std::type_identity<AuditEntry>);

} // namespace orvane

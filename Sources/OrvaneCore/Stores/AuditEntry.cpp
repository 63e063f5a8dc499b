/*
 * Builds audit entries from two sources with opposite strictness, and writes them as JSON. A
 * database row falls back to a default for each column it cannot use, while a JSON document must
 * hold every required member.
 */
#include "OrvaneCore/Stores/AuditEntry.hpp"

#include "OrvaneCore/Database/Row.hpp"

namespace orvane {

namespace {

std::string textOrEmpty(const SQLValue& value) {
    return value.textValue().value_or("");
}

} // namespace

AuditEntry AuditEntry::fromRow(const Row& row) {
    AuditEntry entry;
    entry.id = row["id"].intValue().value_or(0);
    entry.time = Date(row["t"].doubleValue().value_or(0));
    // Only the exact text "user" credits the user; a missing text is an empty optional and
    // compares unequal.
    entry.actor = row["actor"].textValue() == "user" ? AuditActor::user : AuditActor::system;
    entry.action = textOrEmpty(row["action"]);
    entry.target = textOrEmpty(row["target"]);
    // A missing column and an unknown text both end here as failed, so damage never reads as
    // success.
    entry.outcome = auditOutcome(textOrEmpty(row["outcome"])).value_or(AuditOutcome::failed);
    entry.detail = textOrEmpty(row["detail"]);
    // Stays optional instead of becoming 0, so that no recorded size differs from a size of zero.
    entry.bytes = row["bytes"].intValue();
    // The flag is stored as an integer, and any value but 0 reads as true.
    entry.suggestedByAssistant = row["assistant"].intValue().value_or(0) != 0;
    return entry;
}

JSONValue toJSON(const AuditEntry& entry, DateForm dates) {
    JSONValue::Object members{
        {"id", JSONValue::from(entry.id)},
        {"time", encodeDate(entry.time, dates)},
        {"actor", toJSON(entry.actor)},
        {"action", JSONValue(entry.action)},
        {"target", JSONValue(entry.target)},
        {"outcome", toJSON(entry.outcome)},
        {"detail", JSONValue(entry.detail)},
        {"suggestedByAssistant", JSONValue(entry.suggestedByAssistant)},
    };
    // Left out instead of written as null, which matches the optional read in fromJSON.
    if (entry.bytes) {
        members.emplace("bytes", JSONValue::from(*entry.bytes));
    }
    return members;
}

AuditEntry fromJSON(const JSONValue& json, std::type_identity<AuditEntry>) {
    AuditEntry entry;
    entry.id = json.requiredMember<std::int64_t>("id");
    entry.time = json.requiredMember<Date>("time");
    entry.actor = json.requiredMember<AuditActor>("actor");
    entry.action = json.requiredMember<std::string>("action");
    entry.target = json.requiredMember<std::string>("target");
    entry.outcome = json.requiredMember<AuditOutcome>("outcome");
    entry.detail = json.requiredMember<std::string>("detail");
    entry.bytes = json.optionalMember<std::int64_t>("bytes");
    entry.suggestedByAssistant = json.requiredMember<bool>("suggestedByAssistant");
    return entry;
}

} // namespace orvane

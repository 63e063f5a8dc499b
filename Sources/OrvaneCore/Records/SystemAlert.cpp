/*
 * Converts an alert to a JSON object and back, member by member, leaving the severity, evidence
 * and date to the conversions of their own types.
 */
#include "OrvaneCore/Records/SystemAlert.hpp"

namespace orvane {

JSONValue toJSON(const SystemAlert& alert, DateForm dates) {
    JSONValue::Object members;
    members.emplace("id", alert.id);
    members.emplace("kind", alert.kind);
    members.emplace("severity", toJSON(alert.severity));
    members.emplace("title", alert.title);
    members.emplace("message", alert.message);
    members.emplace("evidence", JSONValue::from(alert.evidence));
    members.emplace("createdAt", encodeDate(alert.createdAt, dates));
    return JSONValue(std::move(members));
}

SystemAlert fromJSON(const JSONValue& value, std::type_identity<SystemAlert>) {
    // The values fill the fields by position, so they must keep the order of the struct. Four are
    // strings, and swapping two of those would still compile.
    return SystemAlert{
        value.requiredMember<std::string>("id"),
        value.requiredMember<std::string>("kind"),
        value.requiredMember<AlertSeverity>("severity"),
        value.requiredMember<std::string>("title"),
        value.requiredMember<std::string>("message"),
        value.requiredMember<std::vector<Evidence>>("evidence"),
        value.requiredMember<Date>("createdAt"),
    };
}

} // namespace orvane

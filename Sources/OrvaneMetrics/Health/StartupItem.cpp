/*
 * Writes a startup item as a JSON object and rebuilds it from one. Fields that always have a value
 * are written unconditionally and demanded again when reading, while the optional ones are written
 * only when present. The scope travels as its text through its own conversion.
 */
#include "OrvaneMetrics/Health/StartupItem.hpp"

#include "OrvaneMetrics/Internal/RecordJSON.hpp"

namespace orvane {

// The date form is unused because the record holds no date; the parameter keeps the call shape
// that RecordJSON::array relies on.
JSONValue toJSON(const StartupItem& item, DateForm) {
    JSONValue::Object members{
        {"label", item.label},
        {"plistPath", item.plistPath},
        {"domain", toJSON(item.domain)},
        {"arguments", JSONValue::from(item.arguments)},
        {"runAtLoad", item.runAtLoad},
        {"keepAlive", item.keepAlive},
        {"hasSchedule", item.hasSchedule},
    };
    RecordJSON::putOptional(members, "program", item.program);
    // Presence is tested, not the flag itself, so an override of false is still written and stays
    // distinct from no override.
    RecordJSON::putOptional(members, "disabledOverride", item.disabledOverride);
    RecordJSON::putOptional(members, "programExists", item.programExists);
    RecordJSON::putOptional(members, "ownerGuess", item.ownerGuess);
    RecordJSON::putOptional(members, "teamID", item.teamID);
    RecordJSON::putOptional(members, "signingStatus", item.signingStatus);
    RecordJSON::putOptional(members, "displayName", item.displayName);
    return JSONValue(std::move(members));
}

StartupItem fromJSON(const JSONValue& value, std::type_identity<StartupItem>) {
    // The order must match the struct's fields: the three adjacent flags share a type, so a swap
    // would compile and mix them up.
    return StartupItem{
        value.requiredMember<std::string>("label"),
        value.requiredMember<std::string>("plistPath"),
        value.requiredMember<StartupScope>("domain"),
        value.optionalMember<std::string>("program"),
        value.requiredMember<std::vector<std::string>>("arguments"),
        value.requiredMember<bool>("runAtLoad"),
        value.requiredMember<bool>("keepAlive"),
        value.requiredMember<bool>("hasSchedule"),
        value.optionalMember<bool>("disabledOverride"),
        value.optionalMember<bool>("programExists"),
        value.optionalMember<std::string>("ownerGuess"),
        value.optionalMember<std::string>("teamID"),
        value.optionalMember<std::string>("signingStatus"),
        value.optionalMember<std::string>("displayName"),
    };
}

} // namespace orvane

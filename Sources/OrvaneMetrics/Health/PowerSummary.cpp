/*
 * Converts a power summary to a JSON object and back. On the way out each known figure becomes a
 * member and an unknown one leaves no key, so on the way in a missing key stands for unknown. The
 * date form the caller picks shapes only the three dates; the counts are written the same way in
 * either case.
 */
#include "OrvaneMetrics/Health/PowerSummary.hpp"

#include "OrvaneMetrics/Internal/RecordJSON.hpp"

namespace orvane {

namespace {

void putDate(JSONValue::Object& members, const char* key, const std::optional<Date>& date,
             DateForm dates) {
    if (date) {
        members.emplace(key, encodeDate(*date, dates));
    }
}

} // namespace

JSONValue toJSON(const PowerSummary& summary, DateForm dates) {
    JSONValue::Object members;
    putDate(members, "bootTime", summary.bootTime, dates);
    putDate(members, "lastSleep", summary.lastSleep, dates);
    putDate(members, "lastWake", summary.lastWake, dates);
    RecordJSON::putOptional(members, "sleepCountSinceBoot", summary.sleepCountSinceBoot);
    RecordJSON::putOptional(members, "darkWakeCountSinceBoot", summary.darkWakeCountSinceBoot);
    RecordJSON::putOptional(members, "userWakeCountSinceBoot", summary.userWakeCountSinceBoot);
    return JSONValue(std::move(members));
}

PowerSummary fromJSON(const JSONValue& value, std::type_identity<PowerSummary>) {
    // No member below is required, so the shape of the value has to be checked here on its own.
    if (value.objectValue() == nullptr) {
        throw JSONDecodingError("A power summary must be an object.");
    }
    // Values are matched to fields by position, so this order must follow the struct's; swapping
    // two dates would still compile.
    return PowerSummary{
        value.optionalMember<Date>("bootTime"),
        value.optionalMember<Date>("lastSleep"),
        value.optionalMember<Date>("lastWake"),
        value.optionalMember<std::int64_t>("sleepCountSinceBoot"),
        value.optionalMember<std::int64_t>("darkWakeCountSinceBoot"),
        value.optionalMember<std::int64_t>("userWakeCountSinceBoot"),
    };
}

} // namespace orvane

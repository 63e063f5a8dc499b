/*
 * Converts a charge-limit status to a JSON object and back. The outer functions rely on the
 * conversions of the native part and of the limiters for the nested values, and both directions
 * must agree on the member names.
 */
#include "OrvaneMetrics/Health/ChargeLimitStatus.hpp"

#include "OrvaneMetrics/Internal/RecordJSON.hpp"

namespace orvane {

// This record holds no date, so the date form goes unused.
JSONValue toJSON(const ChargeLimitStatus::Native& native, DateForm) {
    return JSONValue::object({{"level", JSONValue::from(native.level)}, {"detail", native.detail}});
}

ChargeLimitStatus::Native fromJSON(const JSONValue& value,
                                   std::type_identity<ChargeLimitStatus::Native>) {
    return ChargeLimitStatus::Native{
        value.requiredMember<SupportLevel>("level"),
        value.requiredMember<std::string>("detail"),
    };
}

JSONValue toJSON(const ChargeLimitStatus& status, DateForm dates) {
    JSONValue::Object members{
        {"native", toJSON(status.native, dates)},
        {"externalLimiters", RecordJSON::array(status.externalLimiters, dates)},
        {"controlDetail", status.controlDetail},
    };
    RecordJSON::putOptional(members, "observation", status.observation);
    return JSONValue(std::move(members));
}

ChargeLimitStatus fromJSON(const JSONValue& value, std::type_identity<ChargeLimitStatus>) {
    // Initialised by position: the values must stay in the order of the struct's fields. Only the
    // observation may be absent; the other members are asked for as required.
    return ChargeLimitStatus{
        value.requiredMember<ChargeLimitStatus::Native>("native"),
        value.requiredMember<std::vector<ExternalChargeLimiter>>("externalLimiters"),
        value.requiredMember<std::string>("controlDetail"),
        value.optionalMember<std::string>("observation"),
    };
}

} // namespace orvane

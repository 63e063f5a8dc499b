/*
 * Converts an external charge limiter to a JSON object and back under the same member names.
 */
#include "OrvaneMetrics/Health/ExternalChargeLimiter.hpp"

#include "OrvaneMetrics/Internal/RecordJSON.hpp"

namespace orvane {

JSONValue toJSON(const ExternalChargeLimiter& limiter, DateForm) {
    JSONValue::Object members{
        {"name", limiter.name},
        {"evidence", JSONValue::from(limiter.evidence)},
    };
    RecordJSON::putOptional(members, "limitPercent", limiter.limitPercent);
    return JSONValue(std::move(members));
}

ExternalChargeLimiter fromJSON(const JSONValue& value, std::type_identity<ExternalChargeLimiter>) {
    // Initialised by position, so limitPercent comes second as in the struct, although toJSON adds
    // it last.
    return ExternalChargeLimiter{
        value.requiredMember<std::string>("name"),
        value.optionalMember<std::int64_t>("limitPercent"),
        value.requiredMember<std::vector<std::string>>("evidence"),
    };
}

} // namespace orvane

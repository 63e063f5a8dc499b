/*
 * Converts history points to and from JSON, with raw samples and buckets sharing one form: a raw 5
 * has min 5, max 5 and count 1.
 */
#include "OrvaneCore/Stores/SamplePoint.hpp"

namespace orvane {

JSONValue toJSON(const SamplePoint& point, DateForm dates) {
    return JSONValue::object({{"time", encodeDate(point.time, dates)},
                              {"value", JSONValue::from(point.value)},
                              {"min", JSONValue::from(point.min)},
                              {"max", JSONValue::from(point.max)},
                              {"count", JSONValue::from(point.count)}});
}

SamplePoint fromJSON(const JSONValue& json, std::type_identity<SamplePoint>) {
    // Minimum and maximum are required here, so the constructor's fallback to the value is not
    // used.
    return SamplePoint(json.requiredMember<Date>("time"), json.requiredMember<double>("value"),
                       json.requiredMember<double>("min"), json.requiredMember<double>("max"),
                       json.requiredMember<std::int64_t>("count"));
}

} // namespace orvane

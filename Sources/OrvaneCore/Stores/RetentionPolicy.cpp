/*
 * Writes a retention policy as a JSON object of four numbers in seconds and reads it back.
 */
#include "OrvaneCore/Stores/RetentionPolicy.hpp"

namespace orvane {

JSONValue toJSON(const RetentionPolicy& policy) {
    return JSONValue::object({{"rawSeconds", JSONValue::from(policy.rawSeconds)},
                              {"minuteSeconds", JSONValue::from(policy.minuteSeconds)},
                              {"hourSeconds", JSONValue::from(policy.hourSeconds)},
                              {"daySeconds", JSONValue::from(policy.daySeconds)}});
}

RetentionPolicy fromJSON(const JSONValue& json, std::type_identity<RetentionPolicy>) {
    // Starts with the default periods, but each is overwritten below. A missing member is an error
    // and does not leave its default in place.
    RetentionPolicy policy;
    policy.rawSeconds = json.requiredMember<double>("rawSeconds");
    policy.minuteSeconds = json.requiredMember<double>("minuteSeconds");
    policy.hourSeconds = json.requiredMember<double>("hourSeconds");
    policy.daySeconds = json.requiredMember<double>("daySeconds");
    return policy;
}

} // namespace orvane

/*
 * Turns a diagnosis into a JSON object of three lists and back. Both functions must use the same
 * three keys, and reading requires each of them, so even an empty list has to be written.
 */
#include "OrvaneMetrics/Diagnosis/Diagnosis.hpp"

namespace orvane {

JSONValue toJSON(const Diagnosis& diagnosis) {
    return JSONValue::object({
        {"observations", JSONValue::from(diagnosis.observations)},
        {"hypotheses", JSONValue::from(diagnosis.hypotheses)},
        {"unknowns", JSONValue::from(diagnosis.unknowns)},
    });
}

Diagnosis fromJSON(const JSONValue& value, std::type_identity<Diagnosis>) {
    return Diagnosis{
        value.requiredMember<std::vector<std::string>>("observations"),
        value.requiredMember<std::vector<Hypothesis>>("hypotheses"),
        value.requiredMember<std::vector<std::string>>("unknowns"),
    };
}

} // namespace orvane

/*
 * Converts the explanation and its parts to JSON and back. The writers and readers share their
 * member names as plain strings, so a name changed on one side must be changed on the other.
 */
#include "OrvaneStorage/Service/SystemDataExplanation.hpp"

#include "OrvaneStorage/Service/Internal/ResultJSON.hpp"

namespace orvane {

JSONValue toJSON(const SystemDataExplanation::Part& part) {
    JSONValue::Object object{
        {"label", JSONValue::from(part.label)},
        {"measured", JSONValue::from(part.measured)},
        {"detail", JSONValue::from(part.detail)},
    };
    // Added apart from the fixed members because a part without a measurement has no byte figure.
    ResultJSON::putOptional(object, "bytes", part.bytes);
    return object;
}

// The unnamed tag argument only selects the overload, since C++ cannot overload on the return type
// alone.
SystemDataExplanation::Part fromJSON(const JSONValue& json,
                                     std::type_identity<SystemDataExplanation::Part>) {
    SystemDataExplanation::Part part;
    part.label = json.requiredMember<std::string>("label");
    // The only member read as optional, matching the writer; the others are required.
    part.bytes = json.optionalMember<std::int64_t>("bytes");
    part.measured = json.requiredMember<bool>("measured");
    part.detail = json.requiredMember<std::string>("detail");
    return part;
}

JSONValue toJSON(const SystemDataExplanation& explanation) {
    return JSONValue::Object{
        {"volumeUsed", JSONValue::from(explanation.volumeUsed)},
        {"attributedByScan", JSONValue::from(explanation.attributedByScan)},
        {"unattributed", JSONValue::from(explanation.unattributed)},
        {"parts", JSONValue::from(explanation.parts)},
        {"summary", JSONValue::from(explanation.summary)},
    };
}

SystemDataExplanation fromJSON(const JSONValue& json, std::type_identity<SystemDataExplanation>) {
    SystemDataExplanation explanation;
    explanation.volumeUsed = json.requiredMember<std::int64_t>("volumeUsed");
    explanation.attributedByScan = json.requiredMember<std::int64_t>("attributedByScan");
    explanation.unattributed = json.requiredMember<std::int64_t>("unattributed");
    // Reads the whole list as one required member, with the reader for a single part above as its
    // counterpart for each element.
    explanation.parts = json.requiredMember<std::vector<SystemDataExplanation::Part>>("parts");
    explanation.summary = json.requiredMember<std::string>("summary");
    return explanation;
}

} // namespace orvane

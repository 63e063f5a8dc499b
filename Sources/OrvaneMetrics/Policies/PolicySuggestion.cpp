/*
 * Builds the identity of a suggestion and converts it to and from JSON, with an absent target left
 * out of the object and accepted as missing on reading.
 */
#include "OrvaneMetrics/Policies/PolicySuggestion.hpp"

namespace orvane {

std::string PolicySuggestion::id() const {
    // With a target, the title and reason play no part, so a new CPU figure in the text keeps the
    // id. Without one, two suggestions of the same kind and title share an id.
    return std::string(rawValue(kind)) + ":" + (target ? target->key() : title);
}

JSONValue toJSON(const PolicySuggestion& suggestion) {
    JSONValue::Array evidence;
    for (const auto& item : suggestion.evidence) {
        evidence.push_back(toJSON(item));
    }
    JSONValue::Object members{
        {"kind", toJSON(suggestion.kind)},
        {"title", suggestion.title},
        {"reason", suggestion.reason},
        {"evidence", JSONValue(std::move(evidence))},
    };
    if (suggestion.target) {
        members.emplace("target", toJSON(*suggestion.target));
    }
    return JSONValue(std::move(members));
}

PolicySuggestion fromJSON(const JSONValue& value, std::type_identity<PolicySuggestion>) {
    PolicySuggestion suggestion;
    suggestion.kind = value.requiredMember<PolicySuggestion::Kind>("kind");
    suggestion.target = value.optionalMember<ProcessIdentity>("target");
    suggestion.title = value.requiredMember<std::string>("title");
    suggestion.reason = value.requiredMember<std::string>("reason");
    // Required even when there is none: toJSON writes an empty array in that case.
    suggestion.evidence = value.requiredMember<std::vector<Evidence>>("evidence");
    return suggestion;
}

} // namespace orvane

/*
 * Converts one piece of evidence to a JSON object and back, keeping an absent source distinct from
 * an empty one.
 */
#include "OrvaneCore/Records/Evidence.hpp"

namespace orvane {

JSONValue toJSON(const Evidence& evidence) {
    JSONValue::Object members;
    members.emplace("kind", evidence.kind);
    members.emplace("detail", evidence.detail);
    // Tests for presence, not for content, so an empty source text is still written.
    if (evidence.source) {
        members.emplace("source", *evidence.source);
    }
    return JSONValue(std::move(members));
}

Evidence fromJSON(const JSONValue& value, std::type_identity<Evidence>) {
    return Evidence{
        value.requiredMember<std::string>("kind"),
        value.requiredMember<std::string>("detail"),
        value.optionalMember<std::string>("source"),
    };
}

} // namespace orvane

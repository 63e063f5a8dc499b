/*
 * Converts one capability record to a JSON object and back, leaving the identifier, level and
 * provenance to the converters of their own types.
 */
#include "OrvaneCore/Records/Capability.hpp"

namespace orvane {

JSONValue toJSON(const Capability& capability) {
    JSONValue::Object members;
    members.emplace("id", toJSON(capability.id));
    members.emplace("level", toJSON(capability.level));
    if (capability.provenance) {
        members.emplace("provenance", toJSON(*capability.provenance));
    }
    members.emplace("detail", capability.detail);
    return JSONValue(std::move(members));
}

Capability fromJSON(const JSONValue& value, std::type_identity<Capability>) {
    // The values fill the struct's members in declaration order, so reordering the struct means
    // reordering these lines too.
    return Capability{
        value.requiredMember<CapabilityID>("id"),
        value.requiredMember<SupportLevel>("level"),
        value.optionalMember<Provenance>("provenance"),
        value.requiredMember<std::string>("detail"),
    };
}

} // namespace orvane

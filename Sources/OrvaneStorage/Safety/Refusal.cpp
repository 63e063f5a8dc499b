#include "OrvaneStorage/Safety/Refusal.hpp"

namespace orvane {

JSONValue toJSON(const Refusal& refusal) {
    JSONValue::Object members;
    members.emplace("code", toJSON(refusal.code));
    members.emplace("message", refusal.message);
    return JSONValue(std::move(members));
}

Refusal fromJSON(const JSONValue& value, std::type_identity<Refusal>) {
    return Refusal{value.requiredMember<RefusalCode>("code"),
                   value.requiredMember<std::string>("message")};
}

} // namespace orvane

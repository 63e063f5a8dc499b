/*
 * Converts a growth entry to and from a JSON object with the same four keys on both sides.
 */
#include "OrvaneStorage/History/GrowthEntry.hpp"

namespace orvane {

JSONValue toJSON(const GrowthEntry& entry) {
    return JSONValue::Object{
        {"path", JSONValue::from(entry.path)},
        {"before", JSONValue::from(entry.before)},
        {"after", JSONValue::from(entry.after)},
        {"approximate", JSONValue::from(entry.approximate)},
    };
}

// The unnamed tag carries no data; it selects this overload, since functions cannot be overloaded
// by return type alone.
GrowthEntry fromJSON(const JSONValue& json, std::type_identity<GrowthEntry>) {
    GrowthEntry entry;
    entry.path = json.requiredMember<std::string>("path");
    entry.before = json.requiredMember<std::int64_t>("before");
    entry.after = json.requiredMember<std::int64_t>("after");
    entry.approximate = json.requiredMember<bool>("approximate");
    return entry;
}

} // namespace orvane

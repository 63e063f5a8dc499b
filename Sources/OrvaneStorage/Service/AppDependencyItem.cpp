/*
 * Writes one owned item as a JSON object and reads it back under the same keys. The enumerations
 * and the evidence list rely on conversions defined with their own types, so a change to how one
 * of those is encoded changes this record's form as well.
 */
#include "OrvaneStorage/Service/AppDependencyItem.hpp"

#include "OrvaneStorage/Service/Internal/ResultJSON.hpp"

namespace orvane {

JSONValue toJSON(const AppDependencyItem& item) {
    JSONValue::Object object{
        {"path", JSONValue::from(item.path)},     {"relation", toJSON(item.relation)},
        {"confidence", toJSON(item.confidence)},  {"evidence", JSONValue::from(item.evidence)},
        {"shared", JSONValue::from(item.shared)}, {"sharedWith", JSONValue::from(item.sharedWith)},
        {"category", toJSON(item.category)},      {"risk", toJSON(item.risk)},
    };
    ResultJSON::putOptional(object, "allocatedBytes", item.allocatedBytes);
    return object;
}

AppDependencyItem fromJSON(const JSONValue& json, std::type_identity<AppDependencyItem>) {
    AppDependencyItem item;
    item.path = json.requiredMember<std::string>("path");
    item.relation = json.requiredMember<OwnershipRelation>("relation");
    item.confidence = json.requiredMember<Confidence>("confidence");
    item.evidence = json.requiredMember<std::vector<Evidence>>("evidence");
    item.shared = json.requiredMember<bool>("shared");
    item.sharedWith = json.requiredMember<std::vector<std::string>>("sharedWith");
    // Optional to match toJSON, which drops the key for an unsized item; requiring it would reject
    // such a record.
    item.allocatedBytes = json.optionalMember<std::int64_t>("allocatedBytes");
    item.category = json.requiredMember<DataCategory>("category");
    item.risk = json.requiredMember<RiskLevel>("risk");
    return item;
}

} // namespace orvane

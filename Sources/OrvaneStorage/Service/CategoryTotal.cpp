/*
 * Turns the totals of one data category into a JSON object and back. Both directions handle the
 * same five keys, and reading requires each of them, so a field added here must be added to both
 * functions, and documents written before that would lack its key.
 */
#include "OrvaneStorage/Service/CategoryTotal.hpp"

namespace orvane {

JSONValue toJSON(const CategoryTotal& total) {
    return JSONValue::Object{
        {"category", toJSON(total.category)},
        {"allocatedBytes", JSONValue::from(total.allocatedBytes)},
        {"estimatedReclaimableBytes", JSONValue::from(total.estimatedReclaimableBytes)},
        {"itemCount", JSONValue::from(total.itemCount)},
        {"autoSelectableBytes", JSONValue::from(total.autoSelectableBytes)},
    };
}

CategoryTotal fromJSON(const JSONValue& json, std::type_identity<CategoryTotal>) {
    CategoryTotal total;
    total.category = json.requiredMember<DataCategory>("category");
    total.allocatedBytes = json.requiredMember<std::int64_t>("allocatedBytes");
    total.estimatedReclaimableBytes =
        json.requiredMember<std::int64_t>("estimatedReclaimableBytes");
    total.itemCount = json.requiredMember<std::int64_t>("itemCount");
    total.autoSelectableBytes = json.requiredMember<std::int64_t>("autoSelectableBytes");
    return total;
}

} // namespace orvane

/*
 * Converts cleanup totals to a JSON object and back; the two functions must spell their four keys
 * alike, or written totals could no longer be read.
 */
#include "OrvaneStorage/Planner/CleanupTotals.hpp"

namespace orvane {

JSONValue toJSON(const CleanupTotals& totals) {
    return JSONValue::Object{
        {"count", JSONValue::from(totals.count)},
        {"allocated", JSONValue::from(totals.allocated)},
        {"estimatedReclaimable", JSONValue::from(totals.estimatedReclaimable)},
        {"certainty", toJSON(totals.certainty)},
    };
}

CleanupTotals fromJSON(const JSONValue& json, std::type_identity<CleanupTotals>) {
    // Braces evaluate in order, so `count` is looked up first and `certainty` last.
    return CleanupTotals{
        .count = json.requiredMember<std::int64_t>("count"),
        .allocated = json.requiredMember<std::int64_t>("allocated"),
        .estimatedReclaimable = json.requiredMember<std::int64_t>("estimatedReclaimable"),
        .certainty = json.requiredMember<ReclaimCertainty>("certainty"),
    };
}

} // namespace orvane

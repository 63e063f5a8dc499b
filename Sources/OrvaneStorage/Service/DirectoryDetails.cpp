/*
 * Converts the details of one indexed path to JSON and back, and builds the answer for a path that
 * is not there. The date form passed to toJSON is handed down to the item and to each child, so
 * the dates of one document share one form.
 */
#include "OrvaneStorage/Service/DirectoryDetails.hpp"

#include "OrvaneStorage/Service/Internal/ResultJSON.hpp"

#include <utility>

namespace orvane {

DirectoryDetails DirectoryDetails::notFound(std::string reason) {
    DirectoryDetails details;
    // The other fields keep their defaults, so found stays false and no item, child or date is
    // set.
    details.reason = std::move(reason);
    return details;
}

JSONValue toJSON(const DirectoryDetails& details, DateForm dates) {
    JSONValue::Object object{
        {"found", JSONValue::from(details.found)},
        {"evidence", JSONValue::from(details.evidence)},
        {"children", ResultJSON::arrayOf(details.children, dates)},
        {"totalChildren", JSONValue::from(details.totalChildren)},
    };
    ResultJSON::putOptional(object, "reason", details.reason);
    // Written by hand because putOptional has no date form to pass on, and the item's own JSON
    // contains a date.
    if (details.item) {
        object.emplace("item", toJSON(*details.item, dates));
    }
    ResultJSON::putOptionalDate(object, "scannedAt", details.scannedAt, dates);
    return object;
}

DirectoryDetails fromJSON(const JSONValue& json, std::type_identity<DirectoryDetails>) {
    DirectoryDetails details;
    details.found = json.requiredMember<bool>("found");
    details.reason = json.optionalMember<std::string>("reason");
    details.item = json.optionalMember<ItemSummary>("item");
    details.evidence = json.requiredMember<std::vector<Evidence>>("evidence");
    details.children = json.requiredMember<std::vector<ItemSummary>>("children");
    details.totalChildren = json.requiredMember<std::int64_t>("totalChildren");
    details.scannedAt = json.optionalMember<Date>("scannedAt");
    return details;
}

} // namespace orvane

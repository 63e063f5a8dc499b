/*
 * Converts a StorageDiff to a JSON object and back, using the same six key names in both
 * directions.
 */
#include "OrvaneStorage/History/StorageDiff.hpp"

namespace orvane {

JSONValue toJSON(const StorageDiff& diff, DateForm dates) {
    JSONValue::Object object{
        {"available", JSONValue::from(diff.available)},
        {"comparedRoots", JSONValue::from(diff.comparedRoots)},
        {"entries", JSONValue::from(diff.entries)},
        {"note", JSONValue::from(diff.note)},
    };
    // Each time is tested by itself because a comparison may carry just one:
    // StorageHistory::changes sets `to` alone when no older snapshot fits.
    if (diff.from) {
        object.emplace("from", encodeDate(*diff.from, dates));
    }
    if (diff.to) {
        object.emplace("to", encodeDate(*diff.to, dates));
    }
    return object;
}

StorageDiff fromJSON(const JSONValue& json, std::type_identity<StorageDiff>) {
    StorageDiff diff;
    diff.available = json.requiredMember<bool>("available");
    diff.from = json.optionalMember<Date>("from");
    diff.to = json.optionalMember<Date>("to");
    diff.comparedRoots = json.requiredMember<std::vector<std::string>>("comparedRoots");
    diff.entries = json.requiredMember<std::vector<GrowthEntry>>("entries");
    diff.note = json.requiredMember<std::string>("note");
    return diff;
}

} // namespace orvane

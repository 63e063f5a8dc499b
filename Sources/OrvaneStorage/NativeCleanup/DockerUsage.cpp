/*
 * Converts Docker usage records to JSON objects and back, for a single row and for the whole
 * answer. Each pair must stay in step: a key written by toJSON is read under the same spelling by
 * fromJSON, with the same choice of required or optional. The type_identity parameter carries no
 * data; it picks the fromJSON overload, since C++ functions cannot differ by return type alone.
 */
#include "OrvaneStorage/NativeCleanup/DockerUsage.hpp"

namespace orvane {
JSONValue toJSON(const DockerUsageRow& row) {
    JSONValue::Object object{
        {"type", JSONValue::from(row.type)},
        {"totalCount", JSONValue::from(row.totalCount)},
        {"size", JSONValue::from(row.size)},
        {"reclaimable", JSONValue::from(row.reclaimable)},
        {"cleanupOffered", JSONValue::from(row.cleanupOffered)},
    };
    // An empty figure writes no key at all, so a size that did not parse stays distinct from a
    // true 0.
    if (row.sizeBytes) {
        object.emplace("sizeBytes", JSONValue::from(*row.sizeBytes));
    }
    if (row.reclaimableBytes) {
        object.emplace("reclaimableBytes", JSONValue::from(*row.reclaimableBytes));
    }
    return object;
}

DockerUsageRow fromJSON(const JSONValue& json, std::type_identity<DockerUsageRow>) {
    DockerUsageRow row;
    row.type = json.requiredMember<std::string>("type");
    row.totalCount = json.requiredMember<std::int64_t>("totalCount");
    row.size = json.requiredMember<std::string>("size");
    row.reclaimable = json.requiredMember<std::string>("reclaimable");
    // Read as optional to match toJSON, so a row whose printed size had no usable figure still
    // loads.
    row.sizeBytes = json.optionalMember<std::int64_t>("sizeBytes");
    row.reclaimableBytes = json.optionalMember<std::int64_t>("reclaimableBytes");
    row.cleanupOffered = json.requiredMember<bool>("cleanupOffered");
    return row;
}

JSONValue toJSON(const DockerUsage& usage) {
    JSONValue::Object object{
        {"available", JSONValue::from(usage.available)},
        {"rows", JSONValue::from(usage.rows)},
    };
    // Present for an unavailable answer; the rows key is written even then, as an empty list.
    if (usage.reason) {
        object.emplace("reason", JSONValue::from(*usage.reason));
    }
    return object;
}

DockerUsage fromJSON(const JSONValue& json, std::type_identity<DockerUsage>) {
    DockerUsage usage;
    usage.available = json.requiredMember<bool>("available");
    usage.reason = json.optionalMember<std::string>("reason");
    usage.rows = json.requiredMember<std::vector<DockerUsageRow>>("rows");
    return usage;
}

} // namespace orvane

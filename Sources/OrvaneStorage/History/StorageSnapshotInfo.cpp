/*
 * Converts the description of one recorded scan to a JSON object and back, with the same five keys
 * in both directions.
 */
#include "OrvaneStorage/History/StorageSnapshotInfo.hpp"

namespace orvane {

// `dates` affects only the time; the kind is written by its own toJSON overload, which has to
// match what fromJSON reads as a ScanKind.
JSONValue toJSON(const StorageSnapshotInfo& info, DateForm dates) {
    return JSONValue::Object{
        {"id", JSONValue::from(info.id)},
        {"time", encodeDate(info.time, dates)},
        {"kind", toJSON(info.kind)},
        {"roots", JSONValue::from(info.roots)},
        {"entryCount", JSONValue::from(info.entryCount)},
    };
}

StorageSnapshotInfo fromJSON(const JSONValue& json, std::type_identity<StorageSnapshotInfo>) {
    StorageSnapshotInfo info;
    info.id = json.requiredMember<std::int64_t>("id");
    info.time = json.requiredMember<Date>("time");
    info.kind = json.requiredMember<ScanKind>("kind");
    info.roots = json.requiredMember<std::vector<std::string>>("roots");
    info.entryCount = json.requiredMember<std::int64_t>("entryCount");
    return info;
}

} // namespace orvane

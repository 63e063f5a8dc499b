/*
 * Converts a snapshot report to and from JSON under the same three keys.
 */
#include "OrvaneStorage/Volumes/SnapshotReport.hpp"

namespace orvane {

JSONValue toJSON(const SnapshotReport& report) {
    return JSONValue::Object{
        {"available", JSONValue::from(report.available)},
        {"snapshots", JSONValue::from(report.snapshots)},
        {"note", JSONValue::from(report.note)},
    };
}

SnapshotReport fromJSON(const JSONValue& json, std::type_identity<SnapshotReport>) {
    // The defaults never reach the caller: a missing member throws before the return, so no
    // half-filled report gets out.
    SnapshotReport report;
    report.available = json.requiredMember<bool>("available");
    report.snapshots = json.requiredMember<std::vector<std::string>>("snapshots");
    report.note = json.requiredMember<std::string>("note");
    return report;
}

} // namespace orvane

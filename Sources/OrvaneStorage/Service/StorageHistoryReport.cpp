/*
 * Converts the scan history answer to JSON and back, with the same five keys in both directions
 * and all of them required on reading. The date form reaches the scans and the changes, while the
 * watch gaps are ready-made text and do not follow it.
 */
#include "OrvaneStorage/Service/StorageHistoryReport.hpp"

#include "OrvaneStorage/Service/Internal/ResultJSON.hpp"

namespace orvane {

JSONValue toJSON(const StorageHistoryReport& report, DateForm dates) {
    return JSONValue::Object{
        {"available", JSONValue::from(report.available)},
        {"scans", ResultJSON::arrayOf(report.scans, dates)},
        {"changes", toJSON(report.changes, dates)},
        {"watchGaps", JSONValue::from(report.watchGaps)},
        {"note", JSONValue::from(report.note)},
    };
}

StorageHistoryReport fromJSON(const JSONValue& json, std::type_identity<StorageHistoryReport>) {
    StorageHistoryReport report;
    // Read from its own key and not derived from the changes, so code that builds a report has to
    // set both.
    report.available = json.requiredMember<bool>("available");
    report.scans = json.requiredMember<std::vector<StorageSnapshotInfo>>("scans");
    report.changes = json.requiredMember<StorageDiff>("changes");
    report.watchGaps = json.requiredMember<std::vector<std::string>>("watchGaps");
    report.note = json.requiredMember<std::string>("note");
    return report;
}

} // namespace orvane

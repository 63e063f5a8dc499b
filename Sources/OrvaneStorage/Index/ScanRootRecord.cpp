/*
 * Moves the record of a scan root between a database row, memory and JSON, and works out from such
 * records when a path was last walked. Rows are read with a fallback for each column, JSON through
 * required members, so the two JSON functions must keep the same key names or a written record no
 * longer reads back.
 */
#include "OrvaneStorage/Index/ScanRootRecord.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Index/Internal/RowDecoding.hpp"

namespace orvane {

ScanRootRecord ScanRootRecord::fromRow(const Row& row) {
    using namespace RowDecoding;
    ScanRootRecord record;
    record.path = textOr(row["path"], "");
    const auto kindText = row["kind"].textValue();
    record.kind = kindText ? scanKind(*kindText).value_or(ScanKind::custom) : ScanKind::custom;
    record.scannedAt = Date(numberOr(row["scanned"], 0));
    record.duration = numberOr(row["duration"], 0);
    record.items = integerOr(row["items"], 0);
    record.deniedDirectories = integerOr(row["denied"], 0);
    return record;
}

Date lastScanOf(const std::string& path, Date written, const std::vector<ScanRootRecord>& roots) {
    // Starting from the row's own time keeps the result from being earlier than `written`, also
    // when `roots` is empty.
    Date latest = written;
    for (const ScanRootRecord& root : roots) {
        // With `written` at 100 and roots holding the path scanned at 90 and 250, `latest` goes
        // 100, 100, 250; a root elsewhere scanned at 300 is passed over.
        if (root.scannedAt > latest && PathUtil::isSameOrInside(path, root.path)) {
            latest = root.scannedAt;
        }
    }
    return latest;
}

JSONValue toJSON(const ScanRootRecord& record, DateForm dates) {
    return JSONValue::object({
        {"path", JSONValue::from(record.path)},
        {"kind", toJSON(record.kind)},
        {"scannedAt", encodeDate(record.scannedAt, dates)},
        {"duration", JSONValue::from(record.duration)},
        {"items", JSONValue::from(record.items)},
        {"deniedDirectories", JSONValue::from(record.deniedDirectories)},
    });
}

ScanRootRecord fromJSON(const JSONValue& json, std::type_identity<ScanRootRecord>) {
    ScanRootRecord record;
    record.path = json.requiredMember<std::string>("path");
    record.kind = json.requiredMember<ScanKind>("kind");
    record.scannedAt = json.requiredMember<Date>("scannedAt");
    record.duration = json.requiredMember<double>("duration");
    record.items = json.requiredMember<std::int64_t>("items");
    record.deniedDirectories = json.requiredMember<std::int64_t>("deniedDirectories");
    return record;
}

} // namespace orvane

// JSON forms of the storage records: members named after the fields, optional fields left
// out when absent, enumerations by their number or text as each record's readers expect.
#include "OrvaneStorage/Model/IndexedItem.hpp"
#include "OrvaneStorage/Model/RecoveredSpace.hpp"
#include "OrvaneStorage/Model/ScanSummary.hpp"
#include "OrvaneStorage/Model/SizeEstimate.hpp"

#include <string>

namespace orvane {
namespace {

// The test is for presence, not for the value: a private size of 0 is still written, while an
// unreported one leaves no member. Reading can therefore keep the two apart, which
// SizeEstimate::forItem depends on.
void putOptional(JSONValue::Object& object, const char* key, const auto& value) {
    if (value) {
        object.emplace(key, JSONValue::from(*value));
    }
}

} // namespace

// The kind goes out as its number and the flags as their raw integer, the same forms the reader
// below expects. `dates` affects just the two date members.
JSONValue toJSON(const IndexedItem& item, DateForm dates) {
    JSONValue::Object object{
        {"id", JSONValue::from(item.id)},
        {"path", JSONValue::from(item.path)},
        {"name", JSONValue::from(item.name)},
        {"kind", JSONValue::from(toNumber(item.kind))},
        {"logicalSize", JSONValue::from(item.logicalSize)},
        {"allocatedSize", JSONValue::from(item.allocatedSize)},
        {"fileCount", JSONValue::from(item.fileCount)},
        {"dev", JSONValue::from(item.dev)},
        {"inode", JSONValue::from(item.inode)},
        {"linkCount", JSONValue::from(item.linkCount)},
        {"modified", encodeDate(item.modified, dates)},
        {"flags", JSONValue::from(item.flags.rawValue)},
        {"scannedAt", encodeDate(item.scannedAt, dates)},
    };
    // These follow the fixed members because each may be missing: a scan root gets no parentID at
    // all, rather than a 0 that could pass for a row id.
    putOptional(object, "parentID", item.parentID);
    putOptional(object, "privateSize", item.privateSize);
    return object;
}

// Fills a local row member by member; a failure throws before the return, so the caller never
// receives a half-read row.
IndexedItem fromJSON(const JSONValue& json, std::type_identity<IndexedItem>) {
    IndexedItem item;
    item.id = json.requiredMember<std::int64_t>("id");
    item.parentID = json.optionalMember<std::int64_t>("parentID");
    item.path = json.requiredMember<std::string>("path");
    item.name = json.requiredMember<std::string>("name");
    const auto kindNumber = json.requiredMember<std::int64_t>("kind");
    const auto kind = itemKindFromNumber(kindNumber);
    // An unchecked cast would turn a number such as 5 into an ItemKind that matches no enumerator.
    // Refusing it here keeps such a value out of the row and puts the number in the message.
    if (!kind) {
        throw JSONDecodingError("The member \"kind\" holds the unknown item kind " +
                                std::to_string(kindNumber) + ".");
    }
    item.kind = *kind;
    item.logicalSize = json.requiredMember<std::int64_t>("logicalSize");
    item.allocatedSize = json.requiredMember<std::int64_t>("allocatedSize");
    item.privateSize = json.optionalMember<std::int64_t>("privateSize");
    item.fileCount = json.requiredMember<std::int64_t>("fileCount");
    item.dev = json.requiredMember<std::int64_t>("dev");
    // Unsigned like the field, unlike the neighbouring counts: a signed 64-bit type could not hold
    // the upper half of the inode range.
    item.inode = json.requiredMember<std::uint64_t>("inode");
    item.linkCount = json.requiredMember<std::int64_t>("linkCount");
    item.modified = json.requiredMember<Date>("modified");
    // No check is needed, as any integer is a valid set: 129 reads as hardLinked and incomplete (1
    // + 128), and a bit without a name is kept, so writing the row again does not lose it.
    item.flags = ItemFlags(json.requiredMember<std::int64_t>("flags"));
    item.scannedAt = json.requiredMember<Date>("scannedAt");
    return item;
}

// Here the kind is written as text such as "fullHome", unlike an item's numeric kind. No member is
// optional, so even empty lists and a false `cancelled` are written; the reader requires them.
JSONValue toJSON(const ScanSummary& summary, DateForm dates) {
    return JSONValue::Object{
        {"kind", toJSON(summary.kind)},
        {"roots", JSONValue::from(summary.roots)},
        {"itemsScanned", JSONValue::from(summary.itemsScanned)},
        {"rowsIndexed", JSONValue::from(summary.rowsIndexed)},
        {"logicalBytes", JSONValue::from(summary.logicalBytes)},
        {"allocatedBytes", JSONValue::from(summary.allocatedBytes)},
        {"deniedDirectories", JSONValue::from(summary.deniedDirectories)},
        {"deniedPaths", JSONValue::from(summary.deniedPaths)},
        {"skippedMountPoints", JSONValue::from(summary.skippedMountPoints)},
        {"missingRoots", JSONValue::from(summary.missingRoots)},
        {"duration", JSONValue::from(summary.duration)},
        {"cancelled", JSONValue::from(summary.cancelled)},
        {"backend", JSONValue::from(summary.backend)},
        {"hardLinkTableSaturated", JSONValue::from(summary.hardLinkTableSaturated)},
        {"startedAt", encodeDate(summary.startedAt, dates)},
    };
}

// Each member is required, so adding a field to the summary here makes JSON written before the
// change unreadable unless the new member is read as optional.
ScanSummary fromJSON(const JSONValue& json, std::type_identity<ScanSummary>) {
    using Texts = std::vector<std::string>;
    ScanSummary summary;
    summary.kind = json.requiredMember<ScanKind>("kind");
    summary.roots = json.requiredMember<Texts>("roots");
    summary.itemsScanned = json.requiredMember<std::int64_t>("itemsScanned");
    summary.rowsIndexed = json.requiredMember<std::int64_t>("rowsIndexed");
    summary.logicalBytes = json.requiredMember<std::int64_t>("logicalBytes");
    summary.allocatedBytes = json.requiredMember<std::int64_t>("allocatedBytes");
    summary.deniedDirectories = json.requiredMember<std::int64_t>("deniedDirectories");
    // Taken as given, without applying deniedPathsLimit. The list may rightly be shorter than the
    // count above: 60 unreadable directories leave 50 paths, so do not derive one from the other.
    summary.deniedPaths = json.requiredMember<Texts>("deniedPaths");
    summary.skippedMountPoints = json.requiredMember<Texts>("skippedMountPoints");
    summary.missingRoots = json.requiredMember<Texts>("missingRoots");
    summary.duration = json.requiredMember<double>("duration");
    summary.cancelled = json.requiredMember<bool>("cancelled");
    summary.backend = json.requiredMember<std::string>("backend");
    summary.hardLinkTableSaturated = json.requiredMember<bool>("hardLinkTableSaturated");
    summary.startedAt = json.requiredMember<Date>("startedAt");
    return summary;
}

// The caveats are written as finished sentences in their existing order, not as codes, so a reader
// gets the wording that was current when the estimate was made.
JSONValue toJSON(const SizeEstimate& estimate) {
    return JSONValue::Object{
        {"logical", JSONValue::from(estimate.logical)},
        {"allocated", JSONValue::from(estimate.allocated)},
        {"estimatedReclaimable", JSONValue::from(estimate.estimatedReclaimable)},
        {"certainty", toJSON(estimate.certainty)},
        {"caveats", JSONValue::from(estimate.caveats)},
    };
}

SizeEstimate fromJSON(const JSONValue& json, std::type_identity<SizeEstimate>) {
    SizeEstimate estimate;
    estimate.logical = json.requiredMember<std::int64_t>("logical");
    estimate.allocated = json.requiredMember<std::int64_t>("allocated");
    // Restored as stored, not recomputed or clamped: the lower bound of 0 comes from forItem and
    // is not enforced for an estimate read from JSON.
    estimate.estimatedReclaimable = json.requiredMember<std::int64_t>("estimatedReclaimable");
    estimate.certainty = json.requiredMember<ReclaimCertainty>("certainty");
    estimate.caveats = json.requiredMember<std::vector<std::string>>("caveats");
    return estimate;
}

JSONValue toJSON(const RecoveredSpace& space) {
    JSONValue::Object object{
        {"freeBefore", JSONValue::from(space.freeBefore)},
        {"freeAfter", JSONValue::from(space.freeAfter)},
        {"measuredGain", JSONValue::from(space.measuredGain)},
        {"expected", JSONValue::from(space.expected)},
    };
    // A missing caveat means that measure found nothing to explain, which differs from an empty
    // sentence.
    putOptional(object, "caveat", space.caveat);
    return object;
}

// Does not go through measure, so the stored gain and caveat are kept even where the present
// thresholds would choose another sentence.
RecoveredSpace fromJSON(const JSONValue& json, std::type_identity<RecoveredSpace>) {
    RecoveredSpace space;
    space.freeBefore = json.requiredMember<std::int64_t>("freeBefore");
    space.freeAfter = json.requiredMember<std::int64_t>("freeAfter");
    // May be negative, when free space shrank: 500 before and 400 after gives -100.
    space.measuredGain = json.requiredMember<std::int64_t>("measuredGain");
    space.expected = json.requiredMember<std::int64_t>("expected");
    space.caveat = json.optionalMember<std::string>("caveat");
    return space;
}

} // namespace orvane

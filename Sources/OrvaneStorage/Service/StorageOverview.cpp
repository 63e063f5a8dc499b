/*
 * Converts the whole-disk answer to JSON and back. Writing starts with the members that always
 * exist and then adds the three that may be absent; the date form is passed to the scanned roots,
 * the top-level items and the two scan dates, so one document uses one form. Reading requires
 * nearly every key, and the order of its statements does not matter, because members are looked up
 * by name.
 */
#include "OrvaneStorage/Service/StorageOverview.hpp"

#include "OrvaneStorage/Service/Internal/ResultJSON.hpp"

namespace orvane {

JSONValue toJSON(const StorageOverview& overview, DateForm dates) {
    JSONValue::Object object{
        {"hasScanData", JSONValue::from(overview.hasScanData)},
        {"scannedRoots", ResultJSON::arrayOf(overview.scannedRoots, dates)},
        {"indexedItems", JSONValue::from(overview.indexedItems)},
        {"topLevel", ResultJSON::arrayOf(overview.topLevel, dates)},
        {"categories", JSONValue::from(overview.categories)},
        {"estimatedReclaimableBytes", JSONValue::from(overview.estimatedReclaimableBytes)},
        {"reclaimCertainty", toJSON(overview.reclaimCertainty)},
        {"unreadableDirectories", JSONValue::from(overview.unreadableDirectories)},
        {"snapshots", toJSON(overview.snapshots)},
        {"pendingChanges", JSONValue::from(overview.pendingChanges)},
        {"fullScanUnfinished", JSONValue::from(overview.fullScanUnfinished)},
        {"notes", JSONValue::from(overview.notes)},
    };
    // The volume goes through the plain helper and takes no date form, unlike the two dates below,
    // which need it to be encoded like the rest of the document.
    ResultJSON::putOptional(object, "volume", overview.volume);
    ResultJSON::putOptionalDate(object, "lastScan", overview.lastScan, dates);
    ResultJSON::putOptionalDate(object, "lastFullScan", overview.lastFullScan, dates);
    return object;
}

StorageOverview fromJSON(const JSONValue& json, std::type_identity<StorageOverview>) {
    StorageOverview overview;
    overview.volume = json.optionalMember<storage::VolumeInfo>("volume");
    overview.hasScanData = json.requiredMember<bool>("hasScanData");
    // Each date is optional by itself: a document may hold a last scan without a last full scan,
    // and the missing one stays empty.
    overview.lastScan = json.optionalMember<Date>("lastScan");
    overview.lastFullScan = json.optionalMember<Date>("lastFullScan");
    // Although toJSON always writes this key, reading tolerates its absence: missing gives false,
    // and a stored true stays true. Making it required would reject documents that lack it.
    overview.fullScanUnfinished = json.optionalMember<bool>("fullScanUnfinished").value_or(false);
    overview.scannedRoots = json.requiredMember<std::vector<ScanRootRecord>>("scannedRoots");
    overview.indexedItems = json.requiredMember<std::int64_t>("indexedItems");
    overview.topLevel = json.requiredMember<std::vector<ItemSummary>>("topLevel");
    overview.categories = json.requiredMember<std::vector<CategoryTotal>>("categories");
    overview.estimatedReclaimableBytes =
        json.requiredMember<std::int64_t>("estimatedReclaimableBytes");
    overview.reclaimCertainty = json.requiredMember<ReclaimCertainty>("reclaimCertainty");
    overview.unreadableDirectories = json.requiredMember<std::int64_t>("unreadableDirectories");
    overview.snapshots = json.requiredMember<SnapshotReport>("snapshots");
    overview.pendingChanges = json.requiredMember<std::int64_t>("pendingChanges");
    overview.notes = json.requiredMember<std::vector<std::string>>("notes");
    return overview;
}

} // namespace orvane

/*
 * Checks the JSON form of the item, scan and space records by encoding each, decoding it and
 * comparing it with the original, and by decoding documents with one member altered. Absent
 * optionals are left out when written and a null parent is accepted when read, while a missing
 * required member or an unknown kind throws.
 */
#include "OrvaneStorage/Model/IndexedItem.hpp"
#include "OrvaneStorage/Model/RecoveredSpace.hpp"
#include "OrvaneStorage/Model/ScanSummary.hpp"
#include "OrvaneStorage/Model/SizeEstimate.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// parentID and privateSize stay unset, so that the tests can see how absent optionals are written.
IndexedItem sampleItem() {
    IndexedItem item;
    item.id = 42;
    item.path = "/home/alice/Videos/film.mkv";
    item.name = "film.mkv";
    item.kind = ItemKind::file;
    item.logicalSize = 3'000'000;
    item.allocatedSize = 3'002'368;
    item.fileCount = 1;
    item.dev = 2049;
    item.inode = 0xFFFF'FFFF'FFFF; // large, still exact as a double
    item.linkCount = 2;
    item.modified = Date(1'700'000'000);
    item.flags = ItemFlags(1024 | 1); // an unnamed bit survives
    item.scannedAt = Date(1'700'000'100);
    return item;
}

// Gives the record's members as an editable object, so that a test can spoil one and leave the
// rest valid. The template keyword is needed because the type of the record is a parameter.
JSONValue::Object membersOf(const auto& record) {
    return JSONValue::from(record).template decode<JSONValue::Object>();
}

TEST(StorageJSON, IndexedItemRoundTripLeavesAbsentOptionalsOut) {
    const IndexedItem item = sampleItem();
    const JSONValue json = JSONValue::from(item);
    // A lookup gives a null pointer for a missing member, so this shows that nothing was written,
    // not even a JSON null.
    EXPECT_EQ(json["parentID"], nullptr);
    EXPECT_EQ(json["privateSize"], nullptr);
    EXPECT_EQ(json["kind"]->numberValue(), 0);
    EXPECT_EQ(json["flags"]->numberValue(), 1025);
    // Goes through text, so that a loss in writing or parsing a number such as the inode would
    // show.
    EXPECT_EQ(JSONValue::parse(json.serialized()).decode<IndexedItem>(), item);

    IndexedItem withParent = item;
    withParent.parentID = 7;
    withParent.privateSize = 4096;
    EXPECT_EQ(JSONValue::from(withParent).decode<IndexedItem>(), withParent);
}

TEST(StorageJSON, UnreadableDocumentsAreRefused) {
    JSONValue::Object badKind = membersOf(sampleItem());
    badKind["kind"] = 7;
    EXPECT_THROW(JSONValue(badKind).decode<IndexedItem>(), JSONDecodingError);

    JSONValue::Object missingSize = membersOf(sampleItem());
    missingSize.erase("allocatedSize");
    EXPECT_THROW(JSONValue(missingSize).decode<IndexedItem>(), JSONDecodingError);

    JSONValue::Object nullParent = membersOf(sampleItem());
    nullParent["parentID"] = nullptr;
    EXPECT_FALSE(JSONValue(nullParent).decode<IndexedItem>().parentID.has_value());

    ScanSummary summary;
    JSONValue::Object noSaturation = membersOf(summary);
    noSaturation.erase("hardLinkTableSaturated");
    EXPECT_THROW(JSONValue(noSaturation).decode<ScanSummary>(), JSONDecodingError);

    // Differs from the written form fullHome only in its first letter, so this shows that names
    // are matched by case.
    JSONValue::Object unknownKind = membersOf(summary);
    unknownKind["kind"] = "FullHome";
    EXPECT_THROW(JSONValue(unknownKind).decode<ScanSummary>(), JSONDecodingError);
}

TEST(StorageJSON, SummaryEstimateAndRecoveredSpaceRoundTrip) {
    ScanSummary summary;
    summary.kind = ScanKind::fullHome;
    summary.roots = {"/home/alice"};
    summary.itemsScanned = 10;
    summary.deniedDirectories = 1;
    summary.deniedPaths = {"/home/alice/private"};
    summary.missingRoots = {"~/gone"};
    summary.duration = 1.25;
    summary.backend = "getattrlistbulk";
    summary.startedAt = Date(1'700'000'000);
    const JSONValue summaryJSON = JSONValue::from(summary);
    EXPECT_EQ(summaryJSON.decode<ScanSummary>(), summary);
    EXPECT_EQ(summaryJSON["kind"]->serialized(), "\"fullHome\"");

    SizeEstimate estimate{100, 4096, 4096, ReclaimCertainty::likelyLower, {"A caveat."}};
    const JSONValue estimateJSON = JSONValue::from(estimate);
    EXPECT_EQ(estimateJSON["certainty"]->serialized(), "\"likelyLower\"");
    EXPECT_EQ(JSONValue::from(estimate).decode<SizeEstimate>(), estimate);

    const RecoveredSpace space = RecoveredSpace::measure(1000, 500, 600);
    EXPECT_EQ(JSONValue::from(space).decode<RecoveredSpace>(), space);
    // Compared as text, which fixes the order of the members by name, whole numbers without a
    // decimal point, and no member at all for the empty caveat.
    RecoveredSpace noCaveat{1, 2, 1, 1, std::nullopt};
    EXPECT_EQ(JSONValue::from(noCaveat).serialized(),
              R"({"expected":1,"freeAfter":2,"freeBefore":1,"measuredGain":1})");
}

} // namespace
} // namespace orvane

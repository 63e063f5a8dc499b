/*
 * Pins down the records that carry storage results to a reader: how an index row and a
 * classification become a summary, and how the records are written to JSON and read back. Rows are
 * built by hand with fixed figures, so no disk or database takes part. The JSON tests write a
 * record, alter single keys and read it again, which separates keys that may be absent from those
 * that must be present.
 */
#include "OrvaneStorage/Service/AppDependencies.hpp"
#include "OrvaneStorage/Service/StorageOverview.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// The logical size of 700 differs from the allocated and private 800, so a summary that mixes up
// the first with the others fails.
IndexedItem rowAt(std::string path, ItemFlags flags = {}) {
    IndexedItem item;
    item.path = std::move(path);
    item.name = "x";
    item.kind = ItemKind::directory;
    item.logicalSize = 700;
    item.allocatedSize = 800;
    item.privateSize = 800;
    item.fileCount = 3;
    item.modified = Date(12);
    item.flags = flags;
    return item;
}

Classification cacheVerdict() {
    Classification classification;
    classification.category = DataCategory::cache;
    classification.risk = RiskLevel::low;
    classification.title = "Caches";
    return classification;
}

TEST(ItemSummaryRecord, ShortensOnlyTheHomeFolderAndWhatLiesBelowIt) {
    // "/home/annabel" begins with the same characters as the home folder but is not below it, so
    // the match must end at a slash or at the end of the path. Letter case counts too, as "/Home"
    // shows.
    const std::pair<std::string, std::string> cases[] = {
        {"/home/anna", "~"},
        {"/home/anna/Documents", "~/Documents"},
        {"/home/annabel/x", "/home/annabel/x"},
        {"/srv/data", "/srv/data"},
        {"/Home/anna/x", "/Home/anna/x"},
    };
    for (const auto& [path, shown] : cases) {
        EXPECT_EQ(ItemSummary::of(rowAt(path), cacheVerdict(), false, "/home/anna").path, shown);
    }
}

TEST(ItemSummaryRecord, FlagWordsInTheirOwnOrder) {
    // The flags of the second case are given with hardLinked first, yet "unreadable" leads the
    // result: the order of the words is fixed and does not follow the input. 1023 sets the ten
    // lowest bits, which give ten words; the next two bits, 1024 and 2048, have no word and are
    // passed over.
    const std::pair<ItemFlags, std::vector<std::string>> cases[] = {
        {{}, {}},
        {{ItemFlags::hardLinked, ItemFlags::denied, ItemFlags::dataless},
         {"unreadable", "hard-linked", "cloud-placeholder"}},
        {ItemFlags(1023),
         {"unreadable", "partly-unreadable", "hard-linked", "sparse", "may-share-blocks",
          "cloud-placeholder", "mount-point", "compressed", "purgeable", "not-scanned"}},
        {ItemFlags(1024 | 2048), {}},
    };
    for (const auto& [flags, words] : cases) {
        EXPECT_EQ(ItemSummary::flagWords(flags), words) << flags.rawValue;
    }
}

TEST(ItemSummaryRecord, FiguresFromTheRowEstimateAndRules) {
    const ItemSummary placeholder = ItemSummary::of(
        rowAt("/d", {ItemFlags::hardLinked, ItemFlags::denied, ItemFlags::dataless}),
        cacheVerdict(), false, "/home/anna");
    // The row claims 800 private bytes, but with these flags none of them may be promised as
    // reclaimable.
    EXPECT_EQ(placeholder.estimatedReclaimableBytes, 0);
    EXPECT_EQ(placeholder.reclaimCertainty, ReclaimCertainty::unknown);

    const ItemSummary plain = ItemSummary::of(rowAt("/d"), cacheVerdict(), false, "/home/anna");
    EXPECT_EQ(plain, (ItemSummary{"/d",
                                  "x",
                                  ItemKind::directory,
                                  700,
                                  800,
                                  800,
                                  ReclaimCertainty::exact,
                                  3,
                                  Date(12),
                                  {},
                                  DataCategory::cache,
                                  RiskLevel::low,
                                  "Caches"}));
    // The same row with the third argument true drops from exact to likelyLower.
    EXPECT_EQ(ItemSummary::of(rowAt("/d"), cacheVerdict(), true, "/").reclaimCertainty,
              ReclaimCertainty::likelyLower);

    const JSONValue json = toJSON(plain);
    // An empty flag list is still written, as an empty array. Kind and risk go out as numbers and
    // the certainty as a word.
    EXPECT_EQ(json["flags"]->serialized(), "[]");
    EXPECT_EQ(json["kind"]->serialized(), "1");
    EXPECT_EQ(json["risk"]->serialized(), "1");
    EXPECT_EQ(json["reclaimCertainty"]->serialized(), "\"exact\"");
    EXPECT_EQ(json.decode<ItemSummary>(), plain);
}

TEST(StorageResultRecords, OptionalKeysAndStrictReading) {
    StorageOverview overview;
    overview.notes = {"No scan has been run yet."};
    overview.categories = {CategoryTotal{DataCategory::log, 10, 8, 1, 0}};
    const JSONValue written = toJSON(overview);
    JSONValue::Object object = *written.objectValue();
    EXPECT_EQ(object.count("lastScan"), 0U);
    EXPECT_EQ(object.count("volume"), 0U);
    // A null is read like a missing key, so the result equals the overview that never had a
    // volume. A missing "notes" is refused instead of becoming an empty list.
    object["volume"] = nullptr;
    EXPECT_EQ(JSONValue(object).decode<StorageOverview>(), overview);
    object.erase("notes");
    EXPECT_THROW(JSONValue(object).decode<StorageOverview>(), JSONDecodingError);

    const JSONValue writtenTotal = toJSON(overview.categories.front());
    JSONValue::Object total = *writtenTotal.objectValue();
    // A category word that is not known fails the reading; it is not mapped to some default.
    total["category"] = "sideways";
    EXPECT_THROW(JSONValue(total).decode<CategoryTotal>(), JSONDecodingError);

    AppDependencyItem item;
    item.path = "~/x";
    item.sharedWith = {"org.b"};
    item.shared = true;
    const JSONValue unsized = toJSON(item);
    EXPECT_EQ(unsized["allocatedBytes"], nullptr);
    item.allocatedBytes = 5;
    EXPECT_EQ(toJSON(item).decode<AppDependencyItem>(), item);
}

} // namespace
} // namespace orvane

#include "OrvaneStorage/Model/IndexedItem.hpp"
#include "OrvaneStorage/Model/ItemFlags.hpp"
#include "OrvaneStorage/Model/ItemKind.hpp"

#include <gtest/gtest.h>
#include <unordered_set>

namespace orvane {
namespace {

TEST(ItemKind, NumbersOutsideTheCasesGiveNoKind) {
    EXPECT_EQ(itemKindFromNumber(0), ItemKind::file);
    EXPECT_EQ(itemKindFromNumber(4), ItemKind::other);
    EXPECT_EQ(itemKindFromNumber(5), std::nullopt);
    EXPECT_EQ(itemKindFromNumber(-1), std::nullopt);
    EXPECT_EQ(itemKindFromNumber(7), std::nullopt);
    EXPECT_EQ(toNumber(ItemKind::package), 3);
}

TEST(ItemKind, OnlyDirectoriesAndPackagesAreContainers) {
    EXPECT_TRUE(isContainer(ItemKind::directory));
    EXPECT_TRUE(isContainer(ItemKind::package));
    EXPECT_FALSE(isContainer(ItemKind::file));
    EXPECT_FALSE(isContainer(ItemKind::symlink));
    EXPECT_FALSE(isContainer(ItemKind::other));
}

TEST(ItemFlags, UnlistedBitsPassThroughAndMembersCombine) {
    const ItemFlags unlisted(1024);
    EXPECT_EQ(unlisted.rawValue, 1024);
    EXPECT_EQ(ItemFlags(unlisted.rawValue), unlisted);
    EXPECT_EQ((ItemFlags{ItemFlags::denied, ItemFlags::incomplete}).rawValue, 144);
    EXPECT_EQ(ItemFlags::denied.unionWith(ItemFlags::incomplete).rawValue, 144);
    EXPECT_EQ(ItemFlags(0b0110).intersection(ItemFlags(0b0011)).rawValue, 0b0010);
    EXPECT_EQ(ItemFlags(0b0110).symmetricDifference(ItemFlags(0b0011)).rawValue, 0b0101);
    EXPECT_EQ(ItemFlags(0b0110).subtracting(ItemFlags(0b0011)).rawValue, 0b0100);
    EXPECT_EQ(ItemFlags::skipped.rawValue, 512);
}

TEST(ItemFlags, InsertRemoveAndUpdateReportWhatWasThere) {
    ItemFlags flags{ItemFlags::sparse};
    EXPECT_TRUE(flags.insert(ItemFlags::hardLinked));
    EXPECT_FALSE(flags.insert(ItemFlags::hardLinked));
    EXPECT_EQ(flags, (ItemFlags{ItemFlags::sparse, ItemFlags::hardLinked}));

    EXPECT_EQ(flags.remove(ItemFlags::denied), std::nullopt);
    EXPECT_EQ(flags.remove(ItemFlags::sparse), ItemFlags::sparse);
    EXPECT_EQ(flags, ItemFlags::hardLinked);

    EXPECT_EQ(flags.update(ItemFlags::purgeable), std::nullopt);
    EXPECT_EQ(flags.update(ItemFlags::purgeable), ItemFlags::purgeable);
    EXPECT_EQ(flags, (ItemFlags{ItemFlags::hardLinked, ItemFlags::purgeable}));
}

TEST(ItemFlags, SetRelations) {
    const ItemFlags both{ItemFlags::denied, ItemFlags::incomplete};
    EXPECT_TRUE(both.contains(ItemFlags::denied));
    EXPECT_TRUE(ItemFlags::denied.isSubset(both));
    EXPECT_TRUE(both.isSuperset(ItemFlags::incomplete));
    EXPECT_TRUE(both.isDisjoint(ItemFlags::sparse));
    EXPECT_FALSE(both.isDisjoint(ItemFlags::denied));
    EXPECT_TRUE(ItemFlags().isEmpty());
    const std::unordered_set<ItemFlags> set = {both, ItemFlags(144)};
    EXPECT_EQ(set.size(), 1U);
}

IndexedItem sampleItem() {
    IndexedItem item;
    item.id = 42;
    item.path = "/home/user/file";
    item.name = "file";
    item.kind = ItemKind::file;
    item.logicalSize = 100;
    item.allocatedSize = 4096;
    item.dev = 2049;
    item.inode = 77;
    item.modified = Date(1'700'000'000);
    item.scannedAt = Date(1'700'000'100);
    return item;
}

TEST(IndexedItem, EqualityCoversEveryField) {
    const IndexedItem item = sampleItem();
    EXPECT_FALSE(item.parentID.has_value());
    EXPECT_FALSE(item.privateSize.has_value());
    EXPECT_EQ(item, sampleItem());

    IndexedItem later = item;
    later.scannedAt = Date(1'700'000'101);
    EXPECT_NE(item, later);

    IndexedItem withParent = item;
    withParent.parentID = 1;
    EXPECT_NE(item, withParent);
}

} // namespace
} // namespace orvane

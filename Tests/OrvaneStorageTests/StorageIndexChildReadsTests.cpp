// The reads of a walk that compares folder after folder with the rows it had: through a
// connection of their own, a few hundred folders to a read transaction.

#include "IndexTestSupport.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace orvane {
namespace {

using testing::IndexFixture;
using testing::makeFile;
using testing::makeItem;

std::set<std::string> namesBelow(StorageIndex::ChildReads& reads, std::int64_t folder) {
    std::set<std::string> names;
    reads.forEachChild(folder, -1, [&](const IndexedItem& row) { names.insert(row.name); });
    return names;
}

// The log's frames and those copied back into the file by a checkpoint that waits for no one.
std::pair<std::int64_t, std::int64_t> passiveCheckpoint(Database& db) {
    const std::vector<Row> rows = db.query("PRAGMA wal_checkpoint(PASSIVE)");
    return {rows.at(0).values().at(1).intValue().value_or(-1),
            rows.at(0).values().at(2).intValue().value_or(-1)};
}

struct ChildReadsTest : ::testing::Test, IndexFixture {
    void SetUp() override {
        index->upsert(makeItem(1, std::nullopt, "/r"));
        index->upsert(makeFile(2, 1, "/r/a", 10));
        index->upsert(makeFile(3, 1, "/r/b", 20));
    }
};

TEST_F(ChildReadsTest, ReadWhatTheIndexHoldsInAFileAndInMemory) {
    StorageIndex inMemory(Database::inMemory());
    inMemory.upsert(makeItem(1, std::nullopt, "/r"));
    inMemory.upsert(makeFile(2, 1, "/r/a", 10));
    inMemory.upsert(makeFile(3, 1, "/r/b", 20));
    for (StorageIndex* read : {index.get(), &inMemory}) {
        StorageIndex::ChildReads reads(*read);
        std::vector<IndexedItem> rows;
        reads.forEachChild(1, -1, [&](IndexedItem row) { rows.push_back(std::move(row)); });
        std::sort(rows.begin(), rows.end(),
                  [](const IndexedItem& a, const IndexedItem& b) { return a.id < b.id; });
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].name, "a");
        EXPECT_EQ(rows[0].allocatedSize, 10);
        EXPECT_EQ(rows[1].name, "b");
        EXPECT_EQ(rows[1].parentID, 1);
        EXPECT_TRUE(rows[1].path.empty()); // as forEachChild hands them
        EXPECT_EQ(namesBelow(reads, 2), std::set<std::string>{});
    }
}

// What it reads is at most a transaction's folders old, and once renewed, by itself or by the
// walk between roots, it reads what the index committed meanwhile; the log is then copied
// back whole again.
TEST_F(ChildReadsTest, ReadWhatWasCommittedOnceTheirTransactionIsRenewed) {
    StorageIndex::ChildReads reads(*index);
    ASSERT_EQ(namesBelow(reads, 1), (std::set<std::string>{"a", "b"}));

    index->upsert(makeFile(4, 1, "/r/c", 30));
    EXPECT_EQ(namesBelow(reads, 1), (std::set<std::string>{"a", "b"}));
    const auto [heldLog, heldCopied] = passiveCheckpoint(db());
    EXPECT_LT(heldCopied, heldLog);

    reads.renew();
    const auto [log, copied] = passiveCheckpoint(db());
    EXPECT_EQ(copied, log);
    EXPECT_EQ(namesBelow(reads, 1), (std::set<std::string>{"a", "b", "c"}));

    index->upsert(makeFile(5, 1, "/r/d", 40));
    for (int k = 1; k < StorageIndex::ChildReads::foldersPerTransaction; ++k) {
        EXPECT_EQ(namesBelow(reads, 1).count("d"), 0u);
    }
    EXPECT_EQ(namesBelow(reads, 1).count("d"), 1u);
}

} // namespace
} // namespace orvane

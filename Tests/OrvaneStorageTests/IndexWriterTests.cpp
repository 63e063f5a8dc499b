#include "IndexTestSupport.hpp"
#include "OrvaneStorage/Index/IDReservationError.hpp"
#include "OrvaneStorage/Scanner/Internal/IndexWriter.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace orvane {
namespace {

using testing::IndexFixture;
using testing::makeFile;
using testing::makeItem;

class IndexWriterTest : public ::testing::Test, protected IndexFixture {};

// A block reserved ahead is the block a reservation at that moment would give, and the
// next reservation, ahead or not, follows it.
TEST_F(IndexWriterTest, ReservesBlocksAheadInTheIndexsOwnOrder) {
    index->setMeta("next_id", "500");
    IndexWriter writer(*index);
    EXPECT_EQ(writer.takeReserved(), std::nullopt); // none asked for

    writer.reserveAhead(100);
    writer.reserveAhead(100); // the first is still to be taken: no second block
    EXPECT_EQ(writer.takeReserved(), 500);
    EXPECT_EQ(writer.takeReserved(), std::nullopt);
    EXPECT_EQ(index->meta("next_id"), "600");

    writer.reserveAhead(100);
    EXPECT_EQ(writer.takeReserved(), 600);
    EXPECT_EQ(index->reserveIDs(10), 700);
}

// A refused reservation reaches the walk when it takes the block, and the writer still
// stages and commits what it is given afterwards.
TEST_F(IndexWriterTest, ARefusedReservationLeavesTheWriterWorking) {
    index->setMeta("next_id", "9223372036854775000");
    IndexWriter writer(*index);
    writer.reserveAhead(20000);
    EXPECT_THROW(writer.takeReserved(), IDReservationError);
    EXPECT_EQ(writer.takeReserved(), std::nullopt);
    EXPECT_EQ(index->meta("next_id"), "9223372036854775000");

    std::vector<IndexedItem> rows{makeFile(2, 1, "/r/f", 4096)};
    writer.stage(rows);
    writer.commit(makeItem(1, std::nullopt, "/r", ItemKind::directory, 4096, 4096, 4096, 1),
                  std::nullopt, {});
    writer.finish();
    EXPECT_EQ(rowsIn("items"), 2);
    EXPECT_EQ(rowsIn("staging"), 0);
}

// After a failed job the writer reserves nothing more: taking gives nothing instead of
// waiting for ever, and finishing reports the failure.
TEST_F(IndexWriterTest, AFailedJobEndsReservationsAhead) {
    db().execute("CREATE TRIGGER refuse BEFORE INSERT ON staging BEGIN SELECT RAISE(ABORT, "
                 "'refused'); END");
    IndexWriter writer(*index);
    std::vector<IndexedItem> rows{makeFile(2, 1, "/r/f", 4096)};
    writer.stage(rows);
    writer.drain();
    writer.reserveAhead(100);
    EXPECT_EQ(writer.takeReserved(), std::nullopt);
    EXPECT_THROW(writer.finish(), std::exception);
}

} // namespace
} // namespace orvane

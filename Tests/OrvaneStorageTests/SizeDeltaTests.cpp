/*
 * Checks how SizeDelta subtracts an old row's totals from a new row's, with a missing old row
 * counting as zeros and results held within the 64-bit range.
 */
#include "OrvaneStorage/Index/SizeDelta.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace orvane {
namespace {

IndexedItem totals(std::int64_t logical, std::int64_t allocated,
                   std::optional<std::int64_t> privateBytes, std::int64_t files) {
    IndexedItem item;
    item.logicalSize = logical;
    item.allocatedSize = allocated;
    item.privateSize = privateBytes;
    item.fileCount = files;
    return item;
}

TEST(SizeDelta, DifferencesOfReplacedAndRemovedRows) {
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    constexpr auto least = std::numeric_limits<std::int64_t>::min();
    const IndexedItem before = totals(100, 80, 60, 4);
    const struct {
        // Null stands for a row that was not there before.
        const IndexedItem* before;
        IndexedItem after;
        SizeDelta expected;
    } cases[] = {
        {nullptr, totals(10, 8, 6, 1), {10, 8, 6, 1}},
        {&before, totals(10, 8, 6, 1), {-90, -72, -54, -3}},
        {&before, totals(100, 80, std::nullopt, 4), {0, 0, std::nullopt, 0}},
        {nullptr, totals(most, least, most, 0), {most, least, most, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SizeDelta::replacing(c.before, c.after), c.expected);
    }
    const IndexedItem unmeasured = totals(5, 5, std::nullopt, 1);
    // An old private size that was never measured counts as 0, so the change is 7 - 0 = 7; a new
    // one that is missing leaves the change unknown, as in the third case above.
    EXPECT_EQ(SizeDelta::replacing(&unmeasured, totals(7, 7, 7, 1)), (SizeDelta{2, 2, 7, 0}));

    // Saturates instead of overflowing.
    const IndexedItem huge = totals(least, most, least, least);
    EXPECT_EQ(SizeDelta::replacing(&huge, totals(1, -2, 1, 1)),
              (SizeDelta{most, least, most, most}));
    // Only the negated minimum saturates: 0 - most is -most, which still fits and is one above the
    // minimum.
    EXPECT_EQ(SizeDelta::removing(huge), (SizeDelta{most, -most, most, most}));
    EXPECT_EQ(SizeDelta::removing(unmeasured), (SizeDelta{-5, -5, 0, -1}));
}

} // namespace
} // namespace orvane

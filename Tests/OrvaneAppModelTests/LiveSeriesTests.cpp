/*
 * Checks that a bounded series drops its oldest values first once it is full, and that a capacity
 * of 0 keeps nothing.
 */
#include "OrvaneApp/Model/Live/LiveSeries.hpp"

#include <gtest/gtest.h>
#include <numeric>

namespace orvane {
namespace {

// The series is a copy, so the caller's stays as it was; both ends of the range are appended.
std::vector<double> appended(LiveSeries series, int from, int to) {
    for (int value = from; value <= to; ++value) {
        series.append(value);
    }
    return series.values();
}

TEST(LiveSeries, KeepsTheNewestValuesUpToItsCapacity) {
    std::vector<double> oneTo120(120);
    std::iota(oneTo120.begin(), oneTo120.end(), 1);
    EXPECT_EQ(appended(LiveSeries(), 1, 120), oneTo120) << "nothing dropped at the capacity";

    std::vector<double> twoTo121(120);
    std::iota(twoTo121.begin(), twoTo121.end(), 2);
    EXPECT_EQ(appended(LiveSeries(), 1, 121), twoTo121) << "the oldest goes first";

    EXPECT_EQ(appended(LiveSeries(3), 1, 10), (std::vector<double>{8, 9, 10}));
    EXPECT_TRUE(appended(LiveSeries(0), 1, 2).empty());
}

} // namespace
} // namespace orvane

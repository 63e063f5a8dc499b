#include "OrvaneCore/Text/Format.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace orvane {
namespace {

struct BytesCase {
    double count;
    const char* text;
};

TEST(Format, BytesUsesDecimalUnitsAndPrecisionOfTheExactValue) {
    const BytesCase cases[] = {
        {999, "999 B"},       {999.9, "999 B"},       {1000, "1.00 KB"},
        {9'999, "10.00 KB"},  {1'500'000, "1.50 MB"}, {12'345'678'901, "12.3 GB"},
        {999'999, "1000 KB"}, {2.5e15, "2500 TB"},    {-5.7, "-5 B"},
        {0, "0 B"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Format::bytes(c.count), c.text) << c.count;
    }
}

TEST(Format, BytesOfIntegerCounts) {
    EXPECT_EQ(Format::bytes(std::int64_t{-5}), "0 B");
    EXPECT_EQ(Format::bytes(-5), "0 B");
    EXPECT_EQ(Format::bytes(std::uint64_t{1'500'000}), "1.50 MB");
    EXPECT_EQ(Format::bytes(std::numeric_limits<std::uint64_t>::max()), "18446744 TB");
}

TEST(Format, RateAndPercent) {
    EXPECT_EQ(Format::rate(2048), "2.05 KB/s");
    EXPECT_EQ(Format::percent(42.4, 0), "42%");
    EXPECT_EQ(Format::percent(7.46, 1), "7.5%");
}

TEST(Format, Durations) {
    const std::pair<double, const char*> cases[] = {
        {59.9, "59s"},       {60, "1m 0s"},     {3'599, "59m 59s"}, {3'600, "1h 0m"},
        {86'399, "23h 59m"}, {90'061, "1d 1h"}, {-5, "-5s"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(Format::duration(seconds), text) << seconds;
    }
}

// Singular for exactly one only.
TEST(Format, CountsTakeTheSingularForOneOnly) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 items"}, {1, "1 item"}, {2, "2 items"}, {11, "11 items"}};
    for (const auto& [count, text] : cases) {
        EXPECT_EQ(Format::counted(count, "item", "items"), text) << count;
    }
}

TEST(Format, ValuesOutsideTheIntegerRangeStillGiveText) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Format::bytes(nan), "0 B");
    EXPECT_EQ(Format::bytes(-inf), "0 B");
    EXPECT_EQ(Format::duration(nan), "0s");
    EXPECT_EQ(Format::duration(-1e300), "-9223372036854775808s");
    EXPECT_FALSE(Format::duration(inf).empty());
    EXPECT_EQ(Format::bytes(-1e300), "-9223372036854775808 B");
}

} // namespace
} // namespace orvane

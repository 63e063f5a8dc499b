/*
 * Pins the rounding of the charge limit and the text form of a ChargeConfig. What fileContents
 * writes, parse must read back equal, while parse also has to cope with text written by hand,
 * dropping lines it cannot use instead of failing.
 */
#include "OrvaneCharge/ChargeConfig.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(ChargeConfig, SanitizeKeepsOnlyMultiplesOfFiveFromFiftyToNinetyFive) {
    // Values below 50 or from 100 up become 0, no limit, and are not moved to the nearest bound;
    // those between are rounded down, as 54 to 50, 83 to 80 and 99 to 95.
    const std::pair<std::int64_t, std::int64_t> cases[] = {{49, 0},  {50, 50}, {54, 50}, {99, 95},
                                                           {100, 0}, {-5, 0},  {0, 0},   {83, 80}};
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(ChargeConfig::sanitize(input), expected) << input;
    }
}

TEST(ChargeConfig, FileContentsAreTheExactLines) {
    EXPECT_EQ(ChargeConfig(83, true, std::nullopt).fileContents(), "limit=80\ndischarge=1\n");
    // Fields set directly bypass the constructor, so writing itself has to round 97 down to 95 and
    // cut the fraction of the date.
    ChargeConfig raw;
    raw.limit = 97;
    raw.travelUntil = Date(1700000000.9);
    EXPECT_EQ(raw.fileContents(), "limit=95\ndischarge=0\ntravel_until=1700000000\n");
}

struct ParseCase {
    const char* text;
    ChargeConfig expected;
};

TEST(ChargeConfig, ParseSkipsUnusableLinesAndKeepsTheLastOfAKey) {
    const ChargeConfig none;
    const ChargeConfig eighty(80, false, std::nullopt);
    // Blanks and tabs are allowed around a value but not before the equals sign, and a carriage
    // return spoils its line. A later line wins even when it cancels: travel_until=-3 wipes out
    // the 500 before it.
    const ParseCase cases[] = {
        {"limit=85\ndischarge=1\ntravel_until=0\n", ChargeConfig(85, true, std::nullopt)},
        {"limit =80\n", none},
        {"limit= 80 \n", eighty},
        {"limit=\t80\t\n", eighty},
        {"limit=80 # comment\n", none},
        {"limit=eighty\n", none},
        {"limit=\n", none},
        {"=80\n", none},
        {"limit==80\n", none},
        {"#limit=80\n", none},
        {"limit=+80\n", eighty},
        {"limit=-80\n", none},
        {"limit=100\n", none},
        {"limit=80\ndischarge=2\n", eighty},
        {"travel_until=500\ntravel_until=-3\n", none},
        {"travel_until=500\n", ChargeConfig(0, false, Date(500))},
        {"limit=60\nlimit=80\n", eighty},
        {"", none},
        {"limit=80\r\ndischarge=1\r\n", none},
        {"limit=99999999999999999999\n", none},
        {"Limit=80\n", none},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(ChargeConfig::parse(testCase.text), testCase.expected) << testCase.text;
    }
}

TEST(ChargeConfig, WrittenTextReadsBackEqual) {
    // The dates are whole seconds, because a fraction would be cut on writing and not read back
    // equal.
    const ChargeConfig configs[] = {ChargeConfig(80, true, std::nullopt),
                                    ChargeConfig(0, false, Date(1)),
                                    ChargeConfig(95, false, Date(1765000000))};
    for (const auto& config : configs) {
        EXPECT_EQ(ChargeConfig::parse(config.fileContents()), config);
    }
}

} // namespace
} // namespace orvane

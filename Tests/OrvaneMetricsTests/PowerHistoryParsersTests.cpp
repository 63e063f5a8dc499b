/*
 * Pins down how text from a power management tool becomes counters and events. parseStats turns
 * "name: number" lines into a map, and parseLog turns dated lines into events with a kind, a time,
 * a reason and, where the line has them, charge and power source. Both read line by line and drop
 * what they cannot read instead of failing, so most cases here mark the border between a kept and
 * a dropped line.
 */
#include "OrvaneMetrics/Health/PowerHistoryParsers.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(PowerHistoryParsers, StatsLines) {
    // Blanks around name and number are trimmed, and the empty line is passed over.
    const auto counters =
        PowerHistory::parseStats("Sleep Count:12\n  Dark Wake Count: 5 \n\nUser Wake Count :7\n");
    const std::map<std::string, std::int64_t> expected{
        {"Sleep Count", 12}, {"Dark Wake Count", 5}, {"User Wake Count", 7}};
    EXPECT_EQ(counters, expected);

    struct Case {
        const char* line;
        std::map<std::string, std::int64_t> result;
    };
    // The whole value must be one signed integer. "::a:4" gives a = 4, so leading colons are
    // ignored, while ":12" has no name left. The number in "Big" exceeds 64 bits and is dropped
    // rather than clamped. A no-break space after the 8 is trimmed like any other blank.
    const Case cases[] = {
        {"Sleep Count:", {}},
        {"Sleep Count: twelve", {}},
        {"Sleep Count: 1 2", {}},
        {"Total:+3", {{"Total", 3}}},
        {"Total:-3", {{"Total", -3}}},
        {":12", {}},
        {"a:b:c", {}},
        {"::a:4", {{"a", 4}}},
        {"Big: 99999999999999999999", {}},
        {"Tabbed:\t8\u00a0", {{"Tabbed", 8}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(PowerHistory::parseStats(c.line), c.result);
    }
    // For a repeated name the later line wins.
    EXPECT_EQ(PowerHistory::parseStats("A:1\nA:2").at("A"), 2);
}

TEST(PowerHistoryParsers, LogLineWithChargeAndPowerSource) {
    const auto events = PowerHistory::parseLog(
        "2024-05-01 10:22:33 +0200 Sleep\tEntering Sleep state due to 'Idle Sleep': Using Batt "
        "(Charge:76%) 16 secs\n");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, PowerEvent::Kind::sleep);
    // The offset is applied: 10:22:33 +0200 is 08:22:33 UTC.
    EXPECT_EQ(events[0].time, Date(1714551753));
    EXPECT_EQ(events[0].chargePercent, 76);
    EXPECT_EQ(events[0].onACPower, false);
    // The power source and charge are cut out of the reason, and the blanks on either side of them
    // both stay, hence two spaces before "16".
    EXPECT_EQ(events[0].reason, "Entering Sleep state due to 'Idle Sleep':  16 secs");
}

TEST(PowerHistoryParsers, LogLinesThatAreSkippedOrKept) {
    struct Case {
        std::string line;
        std::optional<PowerEvent::Kind> kind;
    };
    // The kind must match a whole word, in its exact case, with something after it, if only
    // blanks: "Wake" at the end of the line is dropped and "Wake  " is kept. Impossible dates such
    // as 30 February or hour 24 are refused, not rolled over to the next valid time.
    const Case cases[] = {
        {"2024-05-01 10:22:33 +0200 Wake", std::nullopt},
        {"2024-05-01 10:22:33 +0200 Wake  ", PowerEvent::Kind::wake},
        {"2024-05-01 10:22:33 +0200 S", std::nullopt}, // 27 characters
        {"2024-05-01 10:22:33 +0200 Slee x", std::nullopt},
        {"2024-05-01 10:22:33 +0200 sleep x", std::nullopt},
        {"2024-05-01 10:22:33 +0200 DarkWake x", PowerEvent::Kind::darkWake},
        {"2024-05-01 10:22:33 +0200 Start x", PowerEvent::Kind::boot},
        {"2024-05-01 10:22:33 +0200 Shutdown x", PowerEvent::Kind::shutdown},
        {"2024-05-01 10:22:33 +0200 Restart x", PowerEvent::Kind::restart},
        {"2024-13-01 10:22:33 +0200 Sleep x", std::nullopt},
        {"2024-02-30 10:22:33 +0200 Sleep x", std::nullopt},
        {"2024-05-01 24:22:33 +0200 Sleep x", std::nullopt},
        {"2024-05-01T10:22:33 +0200 Sleep x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto events = PowerHistory::parseLog(c.line);
        if (c.kind) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].kind, *c.kind);
        } else {
            EXPECT_TRUE(events.empty());
        }
    }
}

TEST(PowerHistoryParsers, ChargeWithoutPercentSignAndLongReasons) {
    // The charge is also read with a blank before it and no percent sign. With a negative offset
    // the time moves forward: 10:22:33 -0500 is 15:22:33 UTC.
    const auto ac = PowerHistory::parseLog(
        "2024-05-01 10:22:33 -0500 Wake Wake from Deep Idle: Using AC (Charge: 100)");
    ASSERT_EQ(ac.size(), 1u);
    EXPECT_EQ(ac[0].chargePercent, 100);
    EXPECT_EQ(ac[0].onACPower, true);
    EXPECT_EQ(ac[0].reason, "Wake from Deep Idle:");
    EXPECT_EQ(ac[0].time, Date(1714576953));

    const auto plain =
        PowerHistory::parseLog("2024-05-01 10:22:33 +0000 Sleep " + std::string(400, 'x'));
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].reason, std::string(300, 'x'));
    // A line that mentions neither leaves both absent, so nobody mistakes it for 0 % or for
    // battery power.
    EXPECT_FALSE(plain[0].chargePercent);
    EXPECT_FALSE(plain[0].onACPower);

    // Characters are what the user sees: an accented letter written with a combining mark
    // counts once.
    std::string accented;
    // Each letter is three bytes, one for the e and two for the mark. The cut keeps 300 of the 301
    // letters, which is 900 bytes; a cut by bytes would keep only 100 letters.
    for (int index = 0; index < 301; ++index) {
        accented += "e\xCC\x81";
    }
    const auto combined = PowerHistory::parseLog("2024-05-01 10:22:33 +0000 Sleep " + accented);
    ASSERT_EQ(combined.size(), 1u);
    EXPECT_EQ(combined[0].reason.size(), 300u * 3);
}

TEST(PowerHistoryParsers, EventsKeepLineOrderAndShareIdentitiesWithinASecond) {
    // The third line is earlier in time yet stays last, so events are not sorted. The first two
    // have the same kind and second and therefore the same id, although their reasons differ; a
    // list keyed by id must allow for that.
    const auto events = PowerHistory::parseLog("2024-05-01 10:22:33 +0000 Sleep a\n"
                                               "2024-05-01 10:22:33 +0000 Sleep b\n"
                                               "2024-05-01 10:22:30 +0000 Wake c\n");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].reason, "a");
    EXPECT_EQ(events[2].kind, PowerEvent::Kind::wake);
    EXPECT_EQ(events[0].id(), events[1].id());
}

} // namespace
} // namespace orvane

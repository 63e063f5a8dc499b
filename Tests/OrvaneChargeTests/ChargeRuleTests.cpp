/*
 * Checks the daemon's decisions without a daemon: what to do at a battery level, which built-in
 * limit to pick and how configuration text is read. All three are called with plain values, so a
 * new case is one more row or line.
 */
#include "OrvaneCharge/Daemon/ChargeDaemonConfiguration.hpp"
#include "OrvaneCharge/Daemon/ChargeRule.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using Charging = ChargeRule::Charging;

TEST(ChargeRuleTest, TableWithHysteresisAtItsThreePoints) {
    struct Case {
        int limit, discharge;
        bool travel;
        int percent;
        ChargeRule expected;
    };
    // The rows for 82 step down one percent at a time; 82 acts as 80, so 81 is already above the
    // limit. A level of -1 or 101 allows charging with or without a limit.
    const std::vector<Case> cases{
        {82, 0, false, 81, {true, Charging::inhibit, "above limit: charging paused"}},
        {82, 0, false, 80, {true, Charging::inhibit, "limit reached: charging paused"}},
        {82, 0, false, 79, {true, Charging::unchanged, "within hysteresis band"}},
        {82, 0, false, 78, {true, Charging::unchanged, "within hysteresis band"}},
        {82, 0, false, 77, {true, Charging::allow, "below limit: charging"}},
        {80, 1, false, 90, {false, Charging::inhibit, "above limit: discharging to limit"}},
        {80, 1, false, 80, {true, Charging::inhibit, "limit reached: charging paused"}},
        {100, 0, false, 90, {true, Charging::allow, "no limit"}},
        {0, 0, false, 90, {true, Charging::allow, "no limit"}},
        {0, 0, false, -1, {true, Charging::allow, "battery level unreadable: charging normally"}},
        {80, 0, false, 101, {true, Charging::allow, "battery level unreadable: charging normally"}},
        {80, 0, true, 95, {true, Charging::allow, "travel mode: charging to 100%"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChargeRule::decide(c.limit, c.discharge, c.travel, c.percent), c.expected)
            << c.limit << " " << c.percent;
    }
}

// A result of 0 means no built-in limit. For 90 the only higher offer is 100, which limits
// nothing, so 75 is taken. Travel mode and a target of 40 both give 0 although 80 is offered.
TEST(ChargeRuleTest, ChoosesTheBuiltInLimit) {
    EXPECT_EQ(ChargeRule::nativeLimit(72, false, {80, 85, 90, 95, 100}), 80);
    EXPECT_EQ(ChargeRule::nativeLimit(90, false, {75, 100}), 75);
    EXPECT_EQ(ChargeRule::nativeLimit(90, false, {100}), 0);
    EXPECT_EQ(ChargeRule::nativeLimit(80, false, {}), 0);
    EXPECT_EQ(ChargeRule::nativeLimit(80, true, {80}), 0);
    EXPECT_EQ(ChargeRule::nativeLimit(40, false, {80}), 0);
}

// A malformed, overflowing or out-of-range number leaves its field at 0. A carriage return, a
// leading space and a plus sign are accepted, the last of two limits wins, and lines without an
// equals sign or with an unknown key are skipped.
TEST(ChargeDaemonConfigurationTest, ReadsLinesAsTheDaemonDoes) {
    const std::vector<std::pair<std::string, ChargeDaemonConfiguration>> cases{
        {"limit=80\ndischarge=1\ntravel_until=1700000000\n", {80, 1, 1700000000}},
        {"limit=80x\n", {0, 0, 0}},
        {"limit=85\r\n", {85, 0, 0}},
        {"limit= +75\n", {75, 0, 0}},
        {"limit=101\n", {0, 0, 0}},
        {"limit=-5\n", {0, 0, 0}},
        {"discharge=2\n", {0, 0, 0}},
        {"limit=70\n\nlimit=90\nnoequals\nother=3\n", {90, 0, 0}},
        {"limit=99999999999999999999\n", {0, 0, 0}},
        // Sized, so that the bytes after the NUL reach the parser.
        {std::string("limit=80\0limit=90\n", 18), {80, 0, 0}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ChargeDaemonConfiguration::parse(text), expected) << text;
    }
}

} // namespace
} // namespace orvane

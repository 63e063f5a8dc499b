/*
 * Pins down the pure decisions behind housekeeping: whether the machine is fit for a scan, whether
 * a pass, a notification or a scan is due, and what the texts say. The rules take the current time
 * and the machine's state as arguments, so no clock or model is needed. Most of the values sit
 * right at a limit, because the limits differ in whether the exact value counts.
 */
#include "OrvaneApp/Model/Storage/HousekeepingRules.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

namespace rules = HousekeepingRules;

constexpr double day = 86400;

// Starts from a snapshot without a battery and overrides three fields. A missing charge becomes an
// unavailable reading, which the rules must not mistake for 0 %.
BatterySnapshot battery(bool present, bool onPower, std::optional<double> charge) {
    BatterySnapshot result = BatterySnapshot::noBattery();
    result.isPresent = present;
    result.externalPowerConnected = onPower;
    result.chargePercent =
        charge ? Reading(*charge, "%", Provenance::publicAPI, MetricStatus::ok(), Date(0))
               : Reading::unavailable("No charge reading.", "%", Provenance::publicAPI,
                                      [] { return Date(0); });
    return result;
}

// The defaults describe an item that counts as sure junk; each flag, when flipped, takes it out of
// the sum.
CleanupProposal proposal(std::int64_t bytes, bool autoSelectable = true, bool container = false) {
    CleanupProposal result;
    result.size.estimatedReclaimable = bytes;
    result.autoSelectable = autoSelectable;
    result.containsOtherProposals = container;
    return result;
}

TEST(HousekeepingRules, PowerAllowsAScanAboveHalfCharge) {
    struct Case {
        BatterySnapshot battery;
        bool allows;
    };
    // On battery power the charge must be strictly above 50, and an unknown charge refuses the
    // scan. On external power the charge does not matter, and a machine without a battery is
    // allowed although it reports no external power.
    const Case cases[] = {
        {battery(true, false, 50), false},
        {battery(true, false, 50.5), true},
        {battery(true, false, 51), true},
        {battery(true, false, std::nullopt), false},
        {battery(true, true, 10), true},
        {battery(true, true, std::nullopt), true},
        {battery(false, false, std::nullopt), true},
    };
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        EXPECT_EQ(rules::powerAllowsScan(cases[index].battery), cases[index].allows) << index;
    }
}

TEST(HousekeepingRules, OnlyACoolMachineScans) {
    EXPECT_TRUE(rules::thermalAllowsScan(ThermalStateLevel::nominal));
    EXPECT_TRUE(rules::thermalAllowsScan(ThermalStateLevel::fair));
    EXPECT_FALSE(rules::thermalAllowsScan(ThermalStateLevel::serious));
    EXPECT_FALSE(rules::thermalAllowsScan(ThermalStateLevel::critical));
}

TEST(HousekeepingRules, TimeBoundaries) {
    const Date now(1'000'000'000);
    // A pass is due at exactly 60 s. The two rules below are stricter: exactly one day or exactly
    // seven days is not enough, one second more is.
    EXPECT_FALSE(rules::passDue(now, now.addingSeconds(-59.999)));
    EXPECT_TRUE(rules::passDue(now, now.addingSeconds(-60)));
    EXPECT_TRUE(rules::passDue(now, Date(-6.3e10))); // the distant past

    EXPECT_FALSE(rules::junkNotificationDue(now, now.addingSeconds(-day)));
    EXPECT_TRUE(rules::junkNotificationDue(now, now.addingSeconds(-day - 1)));

    // Without a finished scan there is no age to compare, so a scan is due at once.
    EXPECT_TRUE(rules::scanDue(std::nullopt, now, 7));
    EXPECT_FALSE(rules::scanDue(now.addingSeconds(-6.9 * day), now, 7));
    EXPECT_FALSE(rules::scanDue(now.addingSeconds(-7 * day), now, 7));
    EXPECT_TRUE(rules::scanDue(now.addingSeconds(-7 * day - 1), now, 7));
}

TEST(HousekeepingRules, TheScheduledScanDetailSaysWholeDays) {
    const Date now(10 * day);
    EXPECT_EQ(rules::scheduledScanDetail(std::nullopt, now), "no full scan yet");
    // Days are cut off, not rounded: 6.9 days reads as 6.
    EXPECT_EQ(rules::scheduledScanDetail(Date(now.secondsSince1970 - 6.9 * day), now),
              "last full scan 6 days ago");
    EXPECT_EQ(rules::scheduledScanDetail(Date(now.secondsSince1970 - 7 * day), now),
              "last full scan 7 days ago");
}

TEST(HousekeepingRules, SureJunkAndItsNotification) {
    // The first two add up to 2,000,000,000 bytes in 2 items. The third is left out because it may
    // not be selected automatically, the fourth because it contains other proposals, whose bytes
    // would count twice.
    const rules::SureJunk junk =
        rules::sureJunk({proposal(1'500'000'000), proposal(500'000'000),
                         proposal(9'000'000'000, false), proposal(9'000'000'000, true, true)});
    EXPECT_EQ(junk, (rules::SureJunk{2'000'000'000, 2}));
    // The threshold is in units of 1,000,000,000 bytes and includes the exact value: 2.0 is
    // reached here, and one byte less misses it.
    EXPECT_TRUE(rules::junkReachesThreshold(junk, 2.0));
    EXPECT_FALSE(rules::junkReachesThreshold({1'999'999'999, 2}, 2.0));
    // A threshold of 0 switches the announcement off; it does not mean that it is reached at once.
    EXPECT_FALSE(rules::junkReachesThreshold(junk, 0));
    EXPECT_FALSE(rules::junkReachesThreshold(rules::sureJunk({}), 0.5));

    EXPECT_EQ(rules::junkNotificationTitle(junk),
              Format::bytes(std::int64_t{2'000'000'000}) + " can be freed");
    // A negative total is shown as zero bytes.
    EXPECT_EQ(rules::junkNotificationTitle({-5, 1}),
              Format::bytes(std::int64_t{0}) + " can be freed");
    const std::string rest =
        " Kestrin is sure about are ready to review. Nothing is removed until you confirm.";
    EXPECT_EQ(rules::junkNotificationBody({1, 1}), "1 item" + rest);
    EXPECT_EQ(rules::junkNotificationBody(junk), "2 items" + rest);
}

} // namespace
} // namespace orvane

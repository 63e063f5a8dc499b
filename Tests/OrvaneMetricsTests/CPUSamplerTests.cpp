/*
 * Checks how CPU percentages are derived from the difference between two readings of the kernel's
 * per-core counters. The sampler keeps the ticks of its last successful call, so a first call, or
 * one after a failed read, has nothing to compare with and yields no per-core values. Most tests
 * write a fake /proc/stat, sample, rewrite it and sample again with made-up dates, so intervals
 * are exact without waiting. The arithmetic is also tested directly through CPUMath.
 */
#include "FixtureTree.hpp"
#include "OrvaneMetrics/Samplers/CPUMath.hpp"
#include "OrvaneMetrics/Samplers/CPUSampler.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace orvane {
namespace {

using testing::FixtureTree;

// Two cores: "user nice system idle iowait irq softirq steal".
std::string stat(const std::string& core0, const std::string& core1) {
    // The total line stays the same in every fixture, so it shows no progress between two samples;
    // the expected totals can only come from the core lines. The trailing zeros are the two guest
    // columns.
    return "cpu  1 1 1 1 1 1 1 1 0 0\ncpu0 " + core0 + " 0 0\ncpu1 " + core1 +
           " 0 0\nintr 5\nctxt 9\n";
}

TEST(CPUSampler, FirstCallHasNoIntervalSecondGivesPerCoreValuesWhoseMeanIsTheTotal) {
    FixtureTree tree;
    tree.write("/proc/stat", stat("100 0 100 800 0 0 0 0", "100 0 100 800 0 0 0 0"))
        .write("/proc/loadavg", "0.50 1.25 2.00 1/100 42\n");
    CPUSampler sampler(tree.root());

    const auto first = sampler.sample(Date(1000));
    EXPECT_EQ(first.totalPercent, 0);
    EXPECT_TRUE(first.perCore.empty());
    EXPECT_EQ(first.intervalSeconds, 0);
    EXPECT_EQ(first.logicalCores, 2);
    EXPECT_EQ(first.loadAverage, (std::vector<double>{0.5, 1.25, 2}));

    // Core 0: 60 user + 20 nice + 10 system + 10 iowait of 100; core 1: all idle.
    tree.write("/proc/stat", stat("160 20 110 800 10 0 0 0", "100 0 100 900 0 0 0 0"));
    // Waiting for I/O counts as idle, so core 0 is 90 % busy. Nice time belongs to user time: (80
    // + 0) / 2 = 40 for user and (10 + 0) / 2 = 5 for system, which add up to the total of 45.
    const auto second = sampler.sample(Date(1002));
    ASSERT_EQ(second.perCore.size(), 2u);
    EXPECT_DOUBLE_EQ(second.perCore[0], 90);
    EXPECT_DOUBLE_EQ(second.perCore[1], 0);
    EXPECT_DOUBLE_EQ(second.totalPercent, 45);
    EXPECT_DOUBLE_EQ(second.userPercent, 40);
    EXPECT_DOUBLE_EQ(second.systemPercent, 5);
    EXPECT_EQ(second.intervalSeconds, 2);
}

TEST(CPUSampler, StalledOrBackwardCoresReadZeroAndPullTheMeanDown) {
    const CPUTicks base{100, 100, 800, 0};
    EXPECT_EQ(CPUMath::busyPercent(base, base), CPUMath::BusyShares{});
    // One counter went back by 100 while another rose by 100. All shares become zero; the rise
    // alone is not reported.
    EXPECT_EQ(CPUMath::busyPercent(base, CPUTicks{200, 100, 700, 0}), CPUMath::BusyShares{});
    const auto shares = CPUMath::busyPercent(base, CPUTicks{150, 150, 900, 0});
    EXPECT_DOUBLE_EQ(shares.busy, 50);

    FixtureTree tree;
    tree.write("/proc/stat", stat("100 0 100 800 0 0 0 0", "100 0 100 800 0 0 0 0"));
    CPUSampler sampler(tree.root());
    sampler.sample(Date(0));
    // Core 0 gains 200 busy ticks and no idle ones, which is 100 %. Core 1's idle counter falls,
    // so it reads 0 but still counts as a core in the mean: (100 + 0) / 2 = 50.
    tree.write("/proc/stat", stat("200 0 200 800 0 0 0 0", "300 0 100 700 0 0 0 0"));
    const auto snapshot = sampler.sample(Date(1));
    EXPECT_EQ(snapshot.perCore, (std::vector<double>{100, 0}));
    EXPECT_EQ(snapshot.totalPercent, 50);
}

TEST(CPUSampler, UnreadableCountersGiveZerosAndMakeTheNextCallAFirstCall) {
    FixtureTree tree;
    tree.write("/proc/stat", stat("1 0 1 8 0 0 0 0", "1 0 1 8 0 0 0 0"));
    CPUSampler sampler(tree.root());
    sampler.sample(Date(0));
    tree.remove("/proc/stat");
    const auto failed = sampler.sample(Date(1));
    EXPECT_EQ(failed.logicalCores, 0);
    EXPECT_EQ(failed.loadAverage, (std::vector<double>{0, 0, 0}));
    tree.write("/proc/stat", stat("2 0 2 16 0 0 0 0", "2 0 2 16 0 0 0 0"));
    // The failed call dropped the ticks from Date(0), so nothing is measured across the gap.
    EXPECT_TRUE(sampler.sample(Date(2)).perCore.empty());
    // One unreadable field on core 1 discards the good core 0 too, since a shorter list would
    // shift cores against the previous reading.
    tree.write("/proc/stat", stat("2 0 2 16 0 0 0 0", "2 0 x 16 0 0 0 0"));
    EXPECT_TRUE(CPUSampler::readTicks(tree.root()).empty());
}

TEST(CPUSampler, RatesNeedMoreThanAMomentAndCountersThatDidNotGoBack) {
    EXPECT_FALSE(CPUMath::rate(0, 100, 0.05));
    EXPECT_EQ(CPUMath::rate(0, 100, 0.5), 200);
    EXPECT_FALSE(CPUMath::rate(100, 0, 1));
    EXPECT_FALSE(CPUMath::processPercent(0, 1'000'000'000, 0.05));
    // CPU time is in nanoseconds: one second of work in two seconds is 50 %.
    EXPECT_EQ(CPUMath::processPercent(0, 1'000'000'000, 2), 50);
    EXPECT_FALSE(CPUMath::processPercent(5, 4, 1));
}

TEST(CPUSampler, ThisMachine) {
    CPUSampler sampler;
    const auto first = sampler.sample(Date::now());
    EXPECT_EQ(first.logicalCores, static_cast<std::int64_t>(std::thread::hardware_concurrency()));
    // The second date is set one second ahead, because two calls made back to back would be too
    // close for a usable interval.
    const auto second = sampler.sample(Date::now().addingSeconds(1));
    EXPECT_EQ(second.perCore.size(), static_cast<std::size_t>(first.logicalCores));
    EXPECT_GE(second.totalPercent, 0);
    EXPECT_LE(second.totalPercent, 100);
}

} // namespace
} // namespace orvane

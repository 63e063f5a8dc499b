/*
 * Checks the memory figures by pointing the sampler at a made-up /proc tree whose round numbers
 * can be added up by hand. Swap rates come from the difference between two samples, and the
 * sampler keeps the earlier counters between calls, so the order of writes and sample calls
 * matters. The last test reads the real machine and can assert bounds but no exact figures.
 */
#include "FixtureTree.hpp"
#include "OrvaneMetrics/Samplers/MemorySampler.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::FixtureTree;

std::string meminfo(const std::string& extra = "") {
    return "MemTotal:       16000 kB\n"
           "MemFree:         2000 kB\n"
           "Buffers:          100 kB\n"
           "Cached:          3000 kB\n"
           "Shmem:            500 kB\n"
           "SReclaimable:     400 kB\n"
           "SUnreclaim:       200 kB\n"
           "AnonPages:       6000 kB\n"
           "Unevictable:       50 kB\n"
           "KernelStack:       30 kB\n"
           "PageTables:        20 kB\n"
           "SwapTotal:       8000 kB\n"
           "SwapFree:        6000 kB\n" +
           extra;
}

TEST(MemorySampler, FiguresFromTheKernelTables) {
    FixtureTree tree;
    tree.write("/proc/meminfo", meminfo("Zswap:  1000 kB\nZswapped:  3000 kB\n"))
        .write("/proc/vmstat", "nr_free_pages 5\npswpin 10\npswpout 20\n")
        .write("/proc/pressure/memory", "some avg10=12.00 avg60=1.00 avg300=0.00 total=5\n"
                                        "full avg10=1.00 avg60=0.00 avg300=0.00 total=1\n");
    MemorySampler sampler(tree.root(), 4096);
    const auto first = sampler.sample(Date(100));
    EXPECT_EQ(first.totalBytes, 16000u * 1024);
    EXPECT_EQ(first.appBytes, 6000u * 1024);
    // SUnreclaim 200 + Unevictable 50 + KernelStack 30 + PageTables 20.
    EXPECT_EQ(first.wiredBytes, 300u * 1024);
    EXPECT_EQ(first.compressedBytes, 1000u * 1024);
    // Shmem is part of the kernel's Cached figure but is left out here: 3000 - 500 = 2500, plus
    // Buffers 100 and SReclaimable 400.
    EXPECT_EQ(first.cachedBytes, (100u + 2500 + 400) * 1024);
    EXPECT_EQ(first.freeBytes, 2000u * 1024);
    // App 6000 + wired 300 + compressed 1000; it is not total minus free, which would give 14000.
    EXPECT_EQ(first.usedBytes, 7300u * 1024);
    // Zswapped 3000 over Zswap 1000: original size by compressed size.
    EXPECT_EQ(first.compressionRatio, 3);
    EXPECT_EQ(first.pressure, MemoryPressureLevel::warning);
    EXPECT_EQ(first.swapTotalBytes, 8000u * 1024);
    EXPECT_EQ(first.swapUsedBytes, 2000u * 1024);
    EXPECT_EQ(first.swapInBytesPerSec, 0);
    EXPECT_EQ(first.intervalSeconds, 0);

    tree.write("/proc/vmstat", "pswpin 30\npswpout 15\n");
    const auto second = sampler.sample(Date(102));
    // 30 - 10 = 20 pages over 2 seconds, times the page size given to the constructor.
    EXPECT_EQ(second.swapInBytesPerSec, 10 * 4096);
    EXPECT_EQ(second.swapOutBytesPerSec, 0); // went down: no negative rate
    EXPECT_EQ(second.intervalSeconds, 2);

    tree.write("/proc/vmstat", "pswpin 40\npswpout 25\n");
    // Both counters rose by 10, but 0.05 seconds is too short an interval to give a usable rate.
    const auto tooSoon = sampler.sample(Date(102.05));
    EXPECT_EQ(tooSoon.swapInBytesPerSec, 0);
    EXPECT_EQ(tooSoon.swapOutBytesPerSec, 0);
}

TEST(MemorySampler, EdgeCases) {
    FixtureTree tree;
    tree.write("/proc/meminfo", meminfo());
    MemorySampler sampler(tree.root(), 4096);
    const auto noCompressor = sampler.sample(Date(0));
    EXPECT_FALSE(noCompressor.compressionRatio);
    EXPECT_EQ(noCompressor.pressure, MemoryPressureLevel::unknown);

    tree.write("/proc/pressure/memory", "some avg10=50.00\nfull avg10=20.00\n");
    EXPECT_EQ(MemorySampler::readPressure(tree.root()), MemoryPressureLevel::critical);
    tree.write("/proc/pressure/memory", "some avg10=0.00\nfull avg10=0.00\n");
    EXPECT_EQ(MemorySampler::readPressure(tree.root()), MemoryPressureLevel::normal);

    tree.remove("/proc/meminfo");
    // Without meminfo the result is a default snapshot, even though this sampler has read good
    // data before.
    EXPECT_EQ(sampler.sample(Date(5)), MemorySnapshot{});
}

TEST(MemorySampler, ThisMachine) {
    MemorySampler sampler;
    const auto snapshot = sampler.sample(Date::now());
    EXPECT_GT(snapshot.totalBytes, 0u);
    EXPECT_LE(snapshot.usedBytes, snapshot.totalBytes);
    // Holds where the kernel offers /proc/pressure/memory; without that file the level is unknown.
    EXPECT_NE(snapshot.pressure, MemoryPressureLevel::unknown);
}

} // namespace
} // namespace orvane

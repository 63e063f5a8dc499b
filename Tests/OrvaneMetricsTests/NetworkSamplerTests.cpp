/*
 * Checks how interface byte counters become rates and which interfaces add to the totals. The pure
 * step, compute, is fed hand-made counters, while readCounters and sample run on a made-up /proc
 * and /sys tree. An interface can be listed with its own rates and still stay out of the totals,
 * which avoids counting tunnelled or bridged traffic twice. The last test runs the same path on
 * the real machine.
 */
#include "FixtureTree.hpp"
#include "OrvaneMetrics/Samplers/NetworkSampler.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::FixtureTree;

// Takes the type before the byte counts, unlike InterfaceCounters itself, where it comes last. The
// interface is marked as up.
InterfaceCounters counters(std::string name, std::uint8_t type, std::uint64_t rx, std::uint64_t tx,
                           bool loopback = false) {
    return InterfaceCounters{std::move(name), rx, tx, true, loopback, type};
}

TEST(NetworkSampler, UplinkRuleAndTotals) {
    const std::vector<InterfaceCounters> previous{
        counters("en0", 6, 1000, 2000), counters("en5", 1, 0, 0), counters("pdp_ip0", 1, 0, 0),
        counters("utun3", 1, 0, 0), counters("lo0", 24, 0, 0, true)};
    // The earlier counters are looked up by name, so the order of the current list does not have
    // to match.
    std::map<std::string, InterfaceCounters> map;
    for (const auto& item : previous) {
        map.emplace(item.name, item);
    }
    // Deliberately out of order: the expected indexes below follow the names. eth1 has no earlier
    // entry, and lo0 is given large counters that would show up in the totals if loopback were let
    // in.
    const std::vector<InterfaceCounters> current{
        counters("utun3", 1, 500, 500),        counters("pdp_ip0", 1, 100, 300),
        counters("en5", 1, 1000, 1000),        counters("en0", 6, 3000, 2500),
        counters("lo0", 24, 9000, 9000, true), counters("eth1", 6, 10, 10)};
    const auto snapshot = NetworkSampler::compute(map, current, 2);
    // Six went in; the loopback is dropped altogether instead of being listed as uncounted.
    ASSERT_EQ(snapshot.interfaces.size(), 5u);
    EXPECT_EQ(snapshot.interfaces[0].name, "en0");
    // (3000 - 1000) / 2 seconds; sent is (2500 - 2000) / 2.
    EXPECT_EQ(snapshot.interfaces[0].rxBytesPerSec, 1000);
    EXPECT_EQ(snapshot.interfaces[0].txBytesPerSec, 250);
    EXPECT_TRUE(snapshot.interfaces[0].countedInTotal);
    EXPECT_FALSE(snapshot.interfaces[1].countedInTotal); // en5, not of the Ethernet type
    EXPECT_EQ(snapshot.interfaces[2].name, "eth1");      // new: rates 0, counted
    EXPECT_EQ(snapshot.interfaces[2].rxBytesPerSec, 0);
    EXPECT_TRUE(snapshot.interfaces[2].countedInTotal);
    EXPECT_TRUE(snapshot.interfaces[3].countedInTotal);  // pdp_ip0 whatever its type
    EXPECT_FALSE(snapshot.interfaces[4].countedInTotal); // utun3
    EXPECT_EQ(snapshot.interfaces[4].rxBytesPerSec, 250);
    // en0 1000 + pdp_ip0 100 / 2. en5 has a rate of 500 and utun3 one of 250, and neither is
    // added.
    EXPECT_EQ(snapshot.rxBytesPerSec, 1000 + 50);
    EXPECT_EQ(snapshot.txBytesPerSec, 250 + 150);
    EXPECT_EQ(snapshot.intervalSeconds, 2);

    // A reset device: its counters went down, its rates are 0.
    const auto reset = NetworkSampler::compute(map, {counters("en0", 6, 10, 10)}, 2);
    EXPECT_EQ(reset.rxBytesPerSec, 0);
    EXPECT_EQ(reset.txBytesPerSec, 0);
    // en0 received 2000 bytes more, but the interval is too short, so the rate is 0 and not 40000.
    EXPECT_EQ(NetworkSampler::compute(map, {counters("en0", 6, 3000, 2500)}, 0.05).rxBytesPerSec,
              0);
}

TEST(NetworkSampler, KernelTablesGiveKindsFromTheDevices) {
    FixtureTree tree;
    // Each device differs in one respect that matters: docker0 has no device folder, wlp2s0 lacks
    // the lowest flag bit, and wwan0 names its kind in uevent.
    tree.write("/proc/net/dev",
               "Inter-|   Receive                            |  Transmit\n"
               " face |bytes    packets errs drop fifo frame compressed multicast|bytes ...\n"
               "    lo:    900       9    0    0    0     0          0         0      900  9 0 0 0 "
               "0 0 0\n"
               "  eth0:   1000      10    0    0    0     0          0         0     2000 20 0 0 0 "
               "0 0 0\n"
               "wlp2s0:    500       5    0    0    0     0          0         0      600  6 0 0 0 "
               "0 0 0\n"
               "docker0:   700       7    0    0    0     0          0         0      800  8 0 0 0 "
               "0 0 0\n"
               " wwan0:     50       1    0    0    0     0          0         0       60  1 0 0 0 "
               "0 0 0\n")
        .write("/sys/class/net/lo/flags", "0x9\n")
        .write("/sys/class/net/lo/type", "772\n")
        .write("/sys/class/net/eth0/flags", "0x1003\n")
        .write("/sys/class/net/eth0/type", "1\n")
        .makeFolder("/sys/class/net/eth0/device")
        .write("/sys/class/net/wlp2s0/flags", "0x1002\n")
        .write("/sys/class/net/wlp2s0/type", "1\n")
        .makeFolder("/sys/class/net/wlp2s0/device")
        .write("/sys/class/net/docker0/flags", "0x1003\n")
        .write("/sys/class/net/docker0/type", "1\n")
        .write("/sys/class/net/wwan0/flags", "0x1\n")
        .write("/sys/class/net/wwan0/type", "65534\n")
        .write("/sys/class/net/wwan0/uevent", "INTERFACE=wwan0\nDEVTYPE=wwan\n")
        .makeFolder("/sys/class/net/wwan0/device");
    const auto read = NetworkSampler::readCounters(tree.root());
    ASSERT_EQ(read.size(), 5u);
    EXPECT_TRUE(read[0].isLoopback);
    // The kernel's type 1 becomes 6 because eth0 has a device folder; docker0 has the same kernel
    // type without the folder and stays 1 below.
    EXPECT_EQ(read[1], (InterfaceCounters{"eth0", 1000, 2000, true, false, 6}));
    EXPECT_EQ(read[2].type, 6);
    // Flags 0x1002 against eth0's 0x1003: the lowest bit says whether the interface is up.
    EXPECT_FALSE(read[2].isUp);
    EXPECT_EQ(read[3].type, 1);
    EXPECT_EQ(read[4].type, 255);

    NetworkSampler sampler(tree.root());
    const auto first = sampler.sample(Date(0));
    // Five devices less the loopback; wlp2s0 is listed although it is down.
    EXPECT_EQ(first.interfaces.size(), 4u);
    // There is nothing to compare a first sample with, so bytes counted before it do not appear as
    // a burst.
    EXPECT_EQ(first.rxBytesPerSec, 0);
    // Two header lines come first, as in the real table; their text does not matter. Devices
    // missing here vanish from the next snapshot.
    tree.write("/proc/net/dev", "h\nh\n  eth0: 3000 0 0 0 0 0 0 0 2000 0 0 0 0 0 0 0\n"
                                "docker0: 1700 0 0 0 0 0 0 0 800 0 0 0 0 0 0 0\n");
    const auto second = sampler.sample(Date(1));
    EXPECT_EQ(second.rxBytesPerSec, 2000); // docker0 is not an uplink
    EXPECT_EQ(second.interfaces.size(), 2u);
}

TEST(NetworkSampler, ThisMachineCountsItsOwnInterface) {
    NetworkSampler sampler;
    const auto interfaces = NetworkSampler::readCounters();
    const auto uplink = std::find_if(interfaces.begin(), interfaces.end(),
                                     [](const auto& item) { return item.isPhysicalUplink(); });
    ASSERT_NE(uplink, interfaces.end()) << "no hardware network device counted";
    sampler.sample(Date::now());
    // The date is moved on by a second instead of waiting, which keeps the interval long enough to
    // compute rates.
    const auto snapshot = sampler.sample(Date::now().addingSeconds(1));
    const auto counted = std::find_if(snapshot.interfaces.begin(), snapshot.interfaces.end(),
                                      [&](const auto& rate) { return rate.name == uplink->name; });
    ASSERT_NE(counted, snapshot.interfaces.end());
    EXPECT_TRUE(counted->countedInTotal);
    EXPECT_GT(counted->rxTotalBytes, 0u);
}

} // namespace
} // namespace orvane

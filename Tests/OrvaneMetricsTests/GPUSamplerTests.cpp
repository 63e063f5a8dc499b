/*
 * Checks GPU load sampling and thermal state reading against sysfs files written into a temporary
 * root, so the results do not depend on the machine's own hardware. A test builds a FixtureTree,
 * passes its root to a static reader and compares the snapshot or level that comes back. The
 * thermal test rewrites one temperature file between reads, so the reader has to look at the files
 * again on each call.
 */
#include "FixtureTree.hpp"
#include "OrvaneMetrics/Samplers/GPUSampler.hpp"
#include "OrvaneMetrics/Samplers/ThermalStateReader.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::FixtureTree;

void card(const FixtureTree& tree, const std::string& name, const std::string& busy,
          const std::string& driver, const std::string& memory = "") {
    const auto device = "/sys/class/drm/" + name + "/device";
    tree.write(device + "/gpu_busy_percent", busy + "\n");
    tree.makeFolder("/sys/bus/pci/drivers/" + driver);
    // The target is relative to the folder that holds the link: four steps up from
    // /sys/class/drm/<name>/device lead to /sys, so the link stays inside the temporary root.
    tree.link(device + "/driver", "../../../../bus/pci/drivers/" + driver);
    // An empty `memory` leaves the file out, which is how a test gets a driver that publishes load
    // but no memory use.
    if (!memory.empty()) {
        tree.write(device + "/mem_info_vram_used", memory + "\n");
    }
}

TEST(GPUSampler, TheBusiestCardWinsAndTheFirstOfEquals) {
    FixtureTree tree;
    card(tree, "card0", "20", "i915");
    card(tree, "card1", "60", "amdgpu", "1048576");
    card(tree, "card2", "60", "radeon", "5");
    // A connector's folder also begins with "card" but has no device folder, and it must not
    // disturb the choice between the real cards.
    tree.makeFolder("/sys/class/drm/card1-HDMI-A-1");
    const auto snapshot = GPUSampler::sample(Date(7), tree.root());
    EXPECT_EQ(snapshot.name, "amdgpu");
    EXPECT_EQ(snapshot.utilizationPercent.value, 60);
    EXPECT_EQ(snapshot.utilizationPercent.sampledAt, Date(7));
    // card1 and card2 tie at 60, so a wrong pick would show card2's 5 bytes here.
    EXPECT_EQ(snapshot.inUseMemoryBytes.value, 1048576);
    EXPECT_EQ(snapshot.inUseMemoryBytes.status, MetricStatus::ok());
}

TEST(GPUSampler, ClampsAndSaysWhatIsMissing) {
    struct Case {
        std::string busy;
        double expected;
    };
    for (const auto& c : {Case{"130", 100}, Case{"-5", 0}}) {
        FixtureTree tree;
        card(tree, "card0", c.busy, "amdgpu");
        const auto snapshot = GPUSampler::sample(Date(1), tree.root());
        EXPECT_EQ(snapshot.utilizationPercent.value, c.expected);
        EXPECT_EQ(snapshot.inUseMemoryBytes.status,
                  MetricStatus::unavailable("Not published by this driver"));
    }

    FixtureTree noStatistics;
    noStatistics.makeFolder("/sys/class/drm/card0/device");
    const auto silent = GPUSampler::sample(Date(1), noStatistics.root());
    // The card is there but has no busy file: no name is given, and the reason differs from the
    // one for a machine without a card.
    EXPECT_FALSE(silent.name);
    EXPECT_EQ(silent.utilizationPercent.status,
              MetricStatus::unsupported("The GPU driver does not publish PerformanceStatistics"));

    FixtureTree noCard;
    const auto none = GPUSampler::sample(Date(1), noCard.root());
    EXPECT_EQ(none.utilizationPercent.status,
              MetricStatus::unsupported("No graphics device reports its load here"));
    // The unit is filled in even when there is no value to go with it.
    EXPECT_EQ(none.inUseMemoryBytes.unit, "B");
}

TEST(ThermalStateReader, TripPointsGiveTheState) {
    FixtureTree tree;
    EXPECT_EQ(ThermalStateReader::current(tree.root()), ThermalStateLevel::nominal);
    tree.write("/sys/class/thermal/thermal_zone0/temp", "70000\n")
        .write("/sys/class/thermal/thermal_zone0/trip_point_0_type", "passive\n")
        .write("/sys/class/thermal/thermal_zone0/trip_point_0_temp", "80000\n")
        .write("/sys/class/thermal/thermal_zone0/trip_point_1_type", "critical\n")
        .write("/sys/class/thermal/thermal_zone0/trip_point_1_temp", "100000\n");
    // 70 degrees is below the passive trip point of 80, so the state is the same as with no
    // thermal zone at all.
    EXPECT_EQ(ThermalStateReader::current(tree.root()), ThermalStateLevel::nominal);
    tree.write("/sys/class/thermal/thermal_zone0/temp", "85000\n");
    EXPECT_EQ(ThermalStateReader::current(tree.root()), ThermalStateLevel::serious);
    tree.write("/sys/class/thermal/thermal_zone0/temp", "100000\n");
    // Exactly the critical trip point already counts as critical; the limit is inclusive.
    EXPECT_EQ(ThermalStateReader::current(tree.root()), ThermalStateLevel::critical);
}

} // namespace
} // namespace orvane

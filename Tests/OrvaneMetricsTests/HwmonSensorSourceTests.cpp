/*
 * Checks that hardware monitor files become named temperatures and numbered fans. A test fills a
 * FixtureTree with hwmon folders, then constructs a HwmonSensorSource on its root and asks it for
 * sensors. One further test reads the running machine and checks bounds alone, because its sensors
 * are not known in advance.
 */
#include "FixtureTree.hpp"
#include "OrvaneMetrics/Samplers/HwmonSensorSource.hpp"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace orvane {
namespace {

using testing::FixtureTree;

// Keeps just the key and the value, in the order the source gave them, so one comparison covers
// names, values, order and count.
std::vector<std::pair<std::string, double>> keysAndCelsius(HwmonSensorSource& source) {
    std::vector<std::pair<std::string, double>> readings;
    for (const auto& reading : source.temperatures()) {
        readings.emplace_back(reading.key, reading.celsius);
    }
    return readings;
}

TEST(HwmonSensorSource, SensorsWithinBoundsNamedByChipAndLabel) {
    FixtureTree tree;
    tree.write("/sys/class/hwmon/hwmon0/name", "coretemp\n")
        .write("/sys/class/hwmon/hwmon0/temp1_input", "45000\n")
        .write("/sys/class/hwmon/hwmon0/temp1_label", "Package id 0\n")
        .write("/sys/class/hwmon/hwmon0/temp2_input", "0\n")      // exactly 0: dropped
        .write("/sys/class/hwmon/hwmon0/temp3_input", "150000\n") // exactly 150: dropped
        .write("/sys/class/hwmon/hwmon0/temp4_input", "500\n")    // 0.5: kept, named by number
        .write("/sys/class/hwmon/hwmon0/temp5_input", "warm\n")   // not a number
        .write("/sys/class/hwmon/hwmon0/temp10_input", "99999999999999999999\n")
        .write("/sys/class/hwmon/hwmon1/name", "nvme\n")
        .write("/sys/class/hwmon/hwmon1/temp1_input", "149900\n")
        .write("/sys/class/hwmon/hwmon1/temp1_label", "Composite\n");
    HwmonSensorSource source(tree.root());
    EXPECT_TRUE(source.hasSensors());
    // Values are thousandths of a degree, so 45000 is 45. A key is the chip's name followed by the
    // label or, without one, by the channel, as in "coretemp temp4". temp10 holds a number too
    // large for 64 bits and is dropped like the other bad values.
    EXPECT_EQ(keysAndCelsius(source), (std::vector<std::pair<std::string, double>>{
                                          {"coretemp Package id 0", 45.0},
                                          {"coretemp temp4", 0.5},
                                          {"nvme Composite", 149.9},
                                      }));
}

TEST(HwmonSensorSource, FansNumberedInTheKernelsOrder) {
    FixtureTree tree;
    tree.write("/sys/class/hwmon/hwmon2/name", "thinkpad\n")
        .write("/sys/class/hwmon/hwmon2/fan2_input", "0\n")
        .write("/sys/class/hwmon/hwmon2/fan1_input", "2500\n")
        .write("/sys/class/hwmon/hwmon2/fan1_label", "CPU\n");
    HwmonSensorSource source(tree.root());
    EXPECT_TRUE(source.hasSensors());
    // fan2 was written first, but the file number sets the order: fan1 becomes index 0 and fan2
    // index 1. A fan standing still at 0 is kept, unlike a temperature of 0. The expected list
    // goes through FanProbe::fans, so the test does not repeat how that function builds its
    // result.
    EXPECT_EQ(source.fans(), FanProbe::fans({FanReading{0, 2500, std::nullopt, std::nullopt},
                                             FanReading{1, 0, std::nullopt, std::nullopt}}));
    EXPECT_TRUE(source.temperatures().empty());
}

TEST(HwmonSensorSource, NoMonitorsNoSensors) {
    FixtureTree tree;
    HwmonSensorSource nothing(tree.root());
    EXPECT_FALSE(nothing.hasSensors());
    tree.write("/sys/class/hwmon/hwmon0/name", "acpitz\n");
    HwmonSensorSource empty(tree.root());
    // A chip with a name but no temperature or fan file does not count as having sensors. The
    // source is constructed after the write, so the test does not depend on an earlier one
    // noticing new folders.
    EXPECT_FALSE(empty.hasSensors());
    EXPECT_TRUE(empty.temperatures().empty());
}

TEST(HwmonSensorSource, TheRealMachineGivesOnlyBoundedReadings) {
    // This machine may have no sensors at all; whatever it has is within bounds.
    HwmonSensorSource source;
    for (const auto& reading : source.temperatures()) {
        // Both bounds are strict, matching the dropped 0 and 150 in the fixture test above; the
        // key in the message tells which sensor failed.
        EXPECT_GT(reading.celsius, 0) << reading.key;
        EXPECT_LT(reading.celsius, 150) << reading.key;
    }
}

} // namespace
} // namespace orvane

#include "OrvaneMetrics/HIDSensors/HIDThermalReader.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace orvane {
namespace {

void write(const testing::TemporaryFolder& root, const std::string& relative,
           const std::string& text) {
    auto path = root.path() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text << "\n";
}

TEST(HIDThermalReader, SensorsWithinBoundsSortedByName) {
    testing::TemporaryFolder root;
    write(root, "sys/class/hwmon/hwmon0/name", "coretemp");
    write(root, "sys/class/hwmon/hwmon0/temp1_input", "45000");
    write(root, "sys/class/hwmon/hwmon0/temp1_label", "Package id 0");
    write(root, "sys/class/hwmon/hwmon0/temp2_input", "0");      // exactly 0: dropped
    write(root, "sys/class/hwmon/hwmon0/temp3_input", "150000"); // exactly 150: dropped
    write(root, "sys/class/hwmon/hwmon0/temp4_input", "500");    // 0.5: kept
    write(root, "sys/class/hwmon/hwmon0/temp5_input", "warm");   // not a number
    write(root, "sys/class/hwmon/hwmon0/temp10_input", "99999999999999999999");
    write(root, "sys/class/hwmon/hwmon1/name", "nvme");
    write(root, "sys/class/hwmon/hwmon1/temp1_input", "149900");
    write(root, "sys/class/hwmon/hwmon1/temp1_label", "Composite");
    write(root, "sys/class/thermal/thermal_zone1/type", "acpitz");
    write(root, "sys/class/thermal/thermal_zone1/temp", "30000");
    write(root, "sys/class/thermal/thermal_zone0/type", "acpitz");
    write(root, "sys/class/thermal/thermal_zone0/temp", "31000");
    write(root, "sys/class/thermal/thermal_zone2/temp", "32000"); // no type: no name

    auto reader = HIDThermalReader::open(root.path());
    ASSERT_TRUE(reader);
    using Reading = HIDThermalReader::Reading;
    EXPECT_EQ(reader->temperatures(), (std::vector<Reading>{
                                          {"acpitz", 31.0}, // same names keep the kernel's order
                                          {"acpitz", 30.0},
                                          {"coretemp Package id 0", 45.0},
                                          {"coretemp temp4", 0.5},
                                          {"nvme Composite", 149.9},
                                      }));
}

TEST(HIDThermalReader, Fans) {
    testing::TemporaryFolder root;
    write(root, "sys/class/hwmon/hwmon2/name", "thinkpad");
    write(root, "sys/class/hwmon/hwmon2/fan2_input", "0");
    write(root, "sys/class/hwmon/hwmon2/fan1_input", "2500");
    write(root, "sys/class/hwmon/hwmon2/fan1_label", "CPU");
    write(root, "sys/class/hwmon/hwmon2/fan3_input", "-1");
    auto reader = HIDThermalReader::open(root.path());
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->fans(),
              (std::vector<HIDThermalReader::Fan>{{"thinkpad CPU", 2500}, {"thinkpad fan2", 0}}));
    EXPECT_TRUE(reader->temperatures().empty());
}

TEST(HIDThermalReader, NoSensorFoldersNoReader) {
    testing::TemporaryFolder root;
    EXPECT_EQ(HIDThermalReader::open(root.path()), nullptr);
    root.makeFolder("sys/class/thermal");
    auto reader = HIDThermalReader::open(root.path());
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->temperatures().empty());
}

TEST(HIDThermalReader, TheRealMachineGivesOnlyBoundedReadings) {
    // This machine may have no sensors at all; whatever it has is within bounds.
    if (auto reader = HIDThermalReader::open()) {
        for (const auto& reading : reader->temperatures()) {
            EXPECT_GT(reading.celsius, 0) << reading.name;
            EXPECT_LT(reading.celsius, 150) << reading.name;
        }
    }
}

} // namespace
} // namespace orvane

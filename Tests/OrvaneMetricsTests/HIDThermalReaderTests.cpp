/*
 * Checks how industrial I/O temperature channels in a fixture tree become named readings in
 * degrees. A test writes device folders, calls open on the root, which yields a reader only if
 * some channel exists, and then asks that reader for its temperatures. A processed value in
 * thousandths is divided by 1000; a raw one becomes (raw + offset) * scale / 1000 first. The list
 * is sorted by name, and the reader goes back to the files when asked, so a device may vanish
 * after open.
 */
#include "FixtureTree.hpp"
#include "OrvaneMetrics/Samplers/HIDThermalReader.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::FixtureTree;
using Temperatures = std::vector<HIDThermalReader::Temperature>;

// Absolute as the kernel names it; FixtureTree strips the leading slash and puts it below its
// root. Callers wrap it in std::string because two character pointers cannot be joined with +.
constexpr const char* devices = "/sys/bus/iio/devices";

// A sensor hub's thermometer (as the kernel links it in), an IMU's numbered die channels
// with a shared scale and one label, an infrared thermometer's two modified channels and a
// chip that gives a processed value beside its raw one.
void writeSensorMachine(const FixtureTree& tree) {
    // The hub's files go into the real device folder, and the link then makes them reachable under
    // the devices folder. Three steps up from there lead to /sys, so the target resolves inside
    // the fixture. The processed and raw values of iio:device0 disagree on purpose, which shows
    // which one is used.
    tree.write("/sys/devices/pci0000:00/HID-SENSOR-200033.3.auto/iio:device3/name", "temperature\n")
        .write("/sys/devices/pci0000:00/HID-SENSOR-200033.3.auto/iio:device3/in_temp_raw", "2450\n")
        .write("/sys/devices/pci0000:00/HID-SENSOR-200033.3.auto/iio:device3/in_temp_scale",
               "10.000000\n")
        .write("/sys/devices/pci0000:00/HID-SENSOR-200033.3.auto/iio:device3/in_temp_offset", "0\n")
        .link(std::string(devices) + "/iio:device3",
              "../../../devices/pci0000:00/HID-SENSOR-200033.3.auto/iio:device3")
        .write(std::string(devices) + "/iio:device10/name", "bmi160\n")
        .write(std::string(devices) + "/iio:device10/in_temp0_raw", "-512\n")
        .write(std::string(devices) + "/iio:device10/in_temp1_raw", "1024\n")
        .write(std::string(devices) + "/iio:device10/in_temp1_label", "gyro\n")
        .write(std::string(devices) + "/iio:device10/in_temp_offset", "12800\n")
        .write(std::string(devices) + "/iio:device10/in_temp_scale", "1.953125\n")
        .write(std::string(devices) + "/iio:device10/in_temp_raw_available", "[-32768 1 32767]\n")
        .write(std::string(devices) + "/iio:device10/in_accel_x_raw", "100\n")
        .write(std::string(devices) + "/iio:device2/name", "mlx90614\n")
        .write(std::string(devices) + "/iio:device2/in_temp_object_raw", "15000\n")
        .write(std::string(devices) + "/iio:device2/in_temp_ambient_raw", "14900\n")
        .write(std::string(devices) + "/iio:device2/in_temp_object_scale", "20\n")
        .write(std::string(devices) + "/iio:device2/in_temp_scale", "20\n")
        .write(std::string(devices) + "/iio:device2/in_temp_offset", "-13657.5\n")
        .write(std::string(devices) + "/iio:device0/name", "bme280\n")
        .write(std::string(devices) + "/iio:device0/in_temp_input", "21370\n")
        .write(std::string(devices) + "/iio:device0/in_temp_raw", "999999\n")
        // An accelerometer alone has no thermometer.
        .write(std::string(devices) + "/iio:device1/name", "accel_3d\n")
        .write(std::string(devices) + "/iio:device1/in_accel_x_raw", "5\n");
}

TEST(HIDThermalReader, EveryTemperatureChannelInDegreesSortedByName) {
    const FixtureTree tree;
    writeSensorMachine(tree);
    const auto reader = HIDThermalReader::open(tree.root());
    ASSERT_TRUE(reader);
    // The two IMU channels share offset and scale: (1024 + 12800) * 1.953125 / 1000 is 27 and
    // (-512 + 12800) * 1.953125 / 1000 is 24. Only temp1 has a label, so the other is named by its
    // channel. The "object" channel has a scale of its own but takes the shared offset, giving
    // 26.85. The bme280 reading comes from in_temp_input, not from the raw 999999. The
    // accelerometer and in_temp_raw_available add no entries.
    const Temperatures expected = {
        {"bme280", 21.37},
        {"bmi160 gyro", (1024 + 12800) * 1.953125 / 1000},
        {"bmi160 temp0", (-512 + 12800) * 1.953125 / 1000},
        {"mlx90614 ambient", (14900 - 13657.5) * 20 / 1000},
        {"mlx90614 object", (15000 - 13657.5) * 20 / 1000},
        {"temperature", 24.5},
    };
    const Temperatures read = reader->temperatures();
    // Stops the test on a different count, since the loop below indexes both lists.
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(read[index].first, expected[index].first);
        // Allows for rounding in the last digits, as the reader may do the arithmetic in another
        // order.
        EXPECT_DOUBLE_EQ(read[index].second, expected[index].second) << expected[index].first;
    }
}

TEST(HIDThermalReader, OnlyValuesStrictlyBetweenZeroAndOneHundredFiftyAreKept) {
    FixtureTree tree;
    // Gives one device a name and a processed value in thousandths of a degree, so "500" means
    // 0.5.
    const auto channel = [&](int device, const char* name, const char* input) {
        const std::string folder = std::string(devices) + "/iio:device" + std::to_string(device);
        tree.write(folder + "/name", std::string(name) + "\n")
            .write(folder + "/in_temp_input", std::string(input) + "\n");
    };
    channel(0, "zero", "0");
    channel(1, "top", "150000");
    channel(2, "low", "500");
    channel(3, "high", "149900");
    channel(4, "cold", "-4000");
    channel(5, "broken", "n/a");
    channel(6, "empty", "");
    // Two alike names keep the devices' order.
    tree.write(std::string(devices) + "/iio:device7/name", "high\n")
        .write(std::string(devices) + "/iio:device7/in_temp_raw", "30\n")
        .write(std::string(devices) + "/iio:device7/in_temp_scale", "1000\n");
    const Temperatures read = HIDThermalReader::open(tree.root())->temperatures();
    // The second "high" has no offset file, which counts as 0: 30 * 1000 / 1000 is 30. It follows
    // 149.9 because its device comes later, not because of its value. The bounds 0 and 150
    // themselves are dropped, as are the negative, unreadable and empty values.
    EXPECT_EQ(read, (Temperatures{{"high", 149.9}, {"high", 30}, {"low", 0.5}}));
}

TEST(HIDThermalReader, NoThermometerNoReader) {
    FixtureTree tree;
    EXPECT_FALSE(HIDThermalReader::open(tree.root()));
    tree.write(std::string(devices) + "/iio:device0/name", "accel_3d\n")
        .write(std::string(devices) + "/iio:device0/in_accel_x_raw", "5\n")
        .write(std::string(devices) + "/iio:device0/in_temp_scale", "1\n")
        .write(std::string(devices) + "/iio:device0/in_temp0_label", "die\n")
        .write(std::string(devices) + "/trigger0/in_temp_raw", "3000\n");
    // A scale or a label alone is not a channel, and trigger0 has a raw value but is not an
    // iio:device folder, so nothing here counts as a thermometer.
    EXPECT_FALSE(HIDThermalReader::open(tree.root()));
    // A thermometer that goes away leaves an empty list, not a failure.
    tree.write(std::string(devices) + "/iio:device4/in_temp_input", "30000\n");
    const auto reader = HIDThermalReader::open(tree.root());
    ASSERT_TRUE(reader);
    // With no name file, the device's folder name stands in for the name.
    EXPECT_EQ(reader->temperatures(), (Temperatures{{"iio:device4", 30}}));
    tree.remove(std::string(devices) + "/iio:device4");
    EXPECT_TRUE(reader->temperatures().empty());
}

} // namespace
} // namespace orvane

/*
 * Exercises NativeChargeLimit through its ov_native calls, which answer with ints and lists and
 * put failures into a message string. NativeChargeLimit gets its backend from a factory function,
 * and two backends are tried. The first is a SimulatedChargeLimit whose shared Store the tests
 * edit between calls to stage values and errors. The second is a PowerSupplyChargeLimit that works
 * on threshold files in a temporary folder.
 */
#include "OrvaneCharge/Daemon/NativeChargeLimit.hpp"
#include "OrvaneCharge/Daemon/PowerSupplyChargeLimit.hpp"
#include "OrvaneCharge/Daemon/SimulatedChargeLimit.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace orvane {
namespace {

// The factory captures this and reads store and made, so both are declared before native and are
// initialised first.
class NativeChargeLimitTest : public ::testing::Test {
protected:
    std::shared_ptr<SimulatedChargeLimit::Store> store =
        std::make_shared<SimulatedChargeLimit::Store>();
    int made = 0;
    // Each client gets the same store, so a test can change the simulated system after the client
    // exists.
    NativeChargeLimit native{[this] {
        ++made;
        return std::make_unique<SimulatedChargeLimit>(store);
    }};
};

TEST_F(NativeChargeLimitTest, AClientWithoutItsRequiredOperationsIsUnavailable) {
    // This has to be set before the first native call, because the outcome of that one attempt is
    // kept.
    store->hasRequiredOperations = false;
    std::string message;
    EXPECT_EQ(native.ov_native_supported(), 0);
    EXPECT_TRUE(native.ov_native_limits(16).empty());
    EXPECT_EQ(native.ov_native_disable(&message), -1);
    EXPECT_EQ(message, "system charge limit unavailable");
    EXPECT_EQ(made, 1); // the one attempt is not repeated
}

TEST_F(NativeChargeLimitTest, OfferedLimitsAreFilteredOrFallBack) {
    // Rows hold the offered limits, the capacity and the expected list. From 100, 40, 80, 101 the
    // values 40 and 101 are dropped and the rest sorted to 80, 100. Nothing offered, or an empty
    // list, gives the fallback steps of five from 80. With capacity 2, the offer 90, 50, 60 gives
    // 50, 90: the first two offered in rising order, not the two lowest.
    const std::vector<std::tuple<std::optional<std::vector<std::int64_t>>, int, std::vector<int>>>
        cases{
            {std::vector<std::int64_t>{100, 40, 80, 101}, 16, {80, 100}},
            {std::nullopt, 16, {80, 85, 90, 95, 100}},
            {std::vector<std::int64_t>{}, 16, {80, 85, 90, 95, 100}},
            {std::nullopt, 3, {80, 85, 90}},
            {std::nullopt, 0, {}},
            {std::vector<std::int64_t>{90, 50, 60}, 2, {50, 90}},
        };
    for (const auto& [offered, capacity, expected] : cases) {
        store->offered = offered;
        EXPECT_EQ(native.ov_native_limits(capacity), expected) << capacity;
    }
}

TEST_F(NativeChargeLimitTest, SetChecksItsRangeAndReadsBack) {
    std::string message;
    EXPECT_EQ(native.ov_native_set(49, &message), -1);
    EXPECT_EQ(message, "invalid limit");
    EXPECT_EQ(native.ov_native_set(101, &message), -1);
    // Both rejected values, 49 and 101, were stopped before any call reached the system.
    EXPECT_TRUE(store->calls.empty());
    EXPECT_EQ(native.ov_native_set(100, &message), 0);
    // The limit is written before it is enabled.
    EXPECT_EQ(store->calls, (std::vector<std::string>{"set 100", "enable"}));

    store->enabled = false;
    store->limit = 80;
    // The set now reports no error yet leaves 80% and off in place, so only the read-back can
    // notice that 85% did not take.
    store->setLeavesOff = true;
    EXPECT_EQ(native.ov_native_set(85, &message), -1);
    EXPECT_EQ(message, "system charge limit reads back 80% off, not 85%");
    store->setError = ChargeLimitError{"errno", 5};
    EXPECT_EQ(native.ov_native_set(85, &message), -1);
    EXPECT_EQ(message, "setting the system charge limit failed: errno 5");
}

TEST_F(NativeChargeLimitTest, StateWhileOffToleratesAnUnreadableLimit) {
    store->limitError = ChargeLimitError{"errno", 5};
    // Starting at -1 shows that the call itself wrote the zeros.
    int limit = -1;
    int enabled = -1;
    EXPECT_EQ(native.ov_native_state(limit, enabled, nullptr), 0);
    EXPECT_EQ(limit, 0);
    EXPECT_EQ(enabled, 0);
    // Once the limit is on, its value matters, so the same read error now fails the call.
    store->enabled = true;
    std::string message;
    EXPECT_EQ(native.ov_native_state(limit, enabled, &message), -1);
    EXPECT_EQ(message, "reading the system charge limit failed: errno 5");
    // limitError is still set; the message shows that the state failure is the one reported.
    store->stateError = ChargeLimitError{"", 7};
    EXPECT_EQ(native.ov_native_state(limit, enabled, &message), -1);
    EXPECT_EQ(message, "reading the system charge limit state failed: error 7");
}

TEST_F(NativeChargeLimitTest, DisableReportsALimitThatStaysOn) {
    store->enabled = true;
    std::string message;
    EXPECT_EQ(native.ov_native_disable(&message), 0);
    // An earlier success does not hide a later failure: the error of this second attempt is
    // returned.
    store->disableError = ChargeLimitError{"errno", 1};
    EXPECT_EQ(native.ov_native_disable(&message), -1);
    EXPECT_EQ(message, "turning off the system charge limit failed: errno 1");
}

// The kernel's thresholds back the built-in limit on this platform.
TEST(PowerSupplyChargeLimitTest, DrivesTheBatteryThresholds) {
    testing::TemporaryFolder root;
    const auto battery = root.path() / "sys/class/power_supply/BAT0";
    std::filesystem::create_directories(battery);
    std::ofstream(battery / "type") << "Battery\n";
    // A battery without threshold files cannot back the limit.
    EXPECT_EQ(PowerSupplyChargeLimit::open(root.path()), nullptr);
    std::ofstream(battery / "charge_control_end_threshold") << "100\n";
    std::ofstream(battery / "charge_control_start_threshold") << "0\n";

    NativeChargeLimit native([&root] { return PowerSupplyChargeLimit::open(root.path()); });
    EXPECT_EQ(native.ov_native_supported(), 1);
    EXPECT_EQ(native.ov_native_limits(16).front(), 50);
    std::string message;
    // The readings below mean nothing unless the set worked, so a failure ends the test here.
    ASSERT_EQ(native.ov_native_set(80, &message), 0) << message;
    const auto read = [&battery](const char* name) {
        std::ifstream file(battery / name);
        std::string text;
        std::getline(file, text);
        return text;
    };
    EXPECT_EQ(read("charge_control_end_threshold"), "80");
    // The start threshold follows the end threshold three points lower: 80 - 3 = 77.
    EXPECT_EQ(read("charge_control_start_threshold"), "77");
    ASSERT_EQ(native.ov_native_disable(&message), 0) << message;
    EXPECT_EQ(read("charge_control_end_threshold"), "100");
    EXPECT_EQ(read("charge_control_start_threshold"), "0");
}

} // namespace
} // namespace orvane

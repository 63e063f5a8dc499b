/*
 * Exercises the layer that reads, classifies and writes controller keys, against a simulated
 * controller held in memory. Tests set a key's value and the codes its calls return, call the
 * access object, then look at the recorded writes, the stored values and the reported error texts.
 * The setters share one convention: 1 for a change made, 0 for nothing to do, -1 for failure.
 */
#include "OrvaneCharge/Daemon/ChargeControllerAccess.hpp"
#include "OrvaneCharge/Daemon/SimulatedChargeController.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using KeyState = ChargeControllerKeyState;

class SMCAccessTest : public ::testing::Test {
protected:
    SimulatedChargeController controller;
    std::vector<std::string> errors;
    // Works on the controller member itself, so keys set later in a test are seen. It is declared
    // last because its construction uses the controller and its callback fills the error list.
    ChargeControllerAccess access{controller,
                                  [this](const std::string& text) { errors.push_back(text); }};
};

TEST_F(SMCAccessTest, ClassifiesKeysByWhatTheControllerAnswers) {
    controller.setKey("CHTE", {1, 0, 0, 0}, 4, "ui32");
    // A key that exists with no bytes is a placeholder, unlike BCLM below, which is never set and
    // so is absent.
    controller.setKey("CH0B", {});
    controller.setKey("CH0C", {0});
    // A refusal can come from the read result or from the call itself; both fields are tried, and
    // either way missing privilege means gated and a failed call means unreadable.
    controller.keys["CH0C"].readReturn = ChargeControllerTransport::notPrivileged;
    controller.setKey("CH0I", {0});
    controller.keys["CH0I"].readReturn = ChargeControllerTransport::callFailed;
    controller.setKey("CHIE", {0});
    controller.keys["CHIE"].callReturn = ChargeControllerTransport::notPrivileged;
    controller.setKey("CH0J", {0});
    controller.keys["CH0J"].callReturn = ChargeControllerTransport::callFailed;

    const std::vector<std::pair<std::string, KeyState>> cases{
        {"CHTE", KeyState::usable}, {"CH0B", KeyState::placeholder},
        {"CH0C", KeyState::gated},  {"CH0I", KeyState::unreadable},
        {"CHIE", KeyState::gated},  {"CH0J", KeyState::unreadable},
        {"BCLM", KeyState::absent},
    };
    for (const auto& [key, state] : cases) {
        EXPECT_EQ(access.smc_key_state(key), state) << key;
    }
}

TEST_F(SMCAccessTest, WritesTheKeyInfoSizeWithTheValueAtTheStart) {
    controller.setKey("CHTE", {0, 0, 0, 0}, 4, "ui32");
    ASSERT_EQ(access.set_charging(0), 1);
    ASSERT_EQ(controller.writes.size(), 1u);
    EXPECT_EQ(controller.writes[0].key, "CHTE");
    EXPECT_EQ(controller.writes[0].dataSize, 4u);
    // The transport always takes 32 bytes: the four-byte value sits at the front, the rest is
    // zero, and the data size of 4 comes from the key's own information.
    std::vector<std::uint8_t> expected(32, 0);
    expected[0] = 1;
    EXPECT_EQ(controller.writes[0].bytes, expected);
    EXPECT_EQ(access.charging_inhibited(), 1);
}

TEST_F(SMCAccessTest, ChargingWithoutKeysChangesNothingAndAHeldValueIsNotWritten) {
    // With no key present there is nothing to pause, which is reported as no change and not as an
    // error.
    EXPECT_EQ(access.set_charging(0), 0);
    controller.setKey("CHTE", {1, 0, 0, 0}, 4, "ui32");
    // The key already holds this value, so the write is skipped and still counts as done.
    EXPECT_EQ(access.write_checked("CHTE", {1, 0, 0, 0}), 0);
    EXPECT_EQ(access.set_charging(0), 0);
    EXPECT_TRUE(controller.writes.empty());
}

TEST_F(SMCAccessTest, FailedAndUnconfirmedWritesReportTheirText) {
    controller.setKey("CH0B", {0});
    // The two keys fail in different ways: CH0B's write returns an error code, while CH0C accepts
    // the write but keeps its old value, which the read-back finds. Both texts are expected, so
    // the first failure must not stop the second write.
    controller.keys["CH0B"].writeResult = 0x85;
    controller.setKey("CH0C", {0});
    controller.keys["CH0C"].ignoresWrites = true;
    EXPECT_EQ(access.set_charging(0), -1);
    EXPECT_EQ(errors, (std::vector<std::string>{"write CH0B failed: 0x85",
                                                "write CH0C did not read back"}));
}

TEST_F(SMCAccessTest, AdapterWithoutUsableKeys) {
    // Without adapter keys, switching on has nothing to do, but switching off cannot be achieved
    // and fails, without an error text. The state then reads as -1, unknown.
    EXPECT_EQ(access.set_adapter(1), 0);
    EXPECT_EQ(access.set_adapter(0), -1);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(access.adapter_is_on(), -1);
}

TEST_F(SMCAccessTest, AdapterSwitchWritesBothKeysAndChecksTheResult) {
    controller.setKey("CH0I", {0});
    controller.setKey("CHIE", {0});
    EXPECT_EQ(access.set_adapter(0), 1);
    // The two keys use different values for off, 0x01 and 0x08, so one shared constant would not
    // do.
    EXPECT_EQ(controller.keys["CH0I"].value[0], 0x01);
    EXPECT_EQ(controller.keys["CHIE"].value[0], 0x08);
    EXPECT_EQ(access.adapter_is_on(), 0);
    EXPECT_EQ(access.set_adapter(0), 0);
    // CHIE keeps its 0x08, so the adapter does not come on, and one summary text is expected
    // instead of a line per key.
    controller.keys["CHIE"].ignoresWrites = true;
    EXPECT_EQ(access.set_adapter(1), -1);
    EXPECT_EQ(errors, std::vector<std::string>{"adapter enable failed"});
}

TEST_F(SMCAccessTest, ReadsAtMostThirtyTwoBytes) {
    std::vector<std::uint8_t> long_value(40);
    for (std::size_t i = 0; i < long_value.size(); ++i) {
        long_value[i] = static_cast<std::uint8_t>(i);
    }
    controller.setKey("BCLM", long_value, 40);
    std::vector<std::uint8_t> read;
    // The read succeeds and cuts the 40-byte value to its first 32; a write of 33 bytes is refused
    // outright instead of being shortened.
    ASSERT_EQ(access.smc_read("BCLM", read), 0);
    EXPECT_EQ(read, std::vector<std::uint8_t>(long_value.begin(), long_value.begin() + 32));
    EXPECT_EQ(access.smc_write("BCLM", std::vector<std::uint8_t>(33)), -1);
}

TEST_F(SMCAccessTest, AvailabilityFollowsTheUsableKeys) {
    // CH0B and CH0C work only as a pair, while CHTE is enough by itself.
    controller.setKey("CH0B", {0});
    EXPECT_FALSE(access.chargingKeysAvailable());
    controller.setKey("CH0C", {0});
    EXPECT_TRUE(access.chargingKeysAvailable());
    // Removes the pair, so that CHTE is judged alone.
    controller.keys.clear();
    controller.setKey("CHTE", {0, 0, 0, 0}, 4, "ui32");
    EXPECT_TRUE(access.chargingKeysAvailable());
    EXPECT_FALSE(access.adapterKeysAvailable());
    controller.setKey("CH0I", {0});
    EXPECT_TRUE(access.adapterKeysAvailable());
}

} // namespace
} // namespace orvane

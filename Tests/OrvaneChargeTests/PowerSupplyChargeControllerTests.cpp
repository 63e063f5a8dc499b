/*
 * Tests PowerSupplyChargeController through ChargeControllerAccess on a battery made of plain
 * files in a temporary folder. The tests write the offered behaviours into charge_behaviour, then
 * check which keys count as usable. In the other direction they switch charging and the adapter
 * and read back the word that was written. The file is the only state the two sides share.
 */
#include "OrvaneCharge/Daemon/ChargeControllerAccess.hpp"
#include "OrvaneCharge/Daemon/PowerSupplyChargeController.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace orvane {
namespace {

// The battery's charge behaviour answered as the controller's charging and adapter keys.
class PowerSupplySMCTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so root already exists. Only the type file is
    // written; a test that needs charge_behaviour creates it itself.
    PowerSupplySMCTest() {
        std::filesystem::create_directories(battery());
        std::ofstream(battery() / "type") << "Battery\n";
    }
    std::filesystem::path battery() const { return root.path() / "sys/class/power_supply/BAT0"; }
    // The text lists the offered words with the current one in brackets, as the kernel does. The
    // stream closes at the end of the statement, so the text is on disk before anything reads it.
    void setBehaviour(const std::string& text) const {
        std::ofstream(battery() / "charge_behaviour") << text << "\n";
    }
    // A plain file keeps just the last word written, so the results carry no brackets or list. A
    // missing file gives an empty string.
    std::string behaviour() const {
        std::ifstream file(battery() / "charge_behaviour");
        std::string line;
        std::getline(file, line);
        return line;
    }

    testing::TemporaryFolder root;
};

TEST_F(PowerSupplySMCTest, OpensOnlyWhereABatteryIs) {
    testing::TemporaryFolder empty;
    EXPECT_EQ(PowerSupplyChargeController::open(empty.path()), nullptr);
    EXPECT_NE(PowerSupplyChargeController::open(root.path()), nullptr);
}

TEST_F(PowerSupplySMCTest, KeysFollowTheOfferedBehaviours) {
    // The controller is opened once for all rows, so each key state has to follow the file as it
    // is at that moment.
    auto controller = PowerSupplyChargeController::open(root.path());
    ChargeControllerAccess access(*controller, nullptr);
    const std::vector<std::tuple<std::string, ChargeControllerKeyState, ChargeControllerKeyState>>
        cases{
            {"", ChargeControllerKeyState::absent, ChargeControllerKeyState::absent},
            {"[auto] inhibit-charge", ChargeControllerKeyState::usable,
             ChargeControllerKeyState::absent},
            {"[auto] force-discharge", ChargeControllerKeyState::absent,
             ChargeControllerKeyState::usable},
            {"auto [inhibit-charge] force-discharge", ChargeControllerKeyState::usable,
             ChargeControllerKeyState::usable},
        };
    for (const auto& [text, inhibit, adapter] : cases) {
        if (text.empty()) {
            // In the first row the file does not exist yet; remove then returns false instead of
            // throwing.
            std::filesystem::remove(battery() / "charge_behaviour");
        } else {
            setBehaviour(text);
        }
        EXPECT_EQ(access.smc_key_state("CHTE"), inhibit) << text;
        EXPECT_EQ(access.smc_key_state("CH0I"), adapter) << text;
        // Offering inhibit-charge makes CHTE usable but never brings up CH0B.
        EXPECT_EQ(access.smc_key_state("CH0B"), ChargeControllerKeyState::absent) << text;
    }
}

TEST_F(PowerSupplySMCTest, ChargingAndAdapterWritesSetTheBehaviour) {
    setBehaviour("[auto] inhibit-charge force-discharge");
    auto controller = PowerSupplyChargeController::open(root.path());
    ChargeControllerAccess access(*controller, nullptr);
    // Turning the adapter off is done by forcing a discharge.
    EXPECT_EQ(access.set_adapter(0), 1);
    EXPECT_EQ(behaviour(), "force-discharge");
    EXPECT_EQ(access.charging_inhibited(), 1);
    EXPECT_EQ(access.set_charging(0), 0); // a forced discharge does not charge either
    EXPECT_EQ(access.set_adapter(1), 1);
    // Turning the adapter back on does not resume charging: the battery goes to inhibit-charge,
    // and auto returns only after set_charging(1).
    EXPECT_EQ(behaviour(), "inhibit-charge");
    EXPECT_EQ(access.set_charging(1), 1);
    EXPECT_EQ(behaviour(), "auto");
    EXPECT_EQ(access.adapter_is_on(), 1);
}

} // namespace
} // namespace orvane

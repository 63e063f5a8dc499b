/*
 * Checks how PowerSupplySMC, reached through SMCAccess, maps a battery's charge_behaviour file to
 * keys and switches. One test varies the words on offer and looks at key states; another flips the
 * adapter and charging in turn and follows the word left in the file. A temporary folder takes the
 * place of the system root, so no real battery is touched.
 */
#include "OrvaneCharge/Daemon/PowerSupplySMC.hpp"
#include "OrvaneCharge/Daemon/SMCAccess.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace orvane {
namespace {

// The battery's charge behaviour answered as the controller's charging and adapter keys.
class PowerSupplySMCTest : public ::testing::Test {
protected:
    // This much is enough for open to succeed; the behaviour file stays absent until a test calls
    // setBehaviour.
    PowerSupplySMCTest() {
        std::filesystem::create_directories(battery());
        std::ofstream(battery() / "type") << "Battery\n";
    }
    std::filesystem::path battery() const { return root.path() / "sys/class/power_supply/BAT0"; }
    void setBehaviour(const std::string& text) const {
        std::ofstream(battery() / "charge_behaviour") << text << "\n";
    }
    // Reads one line without its newline, so the result compares directly with a bare word.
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
    EXPECT_EQ(PowerSupplySMC::open(empty.path()), nullptr);
    EXPECT_NE(PowerSupplySMC::open(root.path()), nullptr);
}

TEST_F(PowerSupplySMCTest, KeysFollowTheOfferedBehaviours) {
    auto controller = PowerSupplySMC::open(root.path());
    SMCAccess access(*controller, nullptr);
    // Rows give the file text, then the expected states of CHTE and CH0I. inhibit-charge decides
    // the first and force-discharge the second, each on its own. The last row shows that a word
    // counts as offered with or without brackets.
    const std::vector<std::tuple<std::string, SMCKeyState, SMCKeyState>> cases{
        {"", SMCKeyState::absent, SMCKeyState::absent},
        {"[auto] inhibit-charge", SMCKeyState::usable, SMCKeyState::absent},
        {"[auto] force-discharge", SMCKeyState::absent, SMCKeyState::usable},
        {"auto [inhibit-charge] force-discharge", SMCKeyState::usable, SMCKeyState::usable},
    };
    for (const auto& [text, inhibit, adapter] : cases) {
        if (text.empty()) {
            std::filesystem::remove(battery() / "charge_behaviour");
        } else {
            setBehaviour(text);
        }
        EXPECT_EQ(access.smc_key_state("CHTE"), inhibit) << text;
        EXPECT_EQ(access.smc_key_state("CH0I"), adapter) << text;
        EXPECT_EQ(access.smc_key_state("CH0B"), SMCKeyState::absent) << text;
    }
}

TEST_F(PowerSupplySMCTest, ChargingAndAdapterWritesSetTheBehaviour) {
    // Both non-auto words must be on offer, since the steps below use each of them.
    setBehaviour("[auto] inhibit-charge force-discharge");
    auto controller = PowerSupplySMC::open(root.path());
    SMCAccess access(*controller, nullptr);
    EXPECT_EQ(access.set_adapter(0), 1);
    EXPECT_EQ(behaviour(), "force-discharge");
    // Charging counts as inhibited although the file says force-discharge and not inhibit-charge.
    EXPECT_EQ(access.charging_inhibited(), 1);
    EXPECT_EQ(access.set_charging(0), 0); // a forced discharge does not charge either
    // The order matters here: leaving the forced discharge ends in inhibit-charge, and a separate
    // set_charging(1) is needed to reach auto.
    EXPECT_EQ(access.set_adapter(1), 1);
    EXPECT_EQ(behaviour(), "inhibit-charge");
    EXPECT_EQ(access.set_charging(1), 1);
    EXPECT_EQ(behaviour(), "auto");
    EXPECT_EQ(access.adapter_is_on(), 1);
}

} // namespace
} // namespace orvane

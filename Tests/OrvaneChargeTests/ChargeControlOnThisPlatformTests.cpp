#include "ChargeControlFixture.hpp"
#include "OrvaneCharge/ChargeControlError.hpp"
#include "OrvaneCharge/ChargeDaemonDigest.hpp"
#include "OrvaneMetrics/Battery/PowerSupplyTable.hpp"
#include "Support/BuiltProgram.hpp"
#include "Support/TemporaryFolder.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;

// The front end against the daemon this build made, on a power-supply tree of a laptop whose
// battery offers the kernel's charge controls: the battery, not the processor, is the gate,
// and the daemon installed is only the one whose digest the build recorded.
class ChargeControlOnThisPlatform : public ::testing::Test {
protected:
    ChargeControlOnThisPlatform() {
        battery("type", "Battery");
        battery("capacity", "64");
        // The probe reads the tree this variable names; the manager's child inherits it.
        ::setenv("KESTRIN_CHARGE_ROOT", machine.path().c_str(), 1);
        fixture.paths.bundledDaemon = fixture.folder.path() / "app" / "kestrin-charged";
        fs::create_directories(fixture.paths.bundledDaemon.parent_path());
        fs::copy_file(orvane::testing::builtProgram("kestrin-charged"),
                      fixture.paths.bundledDaemon);
    }
    ~ChargeControlOnThisPlatform() override { ::unsetenv("KESTRIN_CHARGE_ROOT"); }

    void battery(const std::string& name, const std::string& value) const {
        const auto folder = machine.path() / "sys/class/power_supply/BAT0";
        fs::create_directories(folder);
        std::ofstream(folder / name) << value << "\n";
    }

    ChargeControlManager manager() {
        ChargeControlManager::Settings settings;
        settings.daemonDigest = std::string(builtChargeDaemonDigest());
        return ChargeControlManager(
            fixture.paths, fixture.runner, fixture.audit,
            PowerSupplyTable::offersChargeControl(machine.path()), true,
            [this] { return Date(fixture.time); }, settings);
    }

    testing::TemporaryFolder machine;
    testing::ChargeControlFixture fixture;
};

TEST_F(ChargeControlOnThisPlatform, AThresholdMakesChargeControlInstallableAndLimitable) {
    battery("charge_control_end_threshold", "100");
    ASSERT_TRUE(PowerSupplyTable::offersChargeControl(machine.path()));
    const auto control = manager();
    const auto state = control.state();
    ASSERT_TRUE(std::holds_alternative<ChargeControlState::NotInstalled>(state.value))
        << state.value.index();
    EXPECT_TRUE(state.canInstall());

    control.install(false, fixture.grant(std::string(ChargeControlManager::installScope)));
    ASSERT_EQ(fixture.runner->calls.size(), 1u);
    control.setLimit(80, false, fixture.grant(ChargeControlManager::scope(80)));
    EXPECT_EQ(fixture.configText(), "limit=80\ndischarge=0\n");
}

TEST_F(ChargeControlOnThisPlatform, AChargeBehaviourAloneIsEnoughWithTheOptIn) {
    battery("charge_behaviour", "[auto] inhibit-charge force-discharge");
    const auto control = manager();
    const auto state = control.state();
    ASSERT_TRUE(std::holds_alternative<ChargeControlState::NotInstalled>(state.value));
    EXPECT_THROW(
        control.install(false, fixture.grant(std::string(ChargeControlManager::installScope))),
        ChargeControlError);
    control.install(true, fixture.grant(std::string(ChargeControlManager::installScope)));
    EXPECT_EQ(fixture.runner->calls.size(), 1u);
}

TEST_F(ChargeControlOnThisPlatform, ABatteryWithoutControlsIsUnsupported) {
    EXPECT_FALSE(PowerSupplyTable::offersChargeControl(machine.path()));
    const auto state = manager().state();
    const auto* unsupported = std::get_if<ChargeControlState::Unsupported>(&state.value);
    ASSERT_NE(unsupported, nullptr);
    EXPECT_EQ(unsupported->reason,
              "This battery offers neither a charge-control threshold nor a charge behaviour in "
              "/sys/class/power_supply, so Kestrin has nothing it may write. Monitoring and "
              "advice remain available.");
}

// A daemon put beside the tool in place of the one built is never made a root service, and a
// manager without a recorded digest installs nothing.
TEST_F(ChargeControlOnThisPlatform, ADaemonThatIsNotTheOneBuiltIsRefused) {
    battery("charge_control_end_threshold", "100");
    const auto control = manager();
    std::ofstream(fixture.paths.bundledDaemon, std::ios::app) << "#";
    try {
        control.install(true, fixture.grant(std::string(ChargeControlManager::installScope)));
        FAIL() << "installed a daemon that differs from the one built";
    } catch (const ChargeControlError& error) {
        EXPECT_STREQ(error.what(),
                     "The charge daemon beside Kestrin is not the one this build made, so it was "
                     "not installed. Reinstall Kestrin and try again.");
    }
    EXPECT_TRUE(fixture.runner->calls.empty());
    EXPECT_EQ(fixture.auditRows().back(),
              (std::vector<std::string>{
                  "charge-daemon-install", "refused", "ltd.vorn.kestrin.charged",
                  "the bundled daemon does not match the digest recorded at build time"}));

    // The install script checks the copy it made against the digest too.
    EXPECT_NE(control.installCommand().find("'" + std::string(builtChargeDaemonDigest()) + "  -'"),
              std::string::npos);
}

} // namespace
} // namespace orvane

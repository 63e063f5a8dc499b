#include "OrvaneApp/Model/ChargeCapability.hpp"
#include "Support/AppModelFixture.hpp"
#include "Support/BackgroundWork.hpp"
#include "Support/SimulatedChargeMachine.hpp"

#include <QSignalSpy>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

using State = ChargeControlState;
using testing::SimulatedChargeMachine;
using Verification = ChargeHardwareVerification;

ChargeDaemonStatus status(std::int64_t limit, std::optional<std::string> mechanism) {
    ChargeDaemonStatus made;
    made.limit = limit;
    made.mechanism = std::move(mechanism);
    return made;
}

TEST(ChargeCapability, RowFollowsTheStateCase) {
    const Verification macOSLimit{Verification::MacOSLimit{{80, 85, 90, 95}}};
    const Verification unverified{Verification::KeysPresentUnverified{}};
    const Verification verified{Verification::Verified{"Tested on this model."}};
    const std::string builtIn =
        "Supported through the system's own charge limit (80–95%), which this firmware uses "
        "instead of the controller keys. Needs Kestrin's charge service, installed from the "
        "Battery page with an administrator prompt.";
    const std::string experimental = "The charging-inhibit keys exist, but the limit has not been "
                                     "verified on this model. Available as an experimental opt-in.";
    const std::string supported = "Supported on this model. Needs Kestrin's charge service, "
                                  "installed from the Battery page with an administrator prompt.";
    const std::string conflict = "AlDente already controls charging on this computer. Kestrin's "
                                 "own limiter stays off until it is removed.";
    const auto smc = std::optional(Provenance::undocumentedSMC);

    struct Case {
        const char* name;
        State state;
        SupportLevel level;
        std::optional<Provenance> provenance;
        std::string detail;
    };
    const Case cases[] = {
        {"unsupported",
         {State::Unsupported{"This computer has no battery."}},
         SupportLevel::unsupported,
         std::nullopt,
         "This computer has no battery."},
        {"conflict, service installed",
         {State::Conflict{"AlDente", true}},
         SupportLevel::partial,
         smc,
         conflict},
        {"conflict, no service",
         {State::Conflict{"AlDente", false}},
         SupportLevel::partial,
         smc,
         conflict},
        {"not installed, built-in limit",
         {State::NotInstalled{macOSLimit}},
         SupportLevel::supported,
         std::nullopt,
         builtIn},
        {"needs update, built-in limit",
         {State::NeedsUpdate{macOSLimit}},
         SupportLevel::supported,
         std::nullopt,
         builtIn},
        {"installed, not running, built-in limit",
         {State::InstalledNotRunning{macOSLimit}},
         SupportLevel::supported,
         std::nullopt,
         builtIn},
        {"not installed, unverified",
         {State::NotInstalled{unverified}},
         SupportLevel::partial,
         smc,
         experimental},
        {"installed, not running, unverified",
         {State::InstalledNotRunning{unverified}},
         SupportLevel::partial,
         smc,
         experimental},
        {"needs update, verified",
         {State::NeedsUpdate{verified}},
         SupportLevel::supported,
         smc,
         supported},
        {"running natively at 80",
         {State::Running{status(80, "native"), verified}},
         SupportLevel::supported,
         std::nullopt,
         "Charge service running, limit 80% (held by the system's own charge limit)."},
        {"running through the keys at 80",
         {State::Running{status(80, std::nullopt), macOSLimit}},
         SupportLevel::supported,
         smc,
         "Charge service running, limit 80%."},
        {"running with another mechanism",
         {State::Running{status(55, "Native"), verified}},
         SupportLevel::supported,
         smc,
         "Charge service running, limit 55%."},
        {"running without a limit, natively",
         {State::Running{status(0, "native"), verified}},
         SupportLevel::supported,
         std::nullopt,
         "Charge service running, no limit set."},
        {"running without a limit",
         {State::Running{status(0, std::nullopt), verified}},
         SupportLevel::supported,
         smc,
         "Charge service running, no limit set."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chargeCapability(c.state),
                  (Capability{CapabilityID::chargeLimitControl, c.level, c.provenance, c.detail}))
            << c.name;
    }
}

std::optional<State> probed(AppModel& model) {
    std::optional<State> result;
    model.probeChargeState([&](State state) { result = std::move(state); });
    testing::finishBackgroundWork();
    return result;
}

TEST(ChargeProbe, FindsTheServiceOfTheSimulatedMachine) {
    testing::AppModelFixture fixture;
    SimulatedChargeMachine machine(fixture);
    auto& model = fixture.model();
    QSignalSpy stateSpy(&model, &AppModel::chargeStateDidChange);

    const auto notInstalled = probed(model);
    ASSERT_TRUE(notInstalled);
    EXPECT_EQ(*notInstalled,
              State{State::NotInstalled{Verification{Verification::KeysPresentUnverified{}}}});
    EXPECT_EQ(chargeCapability(*notInstalled).level, SupportLevel::partial);

    machine.install();
    machine.runDaemonPass(80);
    const auto running = probed(model);
    ASSERT_TRUE(running);
    ASSERT_TRUE(std::holds_alternative<State::Running>(running->value));
    EXPECT_EQ(std::get<State::Running>(running->value).status.limit, 80);
    EXPECT_EQ(chargeCapability(*running).detail, "Charge service running, limit 80%.");
    EXPECT_EQ(stateSpy.count(), 0) << "the probe touches no field";
}

TEST(ChargeProbe, AResultForAModelThatIsGoneIsDropped) {
    testing::AppModelFixture fixture;
    SimulatedChargeMachine machine(fixture);
    bool delivered = false;
    fixture.model().probeChargeState([&](State) { delivered = true; });
    fixture.releaseModel();
    testing::finishBackgroundWork();
    EXPECT_FALSE(delivered);
}

TEST(UninstallWindow, EndsAfter120SecondsWhateverHappenedMeanwhile) {
    testing::AppModelFixture fixture;
    auto& model = fixture.model();
    model.setUninstalling(true);
    model.endUninstallWindowLater();
    QSignalSpy spy(&model, &AppModel::uninstallingDidChange);

    fixture.clock.advance(119);
    EXPECT_TRUE(model.uninstalling());
    fixture.clock.advance(1);
    EXPECT_FALSE(model.uninstalling());
    EXPECT_EQ(spy.count(), 1);

    // A second window: the first end to come clears the flag, the later one changes nothing.
    model.setUninstalling(true);
    model.endUninstallWindowLater();
    fixture.clock.advance(60);
    model.endUninstallWindowLater();
    fixture.clock.advance(60);
    EXPECT_FALSE(model.uninstalling());
    fixture.clock.advance(60);
    EXPECT_EQ(spy.count(), 3);
}

TEST(UninstallWindow, AnEndForAModelThatIsGoneChangesNothing) {
    testing::AppModelFixture fixture;
    fixture.model().setUninstalling(true);
    fixture.model().endUninstallWindowLater();
    fixture.releaseModel();
    EXPECT_EQ(fixture.clock.pendingCount(), 0u);
    fixture.clock.advance(120);
}

} // namespace
} // namespace orvane

/*
 * Exercises the charge-limit side of the model: how a state turns into a capability row, how a
 * probe delivers its answer, and how limits, travel mode, installs and uninstalls change the
 * model's fields. Calls into the model return before the slow work is done, so most tests call it,
 * let background work finish, then advance the fixture's clock to let the next round of a waiting
 * loop run. The simulated machine stands in for the service, which reports a limit only once a
 * test runs a daemon pass. Swapping a clock step and a wait changes what a test proves, so keep
 * that order.
 */
#include "OrvaneApp/Model/Charge/ChargeCapability.hpp"
#include "OrvaneApp/Model/Charge/ChargeStateInjection.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "Support/AppModelFixture.hpp"
#include "Support/BackgroundWork.hpp"
#include "Support/SimulatedChargeMachine.hpp"

#include <QSignalSpy>
#include <cmath>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

using State = ChargeControlState;
using testing::SimulatedChargeMachine;
using Verification = ChargeHardwareVerification;

// Sets the limit and the mechanism and leaves the other status fields at their defaults, because
// the rows below differ in these two alone.
ChargeDaemonStatus status(std::int64_t limit, std::optional<std::string> mechanism) {
    ChargeDaemonStatus made;
    made.limit = limit;
    made.mechanism = std::move(mechanism);
    return made;
}

// While the service is not running, the verification picks level, provenance and text. Once it
// runs, the mechanism picks the provenance and the limit picks the text.
TEST(ChargeCapability, RowFollowsTheStateCase) {
    // The row text shows these four steps as the range 80–95%, from the lowest to the highest.
    const Verification macOSLimit{Verification::BuiltInLimit{{80, 85, 90, 95}}};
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
    // The battery's charge files are the kernel's documented interface.
    const auto smc = std::optional(Provenance::publicAPI);

    struct Case {
        const char* name;
        State state;
        SupportLevel level;
        std::optional<Provenance> provenance;
        std::string detail;
    };
    // The pairs of rows matter. A conflict reads the same with or without the service installed.
    // Running at 80 without a mechanism keeps the controller provenance even though its
    // verification is the built-in limit. "Native" with a capital is not taken as "native", so the
    // comparison is exact. A limit of 0 reads as no limit set, not as 0%.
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
    // Comparing whole capabilities also checks the ID. The case name is printed on failure,
    // because the loop would otherwise not show which row broke.
    for (const Case& c : cases) {
        EXPECT_EQ(chargeCapability(c.state),
                  (Capability{CapabilityID::chargeLimitControl, c.level, c.provenance, c.detail}))
            << c.name;
    }
}

// Turns the callback of the probe into a return value. The callback writes to a local by
// reference, so the background work has to finish before this returns. An empty result means that
// the probe never called back.
std::optional<State> probed(AppModel& model) {
    std::optional<State> result;
    model.charge().probeChargeState([&](State state) { result = std::move(state); });
    testing::finishBackgroundWork();
    return result;
}

TEST(ChargeProbe, FindsTheServiceOfTheSimulatedMachine) {
    testing::AppModelFixture fixture;
    SimulatedChargeMachine machine(fixture);
    auto& model = fixture.model();
    // The spy is set up before the first probe, so the count at the end covers both probes.
    QSignalSpy stateSpy(&model.charge(), &ChargeModel::chargeStateDidChange);

    const auto notInstalled = probed(model);
    ASSERT_TRUE(notInstalled);
    EXPECT_EQ(*notInstalled,
              State{State::NotInstalled{Verification{Verification::KeysPresentUnverified{}}}});
    EXPECT_EQ(chargeCapability(*notInstalled).level, SupportLevel::partial);

    // Installing comes before the daemon pass, and the pass gives the second probe a running
    // service with a limit of 80 to find.
    machine.install();
    machine.runDaemonPass(80);
    const auto running = probed(model);
    ASSERT_TRUE(running);
    // Stops the test here if another state came back, because std::get on the wrong alternative
    // would throw instead of giving a readable failure.
    ASSERT_TRUE(std::holds_alternative<State::Running>(running->value));
    EXPECT_EQ(std::get<State::Running>(running->value).status.limit, 80);
    EXPECT_EQ(chargeCapability(*running).detail, "Charge service running, limit 80%.");
    EXPECT_EQ(stateSpy.count(), 0) << "the probe touches no field";
}

// The model is released after the probe starts but before background work is finished, so the
// answer comes back with nobody to receive it. Finishing the work first would deliver the result
// normally and prove nothing.
TEST(ChargeProbe, AResultForAModelThatIsGoneIsDropped) {
    testing::AppModelFixture fixture;
    SimulatedChargeMachine machine(fixture);
    bool delivered = false;
    fixture.model().charge().probeChargeState([&](State) { delivered = true; });
    fixture.releaseModel();
    testing::finishBackgroundWork();
    EXPECT_FALSE(delivered);
}

TEST(UninstallWindow, EndsAfter120SecondsWhateverHappenedMeanwhile) {
    testing::AppModelFixture fixture;
    auto& model = fixture.model();
    // The flag is set by injection because no real uninstall runs here; only the timed end of the
    // window is under test.
    inject(model.charge()).setUninstalling(true);
    model.charge().endUninstallWindowLater();
    // Created after the flag was set, so the first window adds one change to the count: the flag
    // going back to false.
    QSignalSpy spy(&model.charge(), &ChargeModel::uninstallingDidChange);

    // 119 s is the last whole second inside the window, and one more second reaches the 120 s end
    // exactly.
    fixture.clock.advance(119);
    EXPECT_TRUE(model.charge().uninstalling());
    fixture.clock.advance(1);
    EXPECT_FALSE(model.charge().uninstalling());
    EXPECT_EQ(spy.count(), 1);

    // A second window: the first end to come clears the flag, the later one changes nothing.
    inject(model.charge()).setUninstalling(true);
    // Ends are now due 120 s and 180 s after this point, since the second request comes 60 s
    // later. The flag clears at 120 s and the end at 180 s finds it already false. The spy total
    // is 3: one from the first window, one for setting the flag again and one for clearing it.
    model.charge().endUninstallWindowLater();
    fixture.clock.advance(60);
    model.charge().endUninstallWindowLater();
    fixture.clock.advance(60);
    EXPECT_FALSE(model.charge().uninstalling());
    fixture.clock.advance(60);
    EXPECT_EQ(spy.count(), 3);
}

// Releasing the model has to take its pending timer with it, hence the count of 0. Advancing past
// 120 s then shows that nothing still runs against the destroyed model.
TEST(UninstallWindow, AnEndForAModelThatIsGoneChangesNothing) {
    testing::AppModelFixture fixture;
    inject(fixture.model().charge()).setUninstalling(true);
    fixture.model().charge().endUninstallWindowLater();
    fixture.releaseModel();
    EXPECT_EQ(fixture.clock.pendingCount(), 0u);
    fixture.clock.advance(120);
}

// Runs one daemon pass with the limit the model wrote, as the root daemon would read it.
void passWithModelLimit(SimulatedChargeMachine& machine, AppModel& model) {
    // Takes the limit from the model's configuration rather than from the test's request, so after
    // a request for 82 the pass runs with 80.
    machine.runDaemonPass(static_cast<int>(model.charge().chargeConfig().limit));
}

// The state queries of one round of a following loop, answered.
void nextRound(testing::AppModelFixture& fixture) {
    // The clock moves first, because the 2 s timer is what sends the next query; finishing the
    // background work then brings its answer back. In the other order the query would still be
    // open on return.
    fixture.clock.advance(2);
    testing::finishBackgroundWork();
}

// Follows one limit from request to confirmation, then turns it off. The field chargeApplying
// holds the limit still waiting for the service, and is empty when nothing is being waited for.
TEST(SetChargeLimit, FollowsTheSimulatedServiceUntilItHoldsTheLimit) {
    testing::AppModelFixture fixture;
    SimulatedChargeMachine machine(fixture);
    machine.install();
    auto& model = fixture.model();

    // 82 is not used as it stands: the configuration, the message and the waiting field all get
    // 80, while the settings remember the 82 that was asked for.
    model.charge().setChargeLimit(82, false);
    EXPECT_EQ(model.outcomes().lastActionMessage(),
              "Charge limit set to 80%. The service applies it within 20 seconds.");
    EXPECT_EQ(model.settings().chargeCeilingPercent, 82);
    // The settings are already stored when the call returns, in their sanitized form.
    EXPECT_EQ(fixture.services().settingsStore->load(), model.settings().sanitized());
    EXPECT_EQ(model.charge().chargeConfig().limit, 80);
    EXPECT_EQ(model.charge().chargeApplying(), 80);
    testing::finishBackgroundWork();
    EXPECT_EQ(model.charge().chargeApplying(), 80) << "the service has not run since";

    passWithModelLimit(machine, model);
    nextRound(fixture);
    EXPECT_EQ(model.charge().chargeApplying(), std::nullopt);
    ASSERT_TRUE(std::holds_alternative<State::Running>(model.charge().chargeState().value));
    EXPECT_EQ(std::get<State::Running>(model.charge().chargeState().value).status.limit, 80);

    // Turning the limit off is followed like any other limit, so the waiting field becomes 0,
    // which is different from being empty.
    model.charge().setChargeLimit(0, false);
    EXPECT_EQ(model.outcomes().lastActionMessage(), "Charge limit turned off.");
    EXPECT_EQ(model.settings().chargeCeilingPercent, 82) << "the remembered ceiling stays";
    EXPECT_EQ(model.charge().chargeApplying(), 0);
    passWithModelLimit(machine, model);
    // No clock step is needed here, because a following loop sends its first query at once and
    // waits 2 s only between later ones.
    testing::finishBackgroundWork();
    EXPECT_EQ(model.charge().chargeApplying(), std::nullopt);
}

TEST(SetChargeLimit, ANewerLimitTakesOverTheFollowing) {
    testing::AppModelFixture fixture;
    SimulatedChargeMachine machine(fixture);
    machine.install();
    auto& model = fixture.model();
    model.charge().setChargeLimit(90, false);
    // Sent while the loop for 90 is still waiting. The second argument ends up as dischargeToLimit
    // in the configuration.
    model.charge().setChargeLimit(60, true);
    EXPECT_EQ(model.charge().chargeApplying(), 60);
    EXPECT_TRUE(model.charge().chargeConfig().dischargeToLimit);
    // The service now reports 90, which is exactly what the older loop was waiting for, so a loop
    // that ignored the newer request would clear the field here.
    machine.runDaemonPass(90);
    testing::finishBackgroundWork();
    EXPECT_EQ(model.charge().chargeApplying(), 60)
        << "the older loop stops without clearing the field";

    passWithModelLimit(machine, model);
    nextRound(fixture);
    EXPECT_EQ(model.charge().chargeApplying(), std::nullopt);
}

// No service is installed, so 75 is never confirmed. The first query goes out at once, rounds 1 to
// 19 keep the field, and round 20, 40 s after the request, gives up and leaves no timer behind.
TEST(SetChargeLimit, FollowingEndsAfterTwentyRounds) {
    testing::AppModelFixture fixture;
    SimulatedChargeMachine machine(fixture);
    auto& model = fixture.model();
    model.charge().setChargeLimit(75, false);
    testing::finishBackgroundWork();
    for (int round = 1; round < 20; ++round) {
        nextRound(fixture);
        ASSERT_EQ(model.charge().chargeApplying(), 75) << round;
    }
    nextRound(fixture);
    EXPECT_EQ(model.charge().chargeApplying(), std::nullopt);
    EXPECT_EQ(fixture.clock.pendingCount(), 0u);
}

TEST(SetTravelMode, MessagesFollowTheHours) {
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    const double infinite = std::numeric_limits<double>::infinity();
    // 24.9 is cut to 24 in the message rather than rounded to 25. A negative number ends travel
    // mode just as 0 does, while NaN and infinity are refused.
    const std::pair<double, std::string> cases[] = {
        {0, "Travel mode ended; the limit applies again."},
        {24, "Charging to 100% for the next 24 hours, then the limit applies again."},
        {24.9, "Charging to 100% for the next 24 hours, then the limit applies again."},
        {-3, "Travel mode ended; the limit applies again."},
        {notANumber, "Travel mode needs a number of hours; nothing was changed."},
        {infinite, "Travel mode needs a number of hours; nothing was changed."},
    };
    // Each case gets its own fixture, so an end time or audit entry left by an earlier case cannot
    // make a later one pass.
    for (const auto& [hours, message] : cases) {
        testing::AppModelFixture fixture;
        auto& model = fixture.model();
        model.charge().setTravelMode(hours);
        EXPECT_EQ(model.outcomes().lastActionMessage(), message) << hours;
        // An end time exists only for finite hours above zero, which here means 24 and 24.9.
        EXPECT_EQ(model.charge().chargeConfig().travelUntil.has_value(),
                  hours > 0 && std::isfinite(hours))
            << hours;
        // Ending travel mode with 0 or -3 is recorded in the audit too; only the refused values
        // leave no entry.
        EXPECT_EQ(model.audit()->entries(-1, "charge-travel").empty(), !std::isfinite(hours))
            << hours;
    }
}

// Returns the SHA-256 of a file as 64 lower-case hex digits. The whole file is read into memory,
// in binary mode so that no byte is translated. A file that cannot be opened gives the digest of
// empty input rather than an error.
std::string fileDigest(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    // Sized for the largest digest OpenSSL can produce; length then tells how many bytes were
    // really written, 32 for SHA-256.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int index = 0; index < length; ++index) {
        // The width of two keeps leading zeros: a byte of 10 becomes 0a, not a, which would
        // shorten the digest.
        hex += fmt::format("{:02x}", digest[index]);
    }
    return hex;
}

TEST(InstallChargeControl, SetsTheFirstSelectableLimitAndWaitsForTheService) {
    testing::AppModelFixture fixture;
    SimulatedChargeMachine machine(fixture);
    auto services = fixture.services();
    ChargeControlSettings chargeSettings;
    // The digest is taken from the bundled daemon itself, so the manager accepts it. With the
    // fixture's own manager the install is refused, as the next test shows.
    chargeSettings.daemonDigest = fileDigest(fixture.chargePaths().bundledDaemon);
    services.chargeManager = std::make_shared<ChargeControlManager>(
        fixture.chargePaths(), fixture.runner, services.audit, true, true,
        fixture.clock.dateClock(), chargeSettings);
    // This test builds its own model around the replaced manager, so the expectations read this
    // one and not the fixture's model.
    AppModel model(std::move(services), fixture.clock);
    auto settings = model.settings();
    // 75 is below both steps offered by the state injected below, 80 and 85, so the install has to
    // settle on 80.
    settings.chargeCeilingPercent = 75;
    model.setSettings(settings);
    inject(model.charge())
        .setChargeState(
            State{State::NotInstalled{Verification{Verification::BuiltInLimit{{80, 85}}}}});

    // The call returns with the model already busy, before any command has run; the outcome
    // message appears once background work is finished.
    model.charge().installChargeControl(true);
    EXPECT_TRUE(model.charge().chargeBusy());
    testing::finishBackgroundWork();
    // One call to the runner covers the whole install, so the administrator is not asked twice. It
    // is asserted before the outcome is read.
    ASSERT_EQ(fixture.runner->calls.size(), 1u);
    EXPECT_EQ(model.outcomes().lastActionMessage(), "Charge service installed. Limit set to 80%.");
    EXPECT_TRUE(model.charge().chargeStarting());
    // The service never starts: 30 rounds of 2 s, then the wait ends.
    for (int round = 1; round < 30; ++round) {
        nextRound(fixture);
        ASSERT_TRUE(model.charge().chargeStarting()) << round;
    }
    nextRound(fixture);
    EXPECT_FALSE(model.charge().chargeStarting());
    EXPECT_FALSE(model.charge().chargeBusy());
    EXPECT_EQ(model.chargeManager()->currentConfig().limit, 80);
}

TEST(InstallChargeControl, ARefusedInstallIsShownAndEndsTheBusyState) {
    testing::AppModelFixture fixture;
    SimulatedChargeMachine machine(fixture);
    auto& model = fixture.model();
    // The fixture's manager does not accept the daemon beside the application, so the install
    // stops before the runner is called at all.
    model.charge().installChargeControl(true);
    testing::finishBackgroundWork();
    EXPECT_EQ(model.outcomes().lastActionMessage(),
              "The charge daemon beside Kestrin is not the one this build made, so it was not "
              "installed. Reinstall Kestrin and try again.");
    // The refusal is shown at once, but the busy state lasts one more round and clears after 2 s.
    EXPECT_TRUE(model.charge().chargeBusy());
    nextRound(fixture);
    EXPECT_FALSE(model.charge().chargeBusy());
    EXPECT_FALSE(model.charge().chargeStarting());
    EXPECT_TRUE(fixture.runner->calls.empty());
}

TEST(UninstallChargeControl, ACancelledPromptIsShownAndTheWindowStaysOpen) {
    testing::AppModelFixture fixture;
    SimulatedChargeMachine machine(fixture);
    machine.install();
    // Throwing from the runner is how a failed or cancelled command reaches the model, which turns
    // the text into the outcome message.
    fixture.runner->answer = [](const std::string&) {
        throw std::runtime_error("The administrator prompt was cancelled.");
    };
    auto& model = fixture.model();
    model.charge().uninstallChargeControl();
    // The window opens with the request itself, before the prompt has been answered.
    EXPECT_TRUE(model.charge().uninstalling());
    testing::finishBackgroundWork();
    EXPECT_FALSE(model.charge().chargeBusy());
    // The message is optional and is dereferenced on the next line, so the test has to stop here
    // if there is none.
    ASSERT_TRUE(model.outcomes().lastActionMessage());
    EXPECT_NE(model.outcomes().lastActionMessage()->find("cancelled"), std::string::npos)
        << *model.outcomes().lastActionMessage();
    // A failed uninstall ends the busy state but not the window, which closes on its own 120 s
    // timer.
    EXPECT_TRUE(model.charge().uninstalling());
    fixture.clock.advance(120);
    EXPECT_FALSE(model.charge().uninstalling());
}

} // namespace
} // namespace orvane

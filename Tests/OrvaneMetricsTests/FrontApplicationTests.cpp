#include "OrvaneMetrics/Policies/PerformanceProfile.hpp"
#include "OrvaneMetrics/Policies/PolicyFailure.hpp"
#include "OrvaneMetrics/Policies/ProtectedProcessPolicy.hpp"
#include "OrvaneMetrics/Policies/ProtectionContext.hpp"
#include "OrvaneMetricsTests/PolicyTestSupport.hpp"
#include "Support/PrivateXServer.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace orvane {
namespace {

using testing::Desktop;
using testing::EnvironmentValue;
using testing::eventually;
using testing::HelperProcess;
using testing::PrivateXServer;

// The app in front, as this session's X11 display names it: a window of a process of the
// test's own, made the active window on a private X server.
class FrontApplicationTest : public testing::PolicyEngineFixture {
protected:
    void SetUp() override {
        PolicyEngineFixture::SetUp();
        if (server.display().empty()) {
            GTEST_SKIP() << PrivateXServer::program << " could not start";
        }
        display.emplace("DISPLAY", server.display().c_str());
        wayland.emplace("WAYLAND_DISPLAY", nullptr);
        session.emplace("XDG_SESSION_TYPE", "x11");
        desktop.emplace(server.display());
        ASSERT_TRUE(desktop->connected());
        desktop->activate(desktop->window(static_cast<std::uint32_t>(inFront.pid())));
    }

    PrivateXServer server;
    std::optional<EnvironmentValue> display;
    std::optional<EnvironmentValue> wayland;
    std::optional<EnvironmentValue> session;
    std::optional<Desktop> desktop;
    HelperProcess inFront;
    HelperProcess behind;
};

TEST_F(FrontApplicationTest, IsRefusedAManualThrottleAndNeverSuggested) {
    const auto context = ProtectionContext::current();
    EXPECT_TRUE(context.frontmostKnowable);
    EXPECT_EQ(context.frontmostPID, inFront.pid());
    EXPECT_EQ(ProtectedProcessPolicy::evaluate(inFront.sample(), context, true, true),
              ProtectionDecision::protectedFor("This is the app you are using right now."));
    EXPECT_TRUE(
        ProtectedProcessPolicy::evaluate(inFront.sample(), context, false, true).isAllowed());

    // The engine asks the same display itself.
    ProcessPolicyEngine engine(AppPaths(folder.path()), audit, configuration(), {}, std::nullopt);
    try {
        engine.startThrottle(inFront.sample(), 0.5,
                             confirm(PolicyKind::throttle, inFront.identity()), context);
        ADD_FAILURE() << "the app in front was throttled";
    } catch (const PolicyFailure& failure) {
        EXPECT_EQ(failure.reason(), PolicyFailure::Reason::protectedProcess);
        EXPECT_EQ(failure.text(), "This is the app you are using right now.");
    }

    // A busy process in front is left out of the suggestions; the one behind is suggested as
    // working in the background.
    auto snapshot = SystemSnapshot::empty();
    for (auto* helper : {&inFront, &behind}) {
        auto sample = helper->sample();
        sample.executablePath = "/opt/tools/sleep";
        sample.cpuPercent = 80;
        snapshot.processes.push_back(sample);
    }
    snapshot.thermal.state = ThermalStateLevel::serious;
    const auto suggestions =
        PerformanceProfile::builtIn(PerformanceProfileID::quietCool).suggestions(snapshot, context);
    ASSERT_EQ(suggestions.size(), 1U);
    EXPECT_EQ(suggestions.front().target, behind.identity());
    EXPECT_NE(suggestions.front().reason.find("in the background"), std::string::npos);
}

// A manual throttle of a process that comes to the front lets it run while it is there.
TEST_F(FrontApplicationTest, AThrottledProcessRunsFreelyOnceInFront) {
    ProcessPolicyEngine engine(AppPaths(folder.path()), audit, configuration(), {}, std::nullopt);
    engine.startThrottle(behind.sample(), 0.1, confirm(PolicyKind::throttle, behind.identity()),
                         ProtectionContext::current());
    ASSERT_TRUE(eventually([&] { return behind.state() == 'T'; }, std::chrono::seconds(2)));

    desktop->activate(desktop->window(static_cast<std::uint32_t>(behind.pid())));
    // The engine asks for the app in front once a second; after that it only continues it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    while (std::chrono::steady_clock::now() < end) {
        ASSERT_NE(behind.state(), 'T');
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    engine.emergencyReset();
}

} // namespace
} // namespace orvane

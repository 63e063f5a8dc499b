#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Policies/PolicyModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/AppModelServicesFactory.hpp"
#include "OrvaneMetrics/Engine/MetricSeries.hpp"
#include "OrvaneMetrics/Policies/ProcessPolicyEngine.hpp"
#include "Support/PrivateXServer.hpp"
#include "Support/SimulatedMachineModel.hpp"
#include "Support/SleeperProcess.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <unistd.h>

namespace orvane {
namespace {

using testing::Desktop;
using testing::EnvironmentValue;
using testing::PrivateXServer;
using testing::Sleeper;
using testing::SimulatedMachine;
using testing::SimulatedMachineModel;

std::size_t distinctValues(const LiveSeries& series) {
    return std::set<double>(series.values().begin(), series.values().end()).size();
}

// A minute of sampling every 2 s: the engine's first pass (no interval yet) only sets the
// snapshot; each later one grows every live series and writes the history.
TEST(AppModelLife, AMinuteOfSnapshotsMovesEveryLiveFigure) {
    SimulatedMachineModel live;
    auto& model = *live.model;
    QSignalSpy cpuNotified(&model.live(), &LiveModel::cpuLiveDidChange);
    live.start();

    EXPECT_EQ(model.live().snapshot().cpu.intervalSeconds, 0);
    EXPECT_TRUE(model.live().cpuLive().values().empty());
    EXPECT_EQ(cpuNotified.count(), 0);

    live.run(60);

    const std::pair<const char*, const LiveSeries*> series[] = {
        {"cpu", &model.live().cpuLive()},          {"memory", &model.live().memLive()},
        {"receive", &model.live().rxLive()},       {"send", &model.live().txLive()},
        {"power", &model.live().powerLive()},      {"GPU", &model.live().gpuLive()},
        {"temperature", &model.live().tempLive()},
    };
    for (const auto& [name, values] : series) {
        SCOPED_TRACE(name);
        EXPECT_EQ(values->values().size(), 30u);
        EXPECT_GE(distinctValues(*values), 3u);
    }
    EXPECT_EQ(cpuNotified.count(), 30);
    EXPECT_EQ(model.live().snapshot().time.secondsSince1970, live.machine.now().secondsSince1970);
    EXPECT_GT(model.live().snapshot().cpu.totalPercent, 0);
    EXPECT_GT(model.live().snapshot().network.rxBytesPerSec, 0);
    // The engine writes its averages every 10 s.
    EXPECT_GE(live.history(MetricSeries::cpuTotal).size(), 6u);
}

// Each series grows only from what the snapshot has; a memory total of 0 counts as 0 %.
TEST(AppModelLife, ASeriesGrowsOnlyFromReadingsThatHaveAValue) {
    struct Case {
        const char* name;
        SimulatedMachine::Parts parts;
        std::size_t power, gpu, temperature;
        std::optional<double> memory;
    };
    const Case cases[] = {
        {"every reading", {}, 2, 2, 2, std::nullopt},
        {"no power reading", {.powerReading = false}, 0, 2, 2, std::nullopt},
        {"no GPU", {.gpu = false}, 2, 0, 2, std::nullopt},
        {"no temperature sensor", {.temperatureSensor = false}, 2, 2, 0, std::nullopt},
        {"no memory total", {.memoryTotal = false}, 2, 2, 2, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedMachineModel live(c.parts);
        live.start();
        live.run(4);
        const auto& model = *live.model;
        EXPECT_EQ(model.live().cpuLive().values().size(), 2u);
        EXPECT_EQ(model.live().rxLive().values().size(), 2u);
        EXPECT_EQ(model.live().txLive().values().size(), 2u);
        EXPECT_EQ(model.live().memLive().values().size(), 2u);
        EXPECT_EQ(model.live().powerLive().values().size(), c.power);
        EXPECT_EQ(model.live().gpuLive().values().size(), c.gpu);
        EXPECT_EQ(model.live().tempLive().values().size(), c.temperature);
        if (c.memory) {
            EXPECT_EQ(model.live().memLive().values().back(), *c.memory);
        }
    }
}

// Shown twice, the field notifies once; the engine hears every call and sleeps at the
// background interval once no window is left.
TEST(AppModelLife, WindowVisibilityReachesTheEngineOnEveryCall) {
    SimulatedMachineModel live;
    auto& model = *live.model;
    live.start();
    QSignalSpy notified(&model, &AppModel::windowIsVisibleDidChange);

    model.windowVisible(true);
    model.windowVisible(true);
    EXPECT_EQ(notified.count(), 1);
    model.windowVisible(false);
    model.waitForEngineHandOff();
    live.run(2);
    model.windowVisible(true);
    model.waitForEngineHandOff();
    live.run(2);

    const auto sleeps = live.machine.sleeps();
    ASSERT_EQ(sleeps.size(), 3u);
    EXPECT_EQ(sleeps[1], 10);
    EXPECT_EQ(sleeps[2], 2);
}

// Shutdown waits for the engine's stop, so the last interval's averages are in the store
// when it returns, and nothing reaches the model afterwards.
TEST(AppModelLife, ShutdownWritesThePendingHistoryBeforeItReturns) {
    SimulatedMachineModel live;
    auto& model = *live.model;
    live.start();
    live.run(62);
    const Date last = live.machine.now();
    const auto written = [&] {
        const auto points = live.history(MetricSeries::cpuTotal);
        return std::any_of(points.begin(), points.end(), [&](const SamplePoint& point) {
            return point.time.secondsSince1970 == last.secondsSince1970;
        });
    };
    ASSERT_FALSE(written()); // the 62 s pass is between two 10-second writes

    model.shutdown();

    EXPECT_TRUE(written());
    EXPECT_TRUE(model.policies().activePolicies().empty());
    EXPECT_FALSE(model.engine()->isRunning());
    const auto cpuValues = model.live().cpuLive().values().size();
    QCoreApplication::processEvents();
    EXPECT_EQ(model.live().cpuLive().values().size(), cpuValues);
    EXPECT_EQ(model.live().snapshot().time.secondsSince1970, last.secondsSince1970);
}

// A pass that hangs keeps the engine from stopping: shutdown still returns at its bound, and
// the engine writes its history once the pass ends.
TEST(AppModelLife, ShutdownReturnsAtItsBoundWhileTheEngineHangs) {
    static_assert(AppModel::shutdownWait == std::chrono::seconds(2));
    SimulatedMachineModel live;
    live.start();
    live.run(12);
    live.machine.holdNextPass();
    live.fixture.clock.advance(2);
    live.machine.advance(2);
    live.machine.waitUntilHeld();
    const Date held = live.machine.now();

    live.model->shutdown(std::chrono::milliseconds(0));

    EXPECT_TRUE(live.model->policies().activePolicies().empty());
    EXPECT_NE(live.model->live().snapshot().time.secondsSince1970, held.secondsSince1970);
    live.machine.letGo();
    const auto timeSeries = live.model->timeSeries();
    live.model.reset(); // joins the engine's stop
    const auto points = timeSeries->query(MetricSeries::cpuTotal, "", Date(0),
                                          held.addingSeconds(1), SeriesResolution::raw);
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.back().time.secondsSince1970, held.secondsSince1970);
}

// The app in front, as this session's X11 display names it, reaches the model with each
// snapshot: a window of a process of the test's own is made the active one on a private X
// server, then another.
TEST(AppModelLife, TheAppInFrontComesWithEachSnapshot) {
    PrivateXServer server;
    if (server.display().empty()) {
        GTEST_SKIP() << PrivateXServer::program << " could not start";
    }
    // Set before the model's threads start, as they read them.
    const EnvironmentValue display("DISPLAY", server.display().c_str());
    const EnvironmentValue wayland("WAYLAND_DISPLAY", nullptr);
    const EnvironmentValue session("XDG_SESSION_TYPE", "x11");
    Desktop desktop(server.display());
    ASSERT_TRUE(desktop.connected());
    SimulatedMachineModel live;
    const auto& policies = live.model->policies();
    Sleeper inFront{Sleeper::programIn(live.fixture.folder.path())};
    Sleeper next{Sleeper::programIn(live.fixture.folder.path())};
    desktop.activate(desktop.window(static_cast<std::uint32_t>(inFront.pid())));

    EXPECT_FALSE(policies.protection().frontmostKnowable) << "before the first snapshot";
    EXPECT_EQ(policies.protection().frontmostPID, std::nullopt);
    EXPECT_EQ(policies.protection().selfPID, ::getpid());
    EXPECT_EQ(policies.protection().currentUID, ::getuid());
    EXPECT_EQ(policies.throttlingLimitations(),
              ProcessPolicyEngine::throttlingLimitationsFor(false));

    live.start();
    EXPECT_TRUE(policies.protection().frontmostKnowable);
    EXPECT_EQ(policies.protection().frontmostPID, inFront.pid());
    EXPECT_EQ(policies.throttlingLimitations(), ProcessPolicyEngine::throttlingLimitations);

    desktop.activate(desktop.window(static_cast<std::uint32_t>(next.pid())));
    live.run(2);
    EXPECT_EQ(policies.protection().frontmostPID, next.pid());
    EXPECT_EQ(policies.protection().selfPID, ::getpid());
}

} // namespace
} // namespace orvane

/*
 * Runs a MetricsEngine on the fixture's fake machine and checks what reaches its snapshots,
 * streams and stores. Most tests call sampleOnce() with a time of their choice, so minutes or
 * hours pass without waiting; those about the loop call start() and meet it at the fake sleep.
 * Subscribing takes effect later than the call that asks for it, so tests call latest() as a
 * barrier before they rely on a subscription or check that a stream is empty.
 */
#include "EngineFixture.hpp"
#include "OrvaneMetrics/Capability/CapabilityProbe.hpp"
#include "OrvaneMetrics/Engine/MetricSeries.hpp"
#include "OrvaneMetrics/Engine/MetricsEngineEnvironment.hpp"
#include "OrvaneMetrics/SystemHealth/StorageHealth.hpp"
#include "Support/TemporaryFolder.hpp"

#include <chrono>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::EngineFixture;

// Reads raw rows over a range wide enough for the test clock. A flush adds one row to a series, so
// the length of the result also tells how many flushes wrote it.
std::vector<double> stored(TimeSeriesStore& store, const std::string& metric,
                           const std::string& entity = "") {
    std::vector<double> values;
    for (const auto& point :
         store.query(metric, entity, Date(0), Date(1e10), SeriesResolution::raw)) {
        values.push_back(point.value);
    }
    return values;
}

ProcessSample process(std::int32_t pid, std::uint64_t startTime, const std::string& app, double cpu,
                      std::uint64_t memory) {
    ProcessSample sample;
    sample.identity = ProcessIdentity{pid, startTime};
    sample.name = app;
    // The application takes the process's name, so processes with different names count as
    // separate applications.
    sample.appName = app;
    sample.cpuPercent = cpu;
    sample.memoryBytes = memory;
    return sample;
}

struct StartupGapCase {
    double historyInterval;
    double secondsSinceNewestRow;
    bool minuteTable;
    bool gap;
};

// Also the case's test name.
void PrintTo(const StartupGapCase& c, std::ostream* stream) {
    *stream << "Every" << c.historyInterval << "s_" << (c.minuteTable ? "Minute" : "Raw") << "Row"
            << c.secondsSinceNewestRow << "sOld_" << (c.gap ? "Gap" : "NoGap");
}

class EngineStartupGap : public ::testing::TestWithParam<StartupGapCase> {};

// The cases put the threshold at 120 s for a 10 s history interval and at 180 s for a 30 s one. An
// age of exactly the threshold is not yet a gap; one second more is.
TEST_P(EngineStartupGap, RecordedOnlyBeyondTheThreshold) {
    const auto& c = GetParam();
    EngineFixture fixture;
    // 50,040 is 834 * 60, so a minute bucket starts exactly at the row's time and the gap has the
    // same start whichever table it is found in.
    const Date newest(50'040); // a whole minute
    if (c.minuteTable) {
        // Only a minute bucket is left: the raw rows are rolled up, then pruned.
        fixture.store->record({{"cpu.total", 5, "%"}}, newest);
        // Two minutes on, the row's minute is over and can be rolled up. This must come before the
        // prune, which would otherwise leave nothing to find.
        fixture.store->rollup(newest.addingSeconds(120));
        RetentionPolicy rawGone;
        rawGone.rawSeconds = 1;
        fixture.store->prune(rawGone, newest.addingSeconds(120));
        ASSERT_EQ(fixture.db->scalar("SELECT COUNT(*) FROM ts_raw").intValue(), 0);
    } else {
        fixture.store->record({{"cpu.total", 5, "%"}}, newest);
    }
    // Set before the engine starts, because the clock's time at the start becomes the end of the
    // gap.
    fixture.now = newest.addingSeconds(c.secondsSinceNewestRow);
    MetricsEngineConfiguration configuration;
    configuration.historyInterval = c.historyInterval;
    auto engine = fixture.engine(configuration);
    engine->start();
    engine->stop();
    const auto gaps = fixture.store->gaps(Date(0), Date(1e10));
    if (c.gap) {
        ASSERT_EQ(gaps.size(), 1u);
        EXPECT_EQ(gaps[0].start, newest);
        EXPECT_EQ(gaps[0].end, fixture.now);
        EXPECT_EQ(gaps[0].reason, "Kestrin was not running");
    } else {
        EXPECT_TRUE(gaps.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Thresholds, EngineStartupGap,
                         ::testing::Values(StartupGapCase{10, 121, false, true},
                                           StartupGapCase{10, 120, false, false},
                                           StartupGapCase{10, 121, true, true},
                                           StartupGapCase{30, 180, false, false},
                                           StartupGapCase{30, 181, false, true}),
                         ::testing::PrintToStringParamName());

// Without a newest row there is no time to measure a gap from, so a first run must not record one.
TEST(Engine, NoStartupGapWithAnEmptyStore) {
    EngineFixture fixture;
    auto engine = fixture.engine();
    engine->start();
    engine->stop();
    EXPECT_TRUE(fixture.store->gaps(Date(0), Date(1e10)).empty());
}

struct SuspensionCase {
    double secondsApart;
    bool gap;
};

// Also the case's test name.
void PrintTo(const SuspensionCase& c, std::ostream* stream) {
    *stream << "Apart" << c.secondsApart << "s_" << (c.gap ? "Gap" : "NoGap");
}

class EngineSuspension : public ::testing::TestWithParam<SuspensionCase> {};

// Intervals 2 s and 10 s make the threshold 30 s; the history interval is long, so the only
// flushes are the first pass's and stop's.
TEST_P(EngineSuspension, GapEmptiesTheRunningAverages) {
    const auto& c = GetParam();
    EngineFixture fixture;
    MetricsEngineConfiguration configuration;
    configuration.historyInterval = 1000;
    auto engine = fixture.engine(configuration);
    engine->sampleOnce(fixture.now);
    // From here the passes differ in anonymous memory, 4000 kB and then 8000 kB, so the stored
    // average shows which of them were counted.
    fixture.writeMemory("normal", 4000);
    const auto before = fixture.now.addingSeconds(10);
    engine->sampleOnce(before);
    fixture.writeMemory("normal", 8000);
    fixture.now = before.addingSeconds(c.secondsApart);
    engine->sampleOnce(fixture.now);
    engine->stop();

    const auto gaps = fixture.store->gaps(Date(0), Date(1e10));
    const auto appMemory = stored(*fixture.store, MetricSeries::memApp);
    // One row from the first pass's flush and one from stop(). A gap must not write the discarded
    // 4000 kB as a row of its own.
    ASSERT_EQ(appMemory.size(), 2u);
    if (c.gap) {
        ASSERT_EQ(gaps.size(), 1u);
        EXPECT_EQ(gaps[0].start, before);
        EXPECT_EQ(gaps[0].end, fixture.now);
        EXPECT_EQ(gaps[0].reason, "Sampling was suspended (sleep or the app was paused)");
        // The 4000 kB taken before the gap is gone, and the pass that found the gap is the first
        // of the new average.
        EXPECT_EQ(appMemory[1], 8000.0 * 1024);
    } else {
        EXPECT_TRUE(gaps.empty());
        // (4000 + 8000) / 2 kB: both passes since the first flush count.
        EXPECT_EQ(appMemory[1], 6000.0 * 1024);
    }
}

INSTANTIATE_TEST_SUITE_P(Threshold, EngineSuspension,
                         ::testing::Values(SuspensionCase{31, true}, SuspensionCase{29, false}),
                         ::testing::PrintToStringParamName());

TEST(Engine, FlushWritesTheSeriesOfThePasses) {
    EngineFixture fixture;
    fixture.writeMemory("critical");
    fixture.sensors->fanList = {FanReading{0, 1200, {}, {}}, FanReading{1, 1800, {}, {}}};
    fixture.processes = {process(10, 1, "Editor", 40, 1000), process(11, 1, "Idle", 0.5, 0)};
    MetricsEngineConfiguration configuration;
    configuration.historyInterval = 10;
    auto engine = fixture.engine(configuration);
    engine->sampleOnce(fixture.now);
    // Ten seconds is the history interval, so this pass flushes as well and the series below hold
    // two rows each.
    fixture.now = fixture.now.addingSeconds(10);
    engine->sampleOnce(fixture.now);

    EXPECT_EQ(stored(*fixture.store, MetricSeries::memPressure), (std::vector<double>{4, 4}));
    EXPECT_EQ(stored(*fixture.store, MetricSeries::fanRPM, "0"), (std::vector<double>{1200, 1200}));
    EXPECT_EQ(stored(*fixture.store, MetricSeries::fanRPM, "1"), (std::vector<double>{1800, 1800}));
    // The first flush runs before any process pass has been stored.
    EXPECT_EQ(stored(*fixture.store, MetricSeries::appCPU, "Editor"), (std::vector<double>{40}));
    // With 0.5 percent CPU and no memory, this application falls below the floors for application
    // series and gets no rows.
    EXPECT_TRUE(stored(*fixture.store, MetricSeries::appCPU, "Idle").empty());
    EXPECT_TRUE(stored(*fixture.store, MetricSeries::appMemory, "Idle").empty());
    for (const auto* metric : {MetricSeries::batteryPercent, MetricSeries::batteryPower,
                               MetricSeries::batteryHealth, MetricSeries::batteryCycles}) {
        EXPECT_TRUE(stored(*fixture.store, metric).empty()) << metric;
    }
}

// A new subscriber is handed the latest snapshot if there is one, so it need not wait for the next
// pass. Before the first pass there is nothing to hand over and the stream starts empty.
TEST(Engine, LateSubscriberReceivesTheLatestSnapshotOnce) {
    EngineFixture fixture;
    auto engine = fixture.engine();
    auto early = engine->snapshots();
    engine->latest(); // the registration has run
    EXPECT_FALSE(early.tryNext());

    const auto first = engine->sampleOnce(fixture.now);
    EXPECT_EQ(early.next(10s)->time, first.time);

    auto late = engine->snapshots();
    EXPECT_EQ(late.next(10s), first);
    // A second copy of the same snapshot would have arrived by the time this returns.
    engine->latest();
    EXPECT_FALSE(late.tryNext());

    fixture.now = fixture.now.addingSeconds(2);
    const auto second = engine->sampleOnce(fixture.now);
    EXPECT_EQ(late.next(10s), second);
    EXPECT_EQ(early.next(10s), second);
}

// The snapshot stream holds one value and a newer one replaces it. A reader that falls five passes
// behind gets the fifth and then finds the stream empty.
TEST(Engine, SlowConsumerSeesOnlyTheNewestSnapshot) {
    EngineFixture fixture;
    auto engine = fixture.engine();
    auto stream = engine->snapshots();
    for (int pass = 0; pass < 5; ++pass) {
        fixture.now = fixture.now.addingSeconds(2);
        engine->sampleOnce(fixture.now);
    }
    EXPECT_EQ(stream.next(10s)->time, fixture.now);
    EXPECT_FALSE(stream.tryNext());
}

// Stopping must end the streams even when the loop was never started, or a consumer blocked in
// next() would not return.
TEST(Engine, StopFinishesEveryStreamAndFlushes) {
    EngineFixture fixture;
    auto engine = fixture.engine();
    auto first = engine->snapshots();
    auto second = engine->snapshots();
    auto alerts = engine->alerts();
    engine->stop();
    EXPECT_FALSE(first.next(10s));
    EXPECT_FALSE(second.next(10s));
    EXPECT_FALSE(alerts.next(10s));
    EXPECT_TRUE(first.hasEnded());
    EXPECT_TRUE(alerts.hasEnded());
    // Never started: the flush still ran, with nothing to write.
    EXPECT_TRUE(fixture.store->metrics().empty());

    // stop() is not final: a pass can still be run by hand, and a new subscriber gets its
    // snapshot.
    engine->sampleOnce(fixture.now);
    auto again = engine->snapshots();
    EXPECT_TRUE(again.next(10s));
}

// Unlike snapshots, alerts are not replayed: a subscriber that registers after the pass does not
// see the alert it raised.
TEST(Engine, AlertsReachOnlySubscribersRegisteredBeforeThem) {
    EngineFixture fixture;
    auto engine = fixture.engine({}, false);
    // Sets the normal level to rise from; the alert comes from the change to warning.
    engine->sampleOnce(fixture.now);
    fixture.writeMemory("warning");
    auto before = engine->alerts();
    // Makes sure the subscription is in place before the pass that raises the alert.
    engine->latest();
    fixture.now = fixture.now.addingSeconds(2);
    engine->sampleOnce(fixture.now);
    auto after = engine->alerts();
    engine->latest();
    const auto alert = before.next(10s);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->kind, "memory-pressure");
    EXPECT_FALSE(after.tryNext());
}

// The window is 1800 s, and a repeat exactly 1800 s after the first is delivered. Running the
// cases with and without a store shows that the engine keeps to it by its own memory too.
struct DedupeCase {
    bool withStore;
    double secondsAfterFirst;
    bool delivered;
};

// Also the case's test name.
void PrintTo(const DedupeCase& c, std::ostream* stream) {
    *stream << (c.withStore ? "WithStore" : "WithoutStore") << "_After" << c.secondsAfterFirst
            << "s_" << (c.delivered ? "Delivered" : "Dropped");
}

class EngineAlertDedupe : public ::testing::TestWithParam<DedupeCase> {};

// Memory pressure rising from normal to warning raises "memory-pressure" each time.
TEST_P(EngineAlertDedupe, RepeatOfAKindWithinTheWindowIsDropped) {
    const auto& c = GetParam();
    EngineFixture fixture;
    auto engine = fixture.engine({}, c.withStore);
    auto alerts = engine->alerts();
    const auto start = fixture.now;
    engine->sampleOnce(start);
    fixture.writeMemory("warning");
    engine->sampleOnce(start.addingSeconds(1));
    // Takes the first alert out of the stream, so that whatever tryNext() finds later can only be
    // the repeat.
    ASSERT_TRUE(alerts.next(10s));

    fixture.writeMemory("normal");
    // The level has to go back to normal in between, since staying at warning is not a new rise.
    // This pass comes two seconds before the repeat.
    engine->sampleOnce(start.addingSeconds(c.secondsAfterFirst - 1));
    fixture.writeMemory("warning");
    // The first alert was raised at start + 1, so the two are exactly secondsAfterFirst apart.
    engine->sampleOnce(start.addingSeconds(1 + c.secondsAfterFirst));
    engine->latest();
    const auto repeat = alerts.tryNext();
    EXPECT_EQ(repeat.has_value(), c.delivered);
    if (c.withStore) {
        // A dropped repeat is not stored either.
        EXPECT_EQ(fixture.alertStore->recent(-1, true).size(), c.delivered ? 2u : 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Window, EngineAlertDedupe,
    ::testing::Values(DedupeCase{false, 1799, false}, DedupeCase{false, 1800, true},
                      DedupeCase{false, 1801, true}, DedupeCase{true, 1799, false},
                      DedupeCase{true, 1800, true}, DedupeCase{true, 1801, true}),
    ::testing::PrintToStringParamName());

// The second engine has no memory of the first one's alert, so only the shared store can tell it
// that the same kind was raised 100 s earlier, well within the window.
TEST(Engine, AlertStoredByAnEarlierRunSuppressesTheRepeat) {
    EngineFixture fixture;
    {
        auto earlier = fixture.engine();
        earlier->sampleOnce(fixture.now);
        fixture.writeMemory("warning");
        earlier->sampleOnce(fixture.now.addingSeconds(1));
    }
    // Back to normal before the new engine's first pass, so that it sees a rise of its own and
    // would raise the alert if nothing held it back.
    fixture.writeMemory("normal");
    auto engine = fixture.engine();
    auto alerts = engine->alerts();
    engine->sampleOnce(fixture.now.addingSeconds(100));
    fixture.writeMemory("warning");
    engine->sampleOnce(fixture.now.addingSeconds(101));
    engine->latest();
    EXPECT_FALSE(alerts.tryNext());
    EXPECT_EQ(fixture.alertStore->recent(-1, true).size(), 1u);
}

// Passes between two process reads carry the last list, its applications and the time it was read.
// The reads happen at 0 and 4.96 s, so four passes make two reads.
TEST(Engine, ProcessesAreReadOnTheirOwnSchedule) {
    EngineFixture fixture;
    fixture.processes = {process(10, 1, "Editor", 40, 1000)};
    MetricsEngineConfiguration configuration;
    configuration.processInterval = 5;
    auto engine = fixture.engine(configuration);
    const auto start = fixture.now;
    const auto first = engine->sampleOnce(start);
    EXPECT_EQ(first.processesSampledAt, start);
    EXPECT_EQ(first.overhead.cpuPercent, 0);
    // Emptied so that a pass which read again would show no processes.
    fixture.processes.clear();
    const auto between = engine->sampleOnce(start.addingSeconds(2));
    EXPECT_EQ(between.processesSampledAt, start);
    EXPECT_EQ(between.processes.size(), 1u);
    EXPECT_EQ(between.apps, first.apps);
    // A read is due slightly before the full 5 s: not yet at 4.94 s, but at 4.96 s. A pass that
    // comes a little early is thus not made to wait for another whole pass.
    const auto tooEarly = engine->sampleOnce(start.addingSeconds(4.94));
    EXPECT_EQ(tooEarly.processesSampledAt, start);
    const auto due = engine->sampleOnce(start.addingSeconds(4.96));
    EXPECT_EQ(due.processesSampledAt, start.addingSeconds(4.96));
    EXPECT_TRUE(due.processes.empty());
    EXPECT_EQ(fixture.processReads, 2);
}

// A new reading is blended with the last one according to the time between them, and a pass before
// the sensor interval is up repeats the old value without asking the source.
TEST(Engine, SensorsAreSmoothedBetweenCloseReadings) {
    EngineFixture fixture;
    MetricsEngineConfiguration configuration;
    configuration.sensorInterval = 5;
    auto engine = fixture.engine(configuration);
    fixture.sensors->readings = {SensorReading{"cpu", SensorGroup::cpu, 50, Provenance::publicAPI}};
    const auto start = fixture.now;
    engine->sampleOnce(start);
    fixture.sensors->readings[0].celsius = 60;
    const auto between = engine->sampleOnce(start.addingSeconds(2));
    EXPECT_EQ(fixture.sensors->reads, 1);
    const auto smoothed = engine->sampleOnce(start.addingSeconds(5));
    EXPECT_EQ(fixture.sensors->reads, 2);
    ASSERT_TRUE(smoothed.thermal.cpuTemperature.value);
    // The value fits 50 + 10 * (1 - e^(-5/10)), about 53.93: five seconds after 50, a reading of
    // 60 has moved the result some 39 percent of the way.
    EXPECT_NEAR(*smoothed.thermal.cpuTemperature.value, 53.93, 0.01);
    EXPECT_EQ(between.thermal.cpuTemperature.value, 50);

    // The last reading was at 5 s, so this one comes 60 s later and is taken as it is. Blending
    // would leave it just short of 60, which the exact comparison would catch.
    const auto late = engine->sampleOnce(start.addingSeconds(65));
    EXPECT_EQ(late.thermal.cpuTemperature.value, 60);
}

TEST(Engine, SwitchingUndocumentedSensorsReadsThemAtTheNextPass) {
    EngineFixture fixture;
    MetricsEngineConfiguration configuration;
    configuration.sensorInterval = 60;
    configuration.readUndocumentedSensors = false;
    auto engine = fixture.engine(configuration);
    engine->sampleOnce(fixture.now);
    // An update that changes only the thresholds must keep the sampler: the count of samplers
    // stays at 1.
    auto thresholdsOnly = configuration;
    thresholdsOnly.thresholds.runawayCPUPercent = 50;
    engine->update(thresholdsOnly);
    engine->sampleOnce(fixture.now.addingSeconds(2));
    EXPECT_EQ(fixture.thermalSamplersMade, 1);
    EXPECT_EQ(fixture.sensors->reads, 0);

    auto flipped = thresholdsOnly;
    flipped.readUndocumentedSensors = true;
    engine->update(flipped);
    // Only 4 s of the 60 s sensor interval have passed. The switch makes a new sampler and has it
    // read at once instead of waiting for the interval.
    engine->sampleOnce(fixture.now.addingSeconds(4));
    EXPECT_EQ(fixture.thermalSamplersMade, 2);
    EXPECT_EQ(fixture.sensors->reads, 1);
    EXPECT_EQ(engine->configuration(), flipped);
}

// An interval of 0 would make the loop spin and NaN cannot be waited for, so update() replaces
// both before storing them. The foreground interval, in use from the outset, goes from 0 to 1 s.
TEST(Engine, UpdateMakesIntervalsUsable) {
    EngineFixture fixture;
    auto engine = fixture.engine();
    MetricsEngineConfiguration broken;
    broken.foregroundInterval = 0;
    broken.backgroundInterval = std::nan("");
    engine->update(broken);
    EXPECT_EQ(engine->configuration(), broken.withUsableIntervals());
    EXPECT_EQ(engine->currentInterval(), 1);
}

// An unknown verdict is asked about again after 120 s, a known one after 3600 s. The hour counts
// from the latest check, at 120 s, so the third check comes at 3720 s and not at 3719 s.
TEST(Engine, UnknownDriveVerdictIsCheckedAgainAfterTwoMinutes) {
    EngineFixture fixture;
    fixture.verdict = StorageHealthReport::Verdict::unknown;
    auto engine = fixture.engine();
    const auto start = fixture.now;
    engine->sampleOnce(start);
    EXPECT_EQ(fixture.driveChecks, 1);
    EXPECT_EQ(engine->storageHealth()->verdict, StorageHealthReport::Verdict::unknown);
    engine->sampleOnce(start.addingSeconds(119));
    EXPECT_EQ(fixture.driveChecks, 1);
    fixture.verdict = StorageHealthReport::Verdict::verified;
    engine->sampleOnce(start.addingSeconds(120));
    EXPECT_EQ(fixture.driveChecks, 2);
    EXPECT_EQ(engine->storageHealth()->verdict, StorageHealthReport::Verdict::verified);
    engine->sampleOnce(start.addingSeconds(120 + 3599));
    EXPECT_EQ(fixture.driveChecks, 2);
    engine->sampleOnce(start.addingSeconds(120 + 3600));
    EXPECT_EQ(fixture.driveChecks, 3);
}

// A drive only root may open stays closed however often it is asked: hourly, not every two
// minutes.
TEST(Engine, ADriveThatNeedsTheHelperIsNotAskedAgainSoon) {
    EngineFixture fixture;
    fixture.verdict = StorageHealthReport::Verdict::unknown;
    // The verdict is the same unknown as in the test before; this note alone moves the next check
    // from two minutes to an hour.
    fixture.driveNote = StorageHealth::needsHelperNote;
    auto engine = fixture.engine();
    const auto start = fixture.now;
    engine->sampleOnce(start);
    EXPECT_EQ(engine->storageHealth()->note,
              "Drive health needs the system helper: install it under Settings \u203a System "
              "helper");
    // A plain unknown verdict would be checked again at this pass.
    engine->sampleOnce(start.addingSeconds(120));
    engine->sampleOnce(start.addingSeconds(3599));
    EXPECT_EQ(fixture.driveChecks, 1);
    engine->sampleOnce(start.addingSeconds(3600));
    EXPECT_EQ(fixture.driveChecks, 2);
}

TEST(Engine, StartTwiceRunsOneLoop) {
    EngineFixture fixture;
    auto engine = fixture.engine();
    engine->start();
    engine->start();
    // Once a sleep has been asked for, the loop has done its first pass.
    fixture.sleeper.waitForSleeps(1);
    EXPECT_TRUE(engine->isRunning());
    engine->stop();
    EXPECT_FALSE(engine->isRunning());
    // Read after stop(), when the loop can ask for no more sleeps. A second loop would have added
    // a request of its own.
    EXPECT_EQ(fixture.sleeper.requested().size(), 1u);
    EXPECT_EQ(engine->latest().time, fixture.now);
}

// The change comes while the loop is in its first sleep, which keeps the 2 s it was asked for.
// Only after the release does the loop pick its next length, now 10 s.
TEST(Engine, BackgroundIntervalTakesEffectAtTheNextSleep) {
    EngineFixture fixture;
    auto engine = fixture.engine();
    engine->start();
    fixture.sleeper.waitForSleeps(1);
    engine->setForeground(false);
    fixture.sleeper.releaseOne();
    const auto sleeps = fixture.sleeper.waitForSleeps(2);
    engine->stop();
    EXPECT_EQ(sleeps, (std::vector<double>{2, 10}));
}

TEST(Engine, OverheadAveragesFromTheLatestStart) {
    EngineFixture fixture;
    auto engine = fixture.engine();
    fixture.counters = ProcessCounters{};
    fixture.counters->cpuNanos = 1'000'000'000;
    fixture.counters->footprint = 5'000'000;
    engine->start();
    // Waits until the loop has read its starting counters. Changing them earlier could move the
    // base of the average, and would also be a race with the loop's thread.
    fixture.sleeper.waitForSleeps(1);
    fixture.counters->cpuNanos = 2'000'000'000;
    auto overhead = engine->sampleOnce(fixture.now.addingSeconds(10)).overhead;
    // From 1 to 2 billion ns is one second of CPU time over 10 s, hence 10 percent.
    EXPECT_DOUBLE_EQ(overhead.cpuPercent, 10);
    EXPECT_EQ(overhead.residentBytes, 5'000'000u);
    engine->stop();

    fixture.now = fixture.now.addingSeconds(1000);
    fixture.counters->cpuNanos = 5'000'000'000;
    engine->start();
    // The sleeper still counts the first loop's request, so the second loop's first sleep is
    // number 2.
    fixture.sleeper.waitForSleeps(2);
    fixture.counters->cpuNanos = 5'500'000'000;
    overhead = engine->sampleOnce(fixture.now.addingSeconds(10)).overhead;
    // Half a second over 10 s. Measured from the first start it would be 4.5 s over 1010 s, below
    // half a percent.
    EXPECT_DOUBLE_EQ(overhead.cpuPercent, 5);
    engine->stop();
}

// Destroying the engine has to stop a loop that is still asleep, which works because the fake
// sleep gives way to the stop request. The snapshot already queued is still delivered before the
// stream ends.
TEST(Engine, DestroyingAStartedEngineEndsItsStreams) {
    EngineFixture fixture;
    auto engine = fixture.engine();
    auto stream = engine->snapshots();
    engine->start();
    fixture.sleeper.waitForSleeps(1);
    engine.reset();
    EXPECT_TRUE(stream.next(10s));
    EXPECT_FALSE(stream.next(10s));
}

// completed() fills in the callbacks left unset. Both sides probe the same root, so the test holds
// whatever the probe answers and fails only if the sampler is made without asking it.
TEST(Engine, TheDefaultThermalSamplerIsMadeForTheProbedChip) {
    testing::TemporaryFolder root;
    MetricsEngineEnvironment environment;
    environment.root = root.path().string();
    const auto sampler = environment.completed().makeThermalSampler(true);
    EXPECT_EQ(sampler.isAppleSilicon, CapabilityProbe::hardware(root.path()).isAppleSilicon);
}

} // namespace
} // namespace orvane

/*
 * Checks the state that is kept between detector runs: which points enter each history, how far
 * apart they are, and when they are dropped. Each test drives one `DetectorRuns` through a series
 * of snapshots with made-up times and then looks straight into its public histories. Alerts leave
 * through a callback, which the tests collect in a list. Times must move forward from call to
 * call, because spacing is judged against the points already stored.
 */
#include "OrvaneMetrics/Engine/DetectorRuns.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// Process id and start time together make the identity, and the histories are keyed by both: id 7
// started at 1 is "7:1".
ProcessSample process(std::int32_t pid, std::uint64_t startTime, double cpu) {
    ProcessSample sample;
    sample.identity = ProcessIdentity{pid, startTime};
    sample.name = "worker";
    sample.appName = "worker";
    sample.cpuPercent = cpu;
    return sample;
}

SystemSnapshot withProcesses(std::vector<ProcessSample> processes) {
    auto snapshot = SystemSnapshot::empty();
    snapshot.processes = std::move(processes);
    return snapshot;
}

// Gathers raised alerts in order. The callback holds a pointer to this object, so the object must
// outlive each run that uses it.
struct Collected {
    std::vector<SystemAlert> alerts;
    DetectorRuns::Raise raise() {
        return [this](const SystemAlert& alert) { alerts.push_back(alert); };
    }
};

TEST(EngineDetectorRuns, ProcessIsForgottenAfterSixQuietPoints) {
    DetectorRuns runs;
    Collected collected;
    const AlertThresholds thresholds; // runaway at 90 %
    // Three points over the limit start the history, then six quiet ones follow.
    const std::vector<double> shares{95, 95, 95, 10, 10, 10, 10, 10, 10};
    double t = 0;
    for (std::size_t pass = 0; pass < shares.size(); ++pass, t += 5) {
        runs.runProcesses(withProcesses({process(7, 1, shares[pass])}), Date(t), thresholds,
                          collected.raise());
        const bool followed = runs.processCPUHistory.contains("7:1");
        // The sixth quiet point is pass 8, the last one, and the entry goes in that same run. Up
        // to pass 7, with five quiet points, it must still be there.
        EXPECT_EQ(followed, pass + 1 < shares.size()) << "pass " << pass;
    }
    // A quiet process that is not followed must not start a history, or each idle process would
    // get one.
    runs.runProcesses(withProcesses({process(7, 1, 10)}), Date(t), thresholds, collected.raise());
    EXPECT_FALSE(runs.processCPUHistory.contains("7:1"));
    runs.runProcesses(withProcesses({process(7, 1, 96)}), Date(t + 5), thresholds,
                      collected.raise());
    ASSERT_TRUE(runs.processCPUHistory.contains("7:1"));
    // The new history begins with this point alone; nothing from the forgotten one comes back.
    EXPECT_EQ(runs.processCPUHistory.at("7:1").points.size(), 1u);
}

TEST(EngineDetectorRuns, ReusedProcessIDIsAnotherProcess) {
    DetectorRuns runs;
    Collected collected;
    runs.runProcesses(withProcesses({process(7, 1, 95)}), Date(0), {}, collected.raise());
    // The id is the same but the start time is not. The old entry goes because its process is
    // absent from this snapshot, and the new one must not inherit its point.
    runs.runProcesses(withProcesses({process(7, 2, 95)}), Date(5), {}, collected.raise());
    ASSERT_EQ(runs.processCPUHistory.size(), 1u);
    EXPECT_EQ(runs.processCPUHistory.at("7:2").points.size(), 1u);
}

TEST(EngineDetectorRuns, UnknownPressureIsSkipped) {
    DetectorRuns runs;
    Collected collected;
    const std::vector<MemoryPressureLevel> levels{
        MemoryPressureLevel::normal, MemoryPressureLevel::warning, MemoryPressureLevel::unknown,
        MemoryPressureLevel::warning};
    std::vector<MemoryPressureLevel> remembered;
    double t = 0;
    for (const auto level : levels) {
        auto snapshot = SystemSnapshot::empty();
        snapshot.memory.pressure = level;
        // The step is taken inside the argument, so the four readings fall at 2, 4, 6 and 8 s.
        runs.runSystem(snapshot, Date(t += 2), {}, collected.raise());
        remembered.push_back(runs.lastPressure);
    }
    // The third entry is the point of the test: the unknown reading leaves the remembered level at
    // warning, so the fourth reading is compared with warning and is no change.
    EXPECT_EQ(remembered, (std::vector<MemoryPressureLevel>{
                              MemoryPressureLevel::normal, MemoryPressureLevel::warning,
                              MemoryPressureLevel::warning, MemoryPressureLevel::warning}));
    // normal → warning raises; warning → warning after the unknown reading does not.
    ASSERT_EQ(collected.alerts.size(), 1u);
    EXPECT_EQ(collected.alerts[0].kind, "memory-pressure");
}

TEST(EngineDetectorRuns, BatteryPointsAreSpacedAndChargingEmptiesThem) {
    DetectorRuns runs;
    Collected collected;
    auto snapshot = SystemSnapshot::empty();
    snapshot.battery.isPresent = true;
    snapshot.battery.state = ChargingState::discharging;
    snapshot.battery.chargePercent =
        Reading(80, "%", Provenance::publicAPI, MetricStatus::ok(), Date(0));
    // At least 60 s must separate stored points: 30 and 59 are too close to 0, and 100 is too
    // close to 60, which leaves 0, 60 and 120.
    for (double t : {0.0, 30.0, 59.0, 60.0, 100.0, 120.0}) {
        runs.runSystem(snapshot, Date(t), {}, collected.raise());
    }
    ASSERT_EQ(runs.batteryHistory.size(), 3u);
    // Points carry the time of the run. The reading itself stays dated 0 throughout.
    EXPECT_EQ(runs.batteryHistory[1].time, Date(60));
    EXPECT_EQ(runs.batteryHistory[2].time, Date(120));
    snapshot.battery.state = ChargingState::charging;
    // Charging clears the history at once, without waiting for the 60 s spacing; otherwise a later
    // drain would be measured across the charge.
    runs.runSystem(snapshot, Date(122), {}, collected.raise());
    EXPECT_TRUE(runs.batteryHistory.empty());
}

TEST(EngineDetectorRuns, DiskPointsAtMostOncePerMinute) {
    DetectorRuns runs;
    Collected collected;
    auto snapshot = SystemSnapshot::empty();
    VolumeInfo root;
    root.mountPoint = "/";
    root.name = "Root";
    root.isRoot = true;
    root.totalBytes = 1000;
    root.availableBytes = 400;
    snapshot.disk.volumes = {root};
    for (double t : {0.0, 30.0, 59.9, 60.0}) {
        runs.runSystem(snapshot, Date(t), {}, collected.raise());
    }
    ASSERT_EQ(runs.diskHistory.size(), 2u);
    // The history stores used space, 1000 - 400, not what is available.
    EXPECT_EQ(runs.diskHistory[0].value, 600);
    // The spacing belongs to the disk history alone here: the thermal history gets a point in each
    // of the four runs.
    EXPECT_EQ(runs.thermalHistory.size(), 4u);
}

TEST(EngineDetectorRuns, SuspensionKeepsDiskAndApplicationHistories) {
    DetectorRuns runs;
    runs.thermalHistory = {{Date(1), 0}};
    runs.swapOutHistory = {{Date(1), 0}};
    runs.powerHistory = {{Date(1), 0}};
    runs.batteryHistory = {{Date(1), 0}};
    runs.diskHistory = {{Date(1), 0}};
    runs.processCPUHistory["1:1"] = {"x", {{Date(1), 95}}};
    runs.appMemoryHistory["App"] = {{Date(1), 5}};
    // Detectors measure from the first to the last point of a run, so points on both sides of a
    // sleep would make it count as sustained load. Slow growth of disk use and application memory
    // remains meaningful across the gap, and those two histories stay.
    runs.forgetAfterSuspension();
    EXPECT_TRUE(runs.thermalHistory.empty());
    EXPECT_TRUE(runs.swapOutHistory.empty());
    EXPECT_TRUE(runs.powerHistory.empty());
    EXPECT_TRUE(runs.batteryHistory.empty());
    EXPECT_TRUE(runs.processCPUHistory.empty());
    EXPECT_EQ(runs.diskHistory.size(), 1u);
    EXPECT_EQ(runs.appMemoryHistory.size(), 1u);
}

TEST(EngineDetectorRuns, OnlyTheTwentyFiveLargestApplicationsAreFollowed) {
    DetectorRuns runs;
    Collected collected;
    auto snapshot = SystemSnapshot::empty();
    // Memory rises with the index, from 1000 to 1029 bytes, so the 25 largest are app5 to app29
    // and app4 is the first one left out.
    for (int index = 0; index < 30; ++index) {
        AppUsage usage;
        usage.name = "app" + std::to_string(index);
        usage.memoryBytes = static_cast<std::uint64_t>(1000 + index);
        snapshot.apps.push_back(usage);
    }
    runs.runProcesses(snapshot, Date(0), {}, collected.raise());
    EXPECT_EQ(runs.appMemoryHistory.size(), 25u);
    EXPECT_FALSE(runs.appMemoryHistory.contains("app4"));
    EXPECT_TRUE(runs.appMemoryHistory.contains("app5"));
    runs.runProcesses(snapshot, Date(30), {}, collected.raise());
    // Another run 30 s later adds no second point, so application memory is spaced out as well.
    EXPECT_EQ(runs.appMemoryHistory.at("app29").size(), 1u);
    // With app29 gone its history is dropped and a place becomes free, which app4 takes as the new
    // 25th. The others keep their points: app28 now has those from 0 and 60.
    snapshot.apps.erase(snapshot.apps.begin() + 29);
    runs.runProcesses(snapshot, Date(60), {}, collected.raise());
    EXPECT_FALSE(runs.appMemoryHistory.contains("app29"));
    EXPECT_EQ(runs.appMemoryHistory.at("app28").size(), 2u);
    EXPECT_TRUE(runs.appMemoryHistory.contains("app4"));
}

} // namespace
} // namespace orvane

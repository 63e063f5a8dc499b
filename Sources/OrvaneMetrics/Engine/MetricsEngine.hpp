#pragma once

#include "OrvaneCore/Concurrency/SerialQueue.hpp"
#include "OrvaneCore/Records/SystemAlert.hpp"
#include "OrvaneCore/Stores/AlertStore.hpp"
#include "OrvaneCore/Stores/TimeSeriesStore.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneMetrics/Battery/BatterySampler.hpp"
#include "OrvaneMetrics/Diagnosis/Diagnosis.hpp"
#include "OrvaneMetrics/Engine/DetectorRuns.hpp"
#include "OrvaneMetrics/Engine/MetricsEngineConfiguration.hpp"
#include "OrvaneMetrics/Engine/MetricsEngineEnvironment.hpp"
#include "OrvaneMetrics/Engine/RunningAverages.hpp"
#include "OrvaneMetrics/Engine/Stream.hpp"
#include "OrvaneMetrics/Health/StorageHealthReport.hpp"
#include "OrvaneMetrics/Samplers/CPUSampler.hpp"
#include "OrvaneMetrics/Samplers/DiskSampler.hpp"
#include "OrvaneMetrics/Samplers/MemorySampler.hpp"
#include "OrvaneMetrics/Samplers/NetworkSampler.hpp"
#include "OrvaneMetrics/Samplers/ThermalSampler.hpp"
#include "OrvaneMetrics/Snapshots/SystemSnapshot.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace orvane {

// The spine of the measuring side: runs the samplers on a loop, assembles one snapshot per
// pass, keeps the running averages and writes them to the time-series store, feeds the
// detectors and delivers their alerts, and hands every snapshot and alert to its
// subscribers.
//
// Every operation, every pass and every stream registration runs on the engine's own serial
// queue, one at a time; callers wait for their turn. The loop is one thread that hands each
// pass to that queue and sleeps between passes. Streams never make a pass wait: snapshots
// are buffered one deep, alerts twenty deep, and the oldest is dropped. Nothing here reports
// an error: storage failures inside a pass lose that write and sampling goes on.
class MetricsEngine {
public:
    static constexpr double dedupeWindowSeconds = 1800;
    static constexpr std::size_t snapshotBuffer = 1;
    static constexpr std::size_t alertBuffer = 20;

    // Either store may be absent: gaps, averages and maintenance are then skipped, and alerts
    // are de-duplicated in memory only. Nothing is sampled and no thread is started.
    MetricsEngine(std::shared_ptr<TimeSeriesStore> store, std::shared_ptr<AlertStore> alerts,
                  const MetricsEngineConfiguration& configuration,
                  MetricsEngineEnvironment environment = {});
    // The same with a sensor sampler of the caller's choosing.
    MetricsEngine(std::shared_ptr<TimeSeriesStore> store, std::shared_ptr<AlertStore> alerts,
                  const MetricsEngineConfiguration& configuration, ThermalSampler thermalSampler,
                  MetricsEngineEnvironment environment = {});
    // Stops the loop and the slow probes, and ends every stream.
    ~MetricsEngine();

    MetricsEngine(const MetricsEngine&) = delete;
    MetricsEngine& operator=(const MetricsEngine&) = delete;

    // Starts the loop; its first pass runs at once. A second start while running does nothing.
    void start();
    // Contract: on return the loop has ended (a pass under way completed), the running
    // averages are written and every stream is finished. The engine can be started again.
    void stop();
    // Chooses the interval of the next sleep; a sleep already begun keeps its length.
    void setForeground(bool foreground);
    // Replaces the configuration, made usable; histories, sums and schedules stay.
    void update(const MetricsEngineConfiguration& configuration);

    MetricsEngineConfiguration configuration();
    // The latest snapshot; the empty one before the first pass.
    SystemSnapshot latest();
    double currentInterval();
    bool isRunning();

    // A new stream of snapshots: the latest at once when a pass has run, then each new one.
    Stream<SystemSnapshot> snapshots();
    // A new stream of the alerts raised from now on.
    Stream<SystemAlert> alerts();

    // The drive health as last checked; absent until the first check has finished.
    std::optional<StorageHealthReport> storageHealth();
    // The heat diagnosis of the latest snapshot; nothing is sampled for it.
    Diagnosis diagnosis();

    // One pass at `now`; the loop's normal step, also callable without the loop.
    SystemSnapshot sampleOnce(Date now);

private:
    using SnapshotChannel = std::shared_ptr<StreamChannel<SystemSnapshot>>;
    using AlertChannel = std::shared_ptr<StreamChannel<SystemAlert>>;

    // The subscribers, shared with the streams' termination handlers, which may outlive the
    // engine and so reach the maps only through a weak reference.
    struct Subscribers {
        std::mutex mutex;
        std::map<std::string, SnapshotChannel> snapshots;
        std::map<std::string, AlertChannel> alerts;
    };

    // How the slow probes find the engine when they finish: the destructor clears `engine`
    // first, so a late result is dropped rather than written into a dying object.
    struct Anchor {
        std::mutex mutex;
        MetricsEngine* engine = nullptr;
    };

    void runLoop(std::stop_token stop);

    // --- One pass (all on the queue) ---------------------------------------------------
    SystemSnapshot pass(Date now);
    void recordStartupGap(Date now);
    void detectGap(Date now);
    void refreshSlowData(Date now);
    void readSensors(SystemSnapshot& snapshot, Date now);
    void readBattery(SystemSnapshot& snapshot, Date now);
    void readProcesses(SystemSnapshot& snapshot, Date now);
    SelfOverhead selfOverhead(Date now, std::int64_t t0) const;

    // --- Averages, writes, detectors ------------------------------------------------
    void flushHistory(Date now);
    void maintain(Date now);
    void raise(const SystemAlert& alert);
    void broadcast(const SystemSnapshot& snapshot);
    void finishStreams();

    MetricsEngineConfiguration config_;
    std::shared_ptr<TimeSeriesStore> store_;
    std::shared_ptr<AlertStore> alertStore_;
    MetricsEngineEnvironment environment_;
    CPUSampler cpu_;
    MemorySampler memory_;
    DiskSampler disk_;
    NetworkSampler network_;
    ThermalSampler thermal_;
    MetricsEngineEnvironment::ProcessSampling processSampler_;
    bool foreground_ = true;
    SystemSnapshot snapshot_;
    std::shared_ptr<Subscribers> subscribers_ = std::make_shared<Subscribers>();

    std::optional<Date> lastSampleAt_;
    std::optional<Date> lastProcessAt_;
    std::optional<Date> lastHistoryAt_;
    std::optional<Date> lastRollupAt_;
    std::optional<Date> lastPruneAt_;
    std::optional<Date> lastNetTopAt_;
    std::optional<Date> lastSensorsAt_;
    std::optional<NetworkBytesByPID> netTop_;
    RunningAverages accumulator_;
    std::optional<BatterySampler::SystemReportedHealth> systemHealth_;
    std::optional<Date> systemHealthAt_;
    std::optional<StorageHealthReport> storageHealthReport_;
    DetectorRuns detectors_;
    std::map<std::string, Date> recentAlertKinds_;
    std::optional<Date> startedAt_;
    std::uint64_t startCPUNanos_ = 0;

    // The loop thread, present while running; joined by stop() and the destructor.
    std::jthread loop_;
    std::shared_ptr<Anchor> anchor_ = std::make_shared<Anchor>();
    // Declared last: destroyed first, after the loop has ended, so no queued task outlives
    // the state it touches.
    std::unique_ptr<SerialQueue> slowQueue_;
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace orvane

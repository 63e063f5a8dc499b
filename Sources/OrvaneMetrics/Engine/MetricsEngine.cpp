/*
 * Runs sampling passes on a background thread and gives callers snapshots, alerts and a diagnosis.
 * State is confined to one serial queue: the loop, the setters and the getters all take turns on
 * it, so a pass never overlaps a configuration change. The loop thread itself only waits for its
 * turn and sleeps. Subscriber lists have their own lock, because a stream can end on a thread
 * outside the queue. Stopping and destruction both move the thread out on the queue and join it
 * off the queue.
 */
#include "OrvaneMetrics/Engine/MetricsEngine.hpp"

#include "OrvaneMetrics/Diagnosis/ThermalDiagnosis.hpp"
#include "Platform/ThreadName.hpp"

#include <atomic>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orvane {

namespace {

std::string nextSubscriberID() {
    // The counter is shared by all engines and both kinds of stream, so an id is not reused while
    // the process runs.
    static std::atomic<std::uint64_t> counter{0};
    return std::to_string(++counter);
}

} // namespace

MetricsEngine::MetricsEngine(std::shared_ptr<TimeSeriesStore> store,
                             std::shared_ptr<AlertStore> alerts,
                             const MetricsEngineConfiguration& configuration,
                             MetricsEngineEnvironment environment)
    : MetricsEngine(std::move(store), std::move(alerts), configuration, ThermalSampler{},
                    std::move(environment)) {
    // The delegated constructor has to finish first: only then is the environment completed and
    // its sampler factory usable. The empty sampler passed above just holds the place.
    thermal_ = environment_.makeThermalSampler(config_.readUndocumentedSensors);
}

// Members are initialised in the order the class declares them, not the order written here, so the
// configuration and environment must be declared before the samplers that read them.
MetricsEngine::MetricsEngine(std::shared_ptr<TimeSeriesStore> store,
                             std::shared_ptr<AlertStore> alerts,
                             const MetricsEngineConfiguration& configuration,
                             ThermalSampler thermalSampler, MetricsEngineEnvironment environment)
    : config_(configuration.withUsableIntervals()), store_(std::move(store)),
      alertStore_(std::move(alerts)), environment_(environment.completed()),
      cpu_(environment_.root), memory_(environment_.root), disk_(environment_.root),
      network_(environment_.root), thermal_(std::move(thermalSampler)),
      processSampler_(environment_.makeProcessSampling(config_.includeOtherUsersViaPS)),
      snapshot_(SystemSnapshot::empty()) {
    anchor_->engine = this;
    if (!environment_.launchSlowTask) {
        slowQueue_ = std::make_unique<SerialQueue>("orvane.slowdata");
        // The slow probes yield to everything else on the machine.
        slowQueue_->async(
            [] { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10); });
        // The task launcher keeps a bare pointer to the slow queue, so it must not be called once
        // that queue has been released.
        environment_.launchSlowTask = [queue = slowQueue_.get()](std::function<void()> task) {
            queue->async(std::move(task));
        };
    }
    queue_ = std::make_unique<SerialQueue>("orvane.metrics");
}

MetricsEngine::~MetricsEngine() {
    // The thread is moved out in a queue turn but joined outside it. Joining inside would
    // deadlock, because the loop may be waiting for its own turn. The anchor is cleared under its
    // mutex before the queues go, so whoever locks it later finds no engine.
    auto loop = queue_->sync([this] { return std::move(loop_); });
    loop.request_stop();
    if (loop.joinable()) {
        loop.join();
    }
    {
        std::lock_guard lock(anchor_->mutex);
        anchor_->engine = nullptr;
    }
    slowQueue_.reset();
    queue_->sync([this] { finishStreams(); });
    queue_.reset();
}

void MetricsEngine::start() {
    queue_->sync([this] {
        // A second start while the loop exists changes nothing, so the start time and the CPU
        // baseline stay those of the first.
        if (loop_.joinable()) {
            return;
        }
        const auto now = environment_.clock();
        startedAt_ = now;
        const auto counters = environment_.ownCounters();
        startCPUNanos_ = counters ? counters->cpuNanos : 0;
        recordStartupGap(now);
        loop_ = std::jthread([this](std::stop_token stop) { runLoop(std::move(stop)); });
    });
}

void MetricsEngine::runLoop(std::stop_token stop) {
    platform::setCurrentThreadName("orvane.sampler");
    while (!stop.stop_requested()) {
        double interval = 0;
        bool ran = false;
        try {
            ran = queue_->sync([&] {
                // stop() may have run between the check above and this turn on the queue.
                if (stop.stop_requested()) {
                    return false;
                }
                pass(environment_.clock());
                // The interval is read after the pass, in the same turn. Switching between
                // foreground and background does not wake a sleeping loop, so the new interval
                // applies from the next pass on.
                interval = foreground_ ? config_.foregroundInterval : config_.backgroundInterval;
                return true;
            });
        } catch (const std::exception&) {
            // A pass never fails on purpose; one that did is skipped, the loop goes on.
            ran = true;
            interval = queue_->sync([this] {
                return foreground_ ? config_.foregroundInterval : config_.backgroundInterval;
            });
        }
        if (!ran) {
            break;
        }
        // Sleeping happens off the queue so that other callers get their turns meanwhile, and the
        // stop token is passed along so the wait can be cut short.
        environment_.sleep(interval, stop);
    }
}

void MetricsEngine::stop() {
    auto loop = queue_->sync([this] {
        auto running = std::move(loop_);
        // Stop is requested in the same turn as the flush. A loop already waiting for the queue
        // sees the request when its turn comes and samples nothing more. Without a running loop
        // the flush and the closing of streams still happen.
        running.request_stop();
        flushHistory(environment_.clock());
        finishStreams();
        return running;
    });
    if (loop.joinable()) {
        loop.join();
    }
}

void MetricsEngine::setForeground(bool foreground) {
    queue_->sync([&] { foreground_ = foreground; });
}

void MetricsEngine::update(const MetricsEngineConfiguration& configuration) {
    queue_->sync([&] {
        auto next = configuration.withUsableIntervals();
        // Samplers are rebuilt only when their own setting changed, so other updates keep whatever
        // they have gathered. The comparison needs the old configuration, which is why it is
        // replaced last.
        if (next.readUndocumentedSensors != config_.readUndocumentedSensors) {
            thermal_ = environment_.makeThermalSampler(next.readUndocumentedSensors);
            lastSensorsAt_.reset();
        }
        if (next.includeOtherUsersViaPS != config_.includeOtherUsersViaPS) {
            processSampler_ = environment_.makeProcessSampling(next.includeOtherUsersViaPS);
        }
        config_ = std::move(next);
    });
}

MetricsEngineConfiguration MetricsEngine::configuration() {
    return queue_->sync([this] { return config_; });
}

SystemSnapshot MetricsEngine::latest() {
    return queue_->sync([this] { return snapshot_; });
}

double MetricsEngine::currentInterval() {
    return queue_->sync(
        [this] { return foreground_ ? config_.foregroundInterval : config_.backgroundInterval; });
}

bool MetricsEngine::isRunning() {
    return queue_->sync([this] { return loop_.joinable(); });
}

std::optional<StorageHealthReport> MetricsEngine::storageHealth() {
    return queue_->sync([this] { return storageHealthReport_; });
}

Diagnosis MetricsEngine::diagnosis() {
    // Only fetching the snapshot takes a queue turn; the analysis runs on the caller's thread with
    // its own copy.
    return ThermalDiagnosis::diagnose(latest());
}

SystemSnapshot MetricsEngine::sampleOnce(Date now) {
    return queue_->sync([&] { return pass(now); });
}

Stream<SystemSnapshot> MetricsEngine::snapshots() {
    auto channel = std::make_shared<StreamChannel<SystemSnapshot>>(snapshotBuffer);
    const auto id = nextSubscriberID();
    // The weak pointer lets a stream outlive the engine: its handler then finds no subscriber list
    // and does nothing.
    channel->onTermination([subscribers = std::weak_ptr(subscribers_), id] {
        if (const auto shared = subscribers.lock()) {
            std::lock_guard lock(shared->mutex);
            shared->snapshots.erase(id);
        }
    });
    queue_->async([this, channel, id] {
        {
            // Checked under the lock the termination handler takes, so a consumer that went
            // away before this turn leaves no entry behind.
            std::lock_guard lock(subscribers_->mutex);
            if (channel->hasEnded()) {
                return;
            }
            subscribers_->snapshots.emplace(id, channel);
        }
        // A new subscriber gets the latest snapshot at once instead of waiting out an interval.
        // Joining and sending share one queue turn, so no pass can slip in between. A snapshot
        // still at time zero is not sent.
        if (snapshot_.time > Date(0)) {
            channel->send(snapshot_);
        }
    });
    return Stream<SystemSnapshot>(channel);
}

Stream<SystemAlert> MetricsEngine::alerts() {
    auto channel = std::make_shared<StreamChannel<SystemAlert>>(alertBuffer);
    const auto id = nextSubscriberID();
    channel->onTermination([subscribers = std::weak_ptr(subscribers_), id] {
        if (const auto shared = subscribers.lock()) {
            std::lock_guard lock(shared->mutex);
            shared->alerts.erase(id);
        }
    });
    // Earlier alerts are not replayed; a subscriber receives those raised after this turn.
    queue_->async([this, channel, id] {
        std::lock_guard lock(subscribers_->mutex);
        if (!channel->hasEnded()) {
            subscribers_->alerts.emplace(id, channel);
        }
    });
    return Stream<SystemAlert>(channel);
}

void MetricsEngine::broadcast(const SystemSnapshot& snapshot) {
    // Holding the lock for the whole walk keeps a stream that ends on another thread from erasing
    // its entry in the middle of it.
    std::lock_guard lock(subscribers_->mutex);
    for (const auto& [id, channel] : subscribers_->snapshots) {
        channel->send(snapshot);
    }
}

void MetricsEngine::finishStreams() {
    // The copied pointers keep each channel alive while finishing it removes its entry from the
    // shared map.
    std::vector<SnapshotChannel> snapshotChannels;
    std::vector<AlertChannel> alertChannels;
    {
        // Finishing runs each stream's termination handler, which takes this lock itself.
        std::lock_guard lock(subscribers_->mutex);
        for (const auto& [id, channel] : subscribers_->snapshots) {
            snapshotChannels.push_back(channel);
        }
        for (const auto& [id, channel] : subscribers_->alerts) {
            alertChannels.push_back(channel);
        }
    }
    for (const auto& channel : snapshotChannels) {
        channel->finish();
    }
    for (const auto& channel : alertChannels) {
        channel->finish();
    }
}

} // namespace orvane

/*
 * Carries out one sampling pass and the work that hangs on it: readings, averages, alerts, storage
 * upkeep and the slow probes. A pass starts from a copy of the previous snapshot, so sensor and
 * process data carry over until their next reading is due. The stored snapshot is replaced only
 * near the end; until then it still holds the previous pass, which the smoothing relies on. The
 * engine's fields have no lock of their own and depend on running on its queue, while the
 * subscribers and the anchor have mutexes because other threads reach them.
 */
#include "OrvaneMetrics/Engine/MetricsEngine.hpp"
#include "OrvaneMetrics/ProcessSampler/ProcessSampler.hpp"
#include "OrvaneMetrics/Samplers/GPUSampler.hpp"
#include "OrvaneMetrics/Samplers/ThermalSmoothing.hpp"
#include "OrvaneMetrics/Samplers/ThermalStateReader.hpp"
#include "OrvaneMetrics/System/KernelParameters.hpp"
#include "OrvaneMetrics/SystemHealth/StorageHealth.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace orvane {

namespace {

// Schedules may fire this much early, so that a loop whose period jitters slightly below the
// interval does not skip a turn.
constexpr double earlyTolerance = 0.05;

constexpr const char* notRunningReason = "Kestrin was not running";
constexpr const char* suspendedReason = "Sampling was suspended (sleep or the app was paused)";
constexpr const char* systemCapacityNote = "As shown by the system";

std::int64_t monotonicNanos() {
    // The steady clock is unaffected by changes to the system time, so it suits measuring
    // durations but says nothing about the date.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Something that has never run is due at once. With an interval of 5, an elapsed 4.96 seconds
// counts as due and 4.90 does not.
bool due(const std::optional<Date>& last, Date now, double interval) {
    return !last || now.secondsSince(*last) >= interval - earlyTolerance;
}

double bootClockSeconds() {
    // CLOCK_BOOTTIME goes on counting while the machine is suspended, unlike CLOCK_MONOTONIC on
    // Linux. A failed call gives an uptime of 0.
    timespec uptime{};
    if (::clock_gettime(CLOCK_BOOTTIME, &uptime) != 0) {
        return 0;
    }
    return static_cast<double>(uptime.tv_sec) + static_cast<double>(uptime.tv_nsec) / 1e9;
}

} // namespace

SystemSnapshot MetricsEngine::pass(Date now) {
    const auto t0 = monotonicNanos();
    // Runs before any reading, so the sums and detector histories from before a gap are gone when
    // this pass adds its own values.
    detectGap(now);

    auto next = snapshot_;
    next.time = now;
    const auto boot =
        KernelParameters(environment_.root).value("kern.boottime", KernelParameters::TimeValue{});
    // Without a usable boot time, the uptime comes from the boot clock instead of being computed
    // from the date.
    if (boot && boot->seconds >= 1) {
        next.uptimeSeconds = now.secondsSince(Date(static_cast<double>(boot->seconds) +
                                                   static_cast<double>(boot->microseconds) / 1e6));
    } else {
        next.uptimeSeconds = bootClockSeconds();
    }
    next.cpu = cpu_.sample(now);
    next.memory = memory_.sample(now);
    next.disk = disk_.sample(now);
    next.network = network_.sample(now);
    next.gpu = GPUSampler::sample(now, environment_.root);

    readSensors(next, now);
    readBattery(next, now);
    if (due(lastProcessAt_, now, config_.processInterval)) {
        readProcesses(next, now);
    }

    // Added before the flush below, so the averages written in this pass include its own readings.
    accumulator_.add(next);
    detectors_.runSystem(next, now, config_.thresholds,
                         [this](const SystemAlert& alert) { raise(alert); });
    if (due(lastHistoryAt_, now, config_.historyInterval)) {
        flushHistory(now);
    }
    maintain(now);
    refreshSlowData(now);

    // Measured after the storage work, so the reported duration covers it; only storing and
    // broadcasting the snapshot are left out.
    next.overhead = selfOverhead(now, t0);
    snapshot_ = next;
    lastSampleAt_ = now;
    broadcast(next);
    return next;
}

void MetricsEngine::readSensors(SystemSnapshot& snapshot, Date now) {
    const auto state = ThermalStateReader::current(environment_.root);
    // The schedule covers the sensors only. The thermal state is read in every pass and merged
    // into the carried-over readings.
    if (!due(lastSensorsAt_, now, config_.sensorInterval)) {
        snapshot.thermal = ThermalSampler::refreshingState(std::move(snapshot.thermal), state);
        return;
    }
    auto thermal = thermal_.sample(state, now);
    // The first reading has no predecessor and is taken as it is. Later ones are smoothed against
    // the previous pass's values over the time since the last sensor reading, so lastSensorsAt_
    // may only be advanced afterwards.
    if (lastSensorsAt_) {
        thermal = ThermalSmoothing::smooth(std::move(thermal), snapshot_.thermal,
                                           now.secondsSince(*lastSensorsAt_));
    }
    snapshot.thermal = std::move(thermal);
    lastSensorsAt_ = now;
}

void MetricsEngine::readBattery(SystemSnapshot& snapshot, Date now) {
    snapshot.battery = BatterySampler::sample(now, environment_.root);
    // The sample above is new in every pass, so the system's own figures must be attached again
    // each time. They are absent until a slow probe has delivered its result.
    if (!snapshot.battery.isPresent || !systemHealth_) {
        return;
    }
    if (systemHealth_->maxCapacityPercent) {
        snapshot.battery.systemReportedMaxCapacityPercent =
            Reading(*systemHealth_->maxCapacityPercent, "%", Provenance::cliTool,
                    MetricStatus::ok(), systemHealthAt_.value_or(now), systemCapacityNote);
    }
    snapshot.battery.systemReportedCondition = systemHealth_->condition;
}

void MetricsEngine::readProcesses(SystemSnapshot& snapshot, Date now) {
    // Whether a source exists is asked only when a reading is due: asking reads the kernel.
    if (config_.perProcessNetwork &&
        (!lastNetTopAt_ ||
         now.secondsSince(*lastNetTopAt_) >= config_.networkAttributionInterval) &&
        environment_.netTopAvailable()) {
        netTop_ = environment_.netTop();
        lastNetTopAt_ = now;
    }
    // Between two network readings the last one is passed on again. With attribution switched off
    // an empty optional is passed, even if netTop_ still holds an older reading.
    snapshot.processes = processSampler_(
        now, config_.perProcessNetwork ? netTop_ : std::optional<NetworkBytesByPID>());
    snapshot.apps = ProcessSampler::aggregate(snapshot.processes);
    snapshot.processesSampledAt = now;
    lastProcessAt_ = now;
    // These detectors run only after a new process reading, so a carried-over list is not
    // evaluated a second time.
    detectors_.runProcesses(snapshot, now, config_.thresholds,
                            [this](const SystemAlert& alert) { raise(alert); });
}

SelfOverhead MetricsEngine::selfOverhead(Date now, std::int64_t t0) const {
    const auto t1 = std::max(monotonicNanos(), t0);
    SelfOverhead overhead;
    overhead.lastSampleMilliseconds = static_cast<double>(t1 - t0) / 1e6;
    const auto counters = environment_.ownCounters();
    if (!counters) {
        return overhead;
    }
    overhead.residentBytes = counters->footprint;
    // The average runs from the start of the engine, not from the last pass: 3 seconds of
    // processor time over 60 seconds give 5 percent. The first second is skipped to avoid dividing
    // by a tiny span, and the comparison of the counters keeps the unsigned subtraction from
    // wrapping.
    if (startedAt_ && now.secondsSince(*startedAt_) > 1 && counters->cpuNanos >= startCPUNanos_) {
        overhead.cpuPercent = (static_cast<double>(counters->cpuNanos - startCPUNanos_) / 1e9) /
                              now.secondsSince(*startedAt_) * 100;
    }
    return overhead;
}

void MetricsEngine::recordStartupGap(Date now) {
    if (!store_) {
        return;
    }
    std::optional<std::int64_t> last;
    // The newer of the two tables' last times counts as the end of the previous run. Each query
    // has its own try block, so one unreadable table does not hide the other.
    for (const char* query : {"SELECT MAX(t) FROM ts_raw", "SELECT MAX(t) FROM ts_minute"}) {
        try {
            if (const auto value = store_->db()->scalar(query).intValue()) {
                last = std::max(last.value_or(*value), *value);
            }
        } catch (const std::exception&) {
            // A table that cannot be read tells nothing about the last run.
        }
    }
    if (!last || *last <= 0) {
        return;
    }
    const Date newest(static_cast<double>(*last));
    // With a history interval of 10 the limit is 120 seconds, since 6 * 10 is below the floor;
    // with 30 it is 180. Shorter pauses leave no gap record.
    if (now.secondsSince(newest) > std::max(6 * config_.historyInterval, 120.0)) {
        try {
            store_->recordGap(newest, now, notRunningReason);
        } catch (const std::exception&) {
            // The gap is lost; sampling goes on.
        }
    }
}

void MetricsEngine::detectGap(Date now) {
    if (!lastSampleAt_) {
        return;
    }
    // The slower of the two intervals counts, so a switch to the background does not look like a
    // gap. Intervals of 2 and 10 give 30 seconds; 2 and 60 give 180.
    const auto threshold =
        std::max(3 * std::max(config_.foregroundInterval, config_.backgroundInterval), 30.0);
    if (now.secondsSince(*lastSampleAt_) <= threshold) {
        return;
    }
    if (store_) {
        try {
            store_->recordGap(*lastSampleAt_, now, suspendedReason);
        } catch (const std::exception&) {
            // The gap is lost; sampling goes on.
        }
    }
    // No average and no detector history may span the gap.
    accumulator_.clear();
    detectors_.forgetAfterSuspension();
}

void MetricsEngine::refreshSlowData(Date now) {
    // An unknown verdict may clear up soon; a drive this user may not read does not.
    const bool driveUnknown =
        storageHealthReport_ && StorageHealth::isWorthRetrying(*storageHealthReport_);
    // A first pass has no timestamp and launches the probes at once. After that they wait an hour,
    // or two minutes while the last finished drive check is worth retrying.
    const double slowInterval = driveUnknown ? 120 : 3600;
    if (systemHealthAt_ && now.secondsSince(*systemHealthAt_) < slowInterval) {
        return;
    }
    // Set at launch rather than on completion, so the passes that follow do not start the probes
    // again while these are still running.
    systemHealthAt_ = now;
    // The task holds copies of the probe functions and only a weak reference to the anchor, never
    // the engine itself, because it may still be running when the engine is destroyed.
    environment_.launchSlowTask([anchor = std::weak_ptr(anchor_),
                                 readHealth = environment_.systemReportedHealth,
                                 checkDrive = environment_.storageHealth] {
        const auto engineExists = [&] {
            const auto shared = anchor.lock();
            if (!shared) {
                return false;
            }
            std::lock_guard lock(shared->mutex);
            return shared->engine != nullptr;
        };
        // Spares the slow probes when the engine is already gone. The mutex is released before
        // they run, so the engine has to be looked up again afterwards.
        if (!engineExists()) {
            return;
        }
        auto health = readHealth();
        auto report = checkDrive();
        const auto shared = anchor.lock();
        if (!shared) {
            return;
        }
        // Held until the result is queued, so the engine cannot disappear between the test and the
        // call. Whoever clears the pointer must take the same mutex.
        std::lock_guard lock(shared->mutex);
        if (auto* engine = shared->engine) {
            // The fields are written on the engine's queue, where the passes read them, so the two
            // cannot overlap.
            engine->queue_->async(
                [engine, health = std::move(health), report = std::move(report)]() mutable {
                    engine->systemHealth_ = std::move(health);
                    engine->storageHealthReport_ = std::move(report);
                });
        }
    });
}

void MetricsEngine::flushHistory(Date now) {
    if (store_) {
        auto samples = accumulator_.averages();
        // Application rows are single readings from the stored snapshot, not means over the
        // window, and are added only if it has a process reading.
        if (snapshot_.processesSampledAt) {
            auto apps = RunningAverages::applicationSamples(snapshot_.apps, config_.topEntityCount);
            samples.insert(samples.end(), std::make_move_iterator(apps.begin()),
                           std::make_move_iterator(apps.end()));
        }
        try {
            store_->record(samples, now);
        } catch (const std::exception&) {
            // These averages are lost; the next flush writes its own.
        }
    }
    // Done with or without a store and also after a failed write, so the sums of one window never
    // run into the next.
    accumulator_.clear();
    lastHistoryAt_ = now;
}

void MetricsEngine::maintain(Date now) {
    if (!store_) {
        return;
    }
    if (!lastRollupAt_ || now.secondsSince(*lastRollupAt_) >= 300) {
        try {
            store_->rollup(now);
        } catch (const std::exception&) {
            // Tried again at the next rollup time.
        }
        // Advanced after a failure too, so a failing store is asked every five minutes rather than
        // in every pass. The hourly prune below works the same way.
        lastRollupAt_ = now;
    }
    if (!lastPruneAt_ || now.secondsSince(*lastPruneAt_) >= 3600) {
        try {
            store_->prune(config_.retention, now);
        } catch (const std::exception&) {
            // Tried again at the next prune time.
        }
        lastPruneAt_ = now;
    }
}

void MetricsEngine::raise(const SystemAlert& alert) {
    if (alertStore_) {
        try {
            // The store decides whether the alert is new within the window; on false the
            // subscribers do not get it either.
            if (!alertStore_->raise(alert, dedupeWindowSeconds)) {
                return;
            }
        } catch (const std::exception&) {
            // Neither stored nor delivered; the next alert of the kind is tried again.
            return;
        }
    } else {
        const auto last = recentAlertKinds_.find(alert.kind);
        // A suppressed alert does not renew the stored time, so the window runs from the last one
        // delivered. Alerts of one kind at 0, 600, 1200 and 1800 seconds go out at 0 and 1800.
        if (last != recentAlertKinds_.end() &&
            alert.createdAt.secondsSince(last->second) < dedupeWindowSeconds) {
            return;
        }
        recentAlertKinds_[alert.kind] = alert.createdAt;
    }
    // Termination handlers of the streams may reach this map from other threads, so being on the
    // engine's queue is not enough here.
    std::lock_guard lock(subscribers_->mutex);
    for (const auto& [id, channel] : subscribers_->alerts) {
        channel->send(alert);
    }
}

} // namespace orvane

/*
 * Fills the empty members of an environment with sources that read the real machine. The defaults
 * are closures that own what they need, either a copy of the root or a shared sampler, so they
 * stay usable after the environment that built them is gone. Members already set are kept, and
 * launchSlowTask is left as it is.
 */
#include "OrvaneMetrics/Engine/MetricsEngineEnvironment.hpp"

#include "OrvaneMetrics/Capability/CapabilityProbe.hpp"
#include "OrvaneMetrics/ProcessSampler/NetTop.hpp"
#include "OrvaneMetrics/ProcessSampler/ProcessSampler.hpp"
#include "OrvaneMetrics/ProcessSampler/SocketNetworkBytes.hpp"
#include "OrvaneMetrics/SystemHealth/StorageHealth.hpp"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace orvane {

namespace {

void sleepUnlessStopped(double seconds, std::stop_token stop) {
    // The negated comparison also catches NaN, so a zero, negative or non-finite wait returns at
    // once and is never converted to an integer.
    if (!(seconds > 0) || !std::isfinite(seconds)) {
        return;
    }
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    const auto duration = std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9));
    // The predicate is constantly false, so a spurious wakeup cannot end the wait; only the
    // timeout or a stop request does.
    wake.wait_for(lock, stop, duration, [] { return false; });
}

} // namespace

MetricsEngineEnvironment MetricsEngineEnvironment::completed() const {
    auto environment = *this;
    if (!environment.clock) {
        environment.clock = systemClock();
    }
    if (!environment.sleep) {
        environment.sleep = sleepUnlessStopped;
    }
    if (!environment.makeProcessSampling) {
        environment.makeProcessSampling = [](bool includeOtherUsersViaPS) -> ProcessSampling {
            // Held by shared pointer so that copies of the returned function go on using the same
            // sampler.
            auto sampler = std::make_shared<ProcessSampler>(includeOtherUsersViaPS);
            return [sampler](Date now, const std::optional<NetworkBytesByPID>& network) {
                return sampler->sample(now, network);
            };
        };
    }
    if (!environment.makeThermalSampler) {
        environment.makeThermalSampler = [root = root](bool readUndocumentedSensors) {
            ThermalSampler::Readers readers;
            readers.root = root;
            return ThermalSampler::make(readUndocumentedSensors,
                                        CapabilityProbe::hardware(root).isAppleSilicon, readers);
        };
    }
    if (!environment.ownCounters) {
        environment.ownCounters = [] { return ProcessSampler::counters(::getpid()); };
    }
    // The nettop tool where it exists, else the kernel's TCP connection counters.
    if (!environment.netTopAvailable) {
        environment.netTopAvailable = [] {
            return NetTop::isAvailable() || SocketNetworkBytes::isAvailable();
        };
    }
    if (!environment.netTop) {
        // One socket reader serves all calls and copies of this closure. The tool is looked for
        // again at each reading, so the source can change between two calls.
        environment.netTop = [sockets = std::make_shared<SocketNetworkBytes>()] {
            return NetTop::isAvailable() ? NetTop::snapshot() : sockets->read();
        };
    }
    if (!environment.systemReportedHealth) {
        environment.systemReportedHealth =
            [root = root]() -> std::optional<BatterySampler::SystemReportedHealth> {
            if (!BatterySampler::hasInternalBattery(root)) {
                return std::nullopt;
            }
            return BatterySampler::systemReportedHealth(root);
        };
    }
    if (!environment.storageHealth) {
        environment.storageHealth = [root = root] { return StorageHealth::check("/", root); };
    }
    return environment;
}

} // namespace orvane

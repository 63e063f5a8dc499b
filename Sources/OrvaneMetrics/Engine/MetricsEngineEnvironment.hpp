#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneMetrics/Battery/BatterySampler.hpp"
#include "OrvaneMetrics/Health/StorageHealthReport.hpp"
#include "OrvaneMetrics/ProcessSampler/NetworkBytes.hpp"
#include "OrvaneMetrics/ProcessSampler/ProcessCounters.hpp"
#include "OrvaneMetrics/Samplers/ThermalSampler.hpp"
#include "OrvaneMetrics/Snapshots/ProcessSample.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace orvane {

// What the metrics engine reads from the machine and the time it lives in, as one value:
// the defaults read this machine's kernel files and tools; tests hand in a fixture root, a
// clock, a sleep that waits for the test, and process lists of their own.
struct MetricsEngineEnvironment {
    // One process pass: the samples at `now`, with the per-process network bytes when known.
    using ProcessSampling = std::function<std::vector<ProcessSample>(
        Date now, const std::optional<NetworkBytesByPID>& network)>;

    // The folder below which "/proc" and "/sys" are read.
    std::string root = "/";
    // The time of each pass of the loop, of start, stop and the start-up gap.
    Clock clock = systemClock();
    // Waits between passes; returns early when `stop` is requested.
    std::function<void(double seconds, std::stop_token stop)> sleep;
    // A fresh process sampler; `includeOtherUsersViaPS` as the configuration says.
    std::function<ProcessSampling(bool includeOtherUsersViaPS)> makeProcessSampling;
    // The sensor sampler for the sensor setting.
    std::function<ThermalSampler(bool readUndocumentedSensors)> makeThermalSampler;
    // The engine's own processor time and memory.
    std::function<std::optional<ProcessCounters>()> ownCounters;
    // Whether a per-process network source can be read (the nettop tool, or the kernel's
    // TCP connection counters), and one reading of it.
    std::function<bool()> netTopAvailable;
    std::function<std::optional<NetworkBytesByPID>()> netTop;
    // The slow probes, run off the engine: the battery health as the system reports it
    // (absent without an internal battery) and the health of the drive behind "/".
    std::function<std::optional<BatterySampler::SystemReportedHealth>()> systemReportedHealth;
    std::function<StorageHealthReport()> storageHealth;
    // Runs a slow-probe task off the engine; by default on the engine's low-priority worker.
    std::function<void(std::function<void()>)> launchSlowTask;

    // The machine's own sources for every member left empty.
    MetricsEngineEnvironment completed() const;
};

} // namespace orvane

// What the machine part of one snapshot costs on this machine: each sampler as the engine
// calls it every pass, and a whole snapshot written to JSON and read back.
#include "OrvaneMetrics/Samplers/CPUSampler.hpp"
#include "OrvaneMetrics/Samplers/DiskSampler.hpp"
#include "OrvaneMetrics/Samplers/GPUSampler.hpp"
#include "OrvaneMetrics/Samplers/MemorySampler.hpp"
#include "OrvaneMetrics/Samplers/NetworkSampler.hpp"
#include "OrvaneMetrics/Samplers/ThermalSampler.hpp"
#include "OrvaneMetrics/Samplers/ThermalStateReader.hpp"
#include "OrvaneMetrics/Snapshots/SystemSnapshot.hpp"

#include <benchmark/benchmark.h>

namespace {

// Passes two seconds apart, as in the foreground.
orvane::Date passTime(std::int64_t pass) {
    // The times are computed, not waited for: pass 0 is 1,700,000,000 and pass 1 is two seconds
    // later, however quickly the loop runs.
    return orvane::Date(1'700'000'000 + 2.0 * static_cast<double>(pass));
}

// One sampler lives through the whole loop, so whatever it keeps from one pass is there for the
// next, and the pass number keeps its time moving forward.
template <typename Sampler> void sampler(benchmark::State& state) {
    Sampler sampler;
    std::int64_t pass = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sampler.sample(passTime(pass++)));
    }
}
BENCHMARK_TEMPLATE(sampler, orvane::CPUSampler)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(sampler, orvane::MemorySampler)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(sampler, orvane::NetworkSampler)->Unit(benchmark::kMicrosecond);
// Within the volume list's 15 seconds only the first pass enumerates the volumes.
BENCHMARK_TEMPLATE(sampler, orvane::DiskSampler)->Unit(benchmark::kMicrosecond);

// Calls the static enumeration directly, with no DiskSampler object that could carry anything
// between iterations.
void diskVolumes(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvane::DiskSampler::volumes());
    }
}
BENCHMARK(diskVolumes)->Unit(benchmark::kMicrosecond);

// Sampling is static here, so there is no object to construct, and every iteration passes the same
// time.
void gpu(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvane::GPUSampler::sample(passTime(0)));
    }
}
BENCHMARK(gpu)->Unit(benchmark::kMicrosecond);

void thermal(benchmark::State& state) {
    // The sampler is made once, outside the timing, while the thermal state is read anew in each
    // iteration and is part of the figure.
    const auto sampler = orvane::ThermalSampler::make(true, false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            sampler.sample(orvane::ThermalStateReader::current(), passTime(0)));
    }
}
BENCHMARK(thermal)->Unit(benchmark::kMicrosecond);

void snapshotJSONRoundTrip(benchmark::State& state) {
    orvane::CPUSampler cpu;
    orvane::MemorySampler memory;
    orvane::DiskSampler disk;
    orvane::NetworkSampler network;
    auto snapshot = orvane::SystemSnapshot::empty();
    // CPU and network are sampled once ahead and that result is dropped, so the samples kept below
    // are second passes with an earlier one to follow on from.
    cpu.sample(passTime(0));
    network.sample(passTime(0));
    snapshot.cpu = cpu.sample(passTime(1));
    snapshot.memory = memory.sample(passTime(1));
    snapshot.disk = disk.sample(passTime(1));
    snapshot.network = network.sample(passTime(1));
    for (auto _ : state) {
        // All sampling is done by now; the loop times only the conversion to JSON, the writing,
        // the parsing and the decoding, on the same snapshot each time.
        const auto text = orvane::toJSON(snapshot).serialized();
        benchmark::DoNotOptimize(orvane::JSONValue::parse(text).decode<orvane::SystemSnapshot>());
    }
}
BENCHMARK(snapshotJSONRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

// What starting a child costs, and how fast captured output is drained.
#include "Platform/ChildProcess.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace std::chrono_literals;

void startAndReap(benchmark::State& state) {
    for (auto _ : state) {
        auto result = orvane::platform::run("/bin/true", {}, 10s);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(startAndReap)->Unit(benchmark::kMicrosecond);

// The shell runs the two heads one after the other, so standard output gets all its bytes before
// standard error gets its first. The time includes starting the shell.
void drainBothStreams(benchmark::State& state) {
    const std::string bytes = std::to_string(state.range(0));
    for (auto _ : state) {
        auto result = orvane::platform::run(
            "/bin/sh",
            {"-c", "head -c " + bytes + " /dev/zero; head -c " + bytes + " /dev/zero >&2"}, 60s);
        benchmark::DoNotOptimize(result);
    }
    // Each stream carries the full count, hence the factor 2: an argument of 1 << 20 counts as 2
    // MiB per iteration.
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(drainBothStreams)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

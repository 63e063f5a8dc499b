// What naming a process costs: its start time alone, with the boot time read each call, and
// the alert store's raise with its dedupe check.
#include "OrvaneCore/Stores/AlertStore.hpp"
#include "Platform/ProcessStartTime.hpp"

#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

void startTimeWithBootTimeGiven(benchmark::State& state) {
    const auto bootTime = orvane::platform::bootTimeSeconds().value_or(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvane::platform::processStartTime(::getpid(), bootTime));
    }
}
BENCHMARK(startTimeWithBootTimeGiven)->Unit(benchmark::kMicrosecond);

void startTimeReadingBootTime(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvane::platform::processStartTime(::getpid()));
    }
}
BENCHMARK(startTimeReadingBootTime)->Unit(benchmark::kMicrosecond);

void raiseAlert(benchmark::State& state) {
    orvane::AlertStore store(orvane::Database::inMemory());
    std::int64_t counter = 0;
    for (auto _ : state) {
        ++counter;
        // Every other raise repeats the kind inside the window and is suppressed.
        orvane::SystemAlert alert{std::to_string(counter),
                                  "kind-" + std::to_string(counter / 2),
                                  orvane::AlertSeverity::warning,
                                  "Title",
                                  "Message",
                                  {{"measurement", "87 %", "/proc/pressure/memory"}},
                                  orvane::Date(static_cast<double>(counter))};
        benchmark::DoNotOptimize(store.raise(alert, 60));
    }
}
BENCHMARK(raiseAlert)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

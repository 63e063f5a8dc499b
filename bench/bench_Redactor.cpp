/*
 * Times three costs of a redactor apart: rewriting a text, being constructed, and hashing one
 * component. The text and hash benchmarks build their redactor before the timed loop, so
 * construction stays out of their figures; constructRedactor builds one in every iteration
 * instead. All three share the fixed identity that redactor() sets up.
 */
#include "OrvaneCore/Text/Redactor.hpp"

#include <benchmark/benchmark.h>
#include <string>

namespace {

using Mode = orvane::Redactor::PathMode;

// A cleanup item's description as the cloud client sends it, repeated to the given length.
std::string description(std::size_t bytes) {
    const std::string line =
        "Cache folder /home/alice/.cache/thumbnails/large/3f2a.png of 2.4 MB, owned by "
        "com.example.viewer, last opened 2024-05-01 from 192.168.1.20 by alice\n";
    std::string text;
    // Only whole lines are added, so the result can overshoot: a line is 148 bytes, and a request
    // for 200 gives two of them, 296 bytes.
    while (text.size() < bytes) {
        text += line;
    }
    return text;
}

orvane::Redactor redactor() {
    return orvane::Redactor("/home/alice", "alice", "salt", {"buildbox", std::nullopt});
}

void redactText(benchmark::State& state) {
    const auto r = redactor();
    const auto text = description(static_cast<std::size_t>(state.range(0)));
    const auto mode = static_cast<Mode>(state.range(1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(r.text(text, mode));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Construction compiles the path and user-name patterns once per redactor.
void constructRedactor(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(redactor());
    }
}

void hashComponent(benchmark::State& state) {
    const auto r = redactor();
    for (auto _ : state) {
        benchmark::DoNotOptimize(r.hash("thumbnail-cache.sqlite"));
    }
}

} // namespace

// Benchmark arguments are integers, so the mode travels as one and redactText casts it back.
BENCHMARK(redactText)
    ->Args({200, static_cast<int>(Mode::keep)})
    ->Args({200, static_cast<int>(Mode::homeRelative)})
    ->Args({200, static_cast<int>(Mode::structural)})
    ->Args({64 * 1024, static_cast<int>(Mode::structural)});
BENCHMARK(constructRedactor);
BENCHMARK(hashComponent);
BENCHMARK_MAIN();

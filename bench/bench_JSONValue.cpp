/*
 * Times writing and reading JSON on a generated array of 10,000 objects that mix strings,
 * integers, fractions, booleans and nested arrays. Both benchmarks build their input before the
 * timed loop, so only the serialized or parse call is measured, and both report throughput in
 * bytes of JSON text.
 */
#include "OrvaneCore/JSON/JSONValue.hpp"

#include <benchmark/benchmark.h>

namespace {

// A listing of the size the command-line tool prints for a large folder.
orvane::JSONValue listing(int items) {
    orvane::JSONValue::Array elements;
    for (int index = 0; index < items; ++index) {
        // Dividing by 7.0 gives mostly long fractions (index 1 is 0.142857...), and the second tag
        // ends in a two-byte UTF-8 character.
        elements.push_back(orvane::JSONValue::object({
            {"path", "/home/user/Downloads/file-" + std::to_string(index) + ".bin"},
            {"allocated", index * 4096},
            {"fraction", index / 7.0},
            {"hidden", index % 2 == 0},
            {"tags", orvane::JSONValue::array({"cache", "caf\xC3\xA9"})},
        }));
    }
    return elements;
}

void serializeListing(benchmark::State& state) {
    const auto document = listing(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto text = document.serialized(state.range(1) != 0);
        // Summed over all iterations, because SetBytesProcessed expects the run's total.
        bytes += text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void parseListing(benchmark::State& state) {
    const auto text = listing(static_cast<int>(state.range(0))).serialized(false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvane::JSONValue::parse(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

} // namespace

BENCHMARK(serializeListing)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(parseListing)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

// Load and generation times of the tiny test model (random weights, a real 32,000-token
// vocabulary). Make the model first and name it in KESTRIN_TOY_MODEL:
//   MakeToyModel .cache/llama.cpp/models/ggml-vocab-llama-spm.gguf /tmp/toy.gguf
//   KESTRIN_TOY_MODEL=/tmp/toy.gguf bench_LlamaRuntime

#include "OrvaneAI/Llama/LlamaRuntime.hpp"
#include "OrvaneAI/Output/OutputGrammar.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>

namespace {

const char* modelPath() {
    return std::getenv("KESTRIN_TOY_MODEL");
}

orvane::GenerationRequest request(std::int64_t maxTokens, orvane::OutputConstraint constraint) {
    return orvane::GenerationRequest(
        {{orvane::ChatMessage::Role::system, "Classify the cleanup item. Answer with JSON only."},
         {orvane::ChatMessage::Role::user,
          R"({"path":"/home/ana/.cache/thumbnails","bytes":5242880})"}},
        maxTokens, 0.7, std::move(constraint), {}, 600, 42);
}

void loadModel(benchmark::State& state) {
    if (modelPath() == nullptr) {
        state.SkipWithError("set KESTRIN_TOY_MODEL to the toy model");
        return;
    }
    orvane::LlamaRuntime runtime;
    for (auto _ : state) {
        benchmark::DoNotOptimize(runtime.load(modelPath(), {4096, true, 0}));
    }
}

// Per generated token, without and with the classification grammar, on the default thread
// count (0: the idle processors this process may use) and on 1, 2 and 8 threads. Run it on an
// idle and on a loaded machine: on a loaded one, threads past the idle processors wait for
// each other.
void generateTokens(benchmark::State& state) {
    if (modelPath() == nullptr) {
        state.SkipWithError("set KESTRIN_TOY_MODEL to the toy model");
        return;
    }
    orvane::LlamaRuntime runtime;
    runtime.load(modelPath(), {4096, true, state.range(1)});
    const bool grammar = state.range(0) != 0;
    const auto constraint = grammar
                                ? orvane::OutputConstraint::grammar(orvane::OutputGrammar::classify(
                                      {"cache", "logs", "downloads", "developer", "unknown"}))
                                : orvane::OutputConstraint::none();
    std::int64_t tokens = 0;
    for (auto _ : state) {
        const auto result = runtime.generate(request(64, constraint));
        tokens += result.completionTokens;
    }
    state.counters["tokens/s"] =
        benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}

} // namespace

// The work runs on the runtime's own thread, so only wall time means anything here.
BENCHMARK(loadModel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(generateTokens)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN();

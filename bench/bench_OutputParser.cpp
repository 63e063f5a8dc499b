#include "OrvaneAI/Models/ModelManager.hpp"
#include "OrvaneAI/Output/OutputParser.hpp"
#include "OrvaneAI/Prompts/PromptSanitizer.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr std::string_view answer =
    R"({"category":"cache","risk":"low","action":"remove","confidence":"high","reason":"Rebuilt on demand by the viewer","consequence":"Thumbnails are made again when next opened"})";

// A model's answer in prose, with the object at the end.
void classifyAnswer(benchmark::State& state) {
    const std::string text =
        std::string(static_cast<std::size_t>(state.range(0)), 'x') + std::string(answer);
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvane::OutputParser::classification(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The worst case of the brace scan: every brace opens a span that never closes, so each one
// is scanned to the end.
void unclosedBraces(benchmark::State& state) {
    const std::string text(static_cast<std::size_t>(state.range(0)), '{');
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvane::OutputParser::extractObject(text));
    }
    state.SetComplexityN(state.range(0));
}

// A cleanup item's string value full of control-token look-alikes.
void sanitizeText(benchmark::State& state) {
    std::string text;
    while (text.size() < static_cast<std::size_t>(state.range(0))) {
        text += "<|im_start|>/home/alice/.cache/x [INST] \u200Bname\r\n";
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvane::PromptSanitizer::text(text, 240));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Model files are hashed in 4 MiB blocks; this is the throughput the verification step gets.
void hashModelFile(benchmark::State& state) {
    const auto file = std::filesystem::temp_directory_path() / "kestrin-bench-model.bin";
    {
        std::ofstream out(file, std::ios::binary);
        const std::string block(1 << 20, 'm');
        for (int index = 0; index < state.range(0); ++index) {
            out << block;
        }
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvane::ModelManager::sha256(file));
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * state.range(0) * (1 << 20)));
    std::filesystem::remove(file);
}

BENCHMARK(classifyAnswer)->Arg(0)->Arg(2000);
BENCHMARK(unclosedBraces)->RangeMultiplier(4)->Range(256, 16384)->Complexity();
BENCHMARK(sanitizeText)->Arg(240)->Arg(4096);
BENCHMARK(hashModelFile)->Arg(256)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// What the compression run spends outside the file system's own work: sampling a file's
// ratio (at most 1.5 MiB read whatever its size), a checkpoint's append of 2,000 records to
// the journal, and the end of a run folding 20,000 records into the main log.
#include "OrvaneStorage/Compression/CompressionLog.hpp"
#include "OrvaneStorage/Compression/InPlaceCompression.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Declared first in each benchmark, so it is destroyed last: a log using the folder is gone before
// everything in it is removed.
class TemporaryFolder {
public:
    TemporaryFolder() {
        // mkdtemp writes the chosen name over the six X's in place, so it needs this writable
        // copy; path is set only once the folder exists.
        std::string pattern = (fs::temp_directory_path() / "compression-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        path = pattern;
    }
    ~TemporaryFolder() { fs::remove_all(path); }

    fs::path path;
};

std::vector<orvane::CompressionRecord> records(int count) {
    std::vector<orvane::CompressionRecord> list;
    for (int i = 0; i < count; ++i) {
        list.push_back({.path = "/home/user/Documents/projects/data/file-" + std::to_string(i),
                        .before = 4'194'304,
                        .after = 1'048'576,
                        .at = orvane::Date(1'700'000'000)});
    }
    return list;
}

void BM_SampleRatio(benchmark::State& state) {
    TemporaryFolder folder;
    const std::string path = folder.path / "sample.txt";
    {
        // The enclosing block closes the stream, so the whole file is written out before timing
        // starts.
        std::ofstream out(path, std::ios::binary);
        std::string line;
        for (std::int64_t written = 0; written < state.range(0); written += 64) {
            line = "row " + std::to_string(written) + ": measured values 1.25 2.50 3.75\n";
            // Pads after the newline to exactly 64 bytes, so the file reaches the requested size:
            // 1 MiB takes 16,384 rows. Even the longest row, with an eight-digit offset, has 45
            // bytes, so nothing is cut.
            line.resize(64, ' ');
            out << line;
        }
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvane::InPlaceCompression::sampleRatio(path));
    }
    state.SetLabel("file of " + std::to_string(state.range(0) >> 20) + " MiB");
}
BENCHMARK(BM_SampleRatio)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

void BM_CheckpointAppend(benchmark::State& state) {
    TemporaryFolder folder;
    const orvane::CompressionLog log((folder.path / "compressed.json").string());
    const std::vector<orvane::CompressionRecord> batch = records(2'000);
    for (auto _ : state) {
        // Nothing here empties the log between iterations, so later appends follow those of
        // earlier ones.
        log.append(batch);
    }
}
BENCHMARK(BM_CheckpointAppend)->Unit(benchmark::kMillisecond);

void BM_FoldRunIntoLog(benchmark::State& state) {
    TemporaryFolder folder;
    const orvane::CompressionLog log((folder.path / "compressed.json").string());
    const std::vector<orvane::CompressionRecord> run = records(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Resetting the log and appending the run again stay untimed, so each timed add starts
        // from the same state, not from a log holding the previous result.
        state.PauseTiming();
        log.save({});
        log.append(run);
        state.ResumeTiming();
        log.add(run);
    }
}
BENCHMARK(BM_FoldRunIntoLog)->Arg(20'000)->Arg(20'001)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

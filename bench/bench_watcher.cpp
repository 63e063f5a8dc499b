#include "OrvaneStorage/Watcher/FSEventInterpreter.hpp"
#include "OrvaneStorage/Watcher/FileEventWatcher.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A temporary folder holding a data folder and a tree of `folders` folders, 10 per level.
class BenchTree {
public:
    explicit BenchTree(int folders) {
        std::string pattern = (fs::temp_directory_path() / "watcher-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        base_ = pattern;
        for (int i = 0; i < folders; ++i) {
            const fs::path folder = root() / std::to_string(i / 100) / std::to_string(i / 10 % 10) /
                                    std::to_string(i % 10);
            fs::create_directories(folder);
            leaves.push_back(folder.string());
        }
        index = std::make_shared<orvane::StorageIndex>(orvane::AppPaths(base_ / "data"));
    }
    ~BenchTree() {
        index.reset();
        fs::remove_all(base_);
    }
    fs::path root() const { return base_ / "root"; }

    std::vector<std::string> leaves;
    std::shared_ptr<orvane::StorageIndex> index;

private:
    fs::path base_;
};

// 10,000 events over 1,000 folders, as a busy five-second batch might hold.
void BM_InterpretBatch(benchmark::State& state) {
    std::vector<std::string> paths;
    std::vector<std::uint32_t> flags;
    for (int i = 0; i < 10000; ++i) {
        paths.push_back("/home/user/Projects/repository/build/objects/" + std::to_string(i % 1000));
        flags.push_back(i % 50 == 0 ? orvane::FSEventInterpreter::mustScanSubDirs : 0);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvane::FSEventInterpreter::interpret(paths, flags));
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_InterpretBatch)->Unit(benchmark::kMillisecond);

// Starting and stopping over a tree: one inotify watch per folder.
void BM_StartOverTree(benchmark::State& state) {
    BenchTree tree(static_cast<int>(state.range(0)));
    orvane::FileEventWatcher watcher(tree.index);
    for (auto _ : state) {
        watcher.start({tree.root().string()}, 5);
        watcher.stop();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StartOverTree)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A change in each of 1,000 folders, from the file writes to the dirty marks in the index.
void BM_ChangesToMarks(benchmark::State& state) {
    BenchTree tree(1000);
    orvane::FileEventWatcher watcher(tree.index);
    watcher.start({tree.root().string()}, 5);
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (const auto& leaf : tree.leaves) {
            std::ofstream(leaf + "/f") << round;
        }
        watcher.flush();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ChangesToMarks)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

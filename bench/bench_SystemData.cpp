// How fast System Data items are measured: one lstat per entry, an explicit stack, and the
// entry budget that bounds a scan of a huge folder.
#include "OrvaneStorage/SystemData/SystemData.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A tree of `files` small files, 100 to a folder, made once per size.
class Tree {
public:
    explicit Tree(std::int64_t files) {
        std::string pattern = (fs::temp_directory_path() / "kestrin-bench-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        for (std::int64_t i = 0; i < files; ++i) {
            const fs::path folder = root_ / ("d" + std::to_string(i / 100));
            if (i % 100 == 0) {
                fs::create_directories(folder);
            }
            std::ofstream(folder / ("f" + std::to_string(i))) << "x";
        }
    }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    ~Tree() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    std::string path() const { return root_.string(); }

private:
    fs::path root_;
};

void measureTree(benchmark::State& state) {
    const Tree tree(state.range(0));
    for (auto _ : state) {
        std::int64_t budget = 2'000'000;
        benchmark::DoNotOptimize(orvane::SystemData::measure(tree.path(), budget));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(measureTree)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// A budget far below the tree's size stops the walk early.
void measureTreeWithinBudget(benchmark::State& state) {
    const Tree tree(100'000);
    for (auto _ : state) {
        std::int64_t budget = state.range(0);
        benchmark::DoNotOptimize(orvane::SystemData::measure(tree.path(), budget));
    }
}
BENCHMARK(measureTreeWithinBudget)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

// The package manager's file lists of this machine, read once per helper request that moves
// items, and one removal check with them at hand.
void readPackageLists(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvane::platform::InstalledPackageFiles::read(""));
    }
}
BENCHMARK(readPackageLists)->Unit(benchmark::kMillisecond);

void checkRemovalWithPackageLists(benchmark::State& state) {
    const auto packages = orvane::platform::InstalledPackageFiles::read("");
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvane::SystemData::validateRemoval("/opt/absent", "", packages));
    }
}
BENCHMARK(checkRemovalWithPackageLists)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

#include "OrvaneStorage/Index/StorageIndex.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// An index in its own temporary data folder, removed afterwards.
class TemporaryIndex {
public:
    TemporaryIndex() {
        std::string pattern = (fs::temp_directory_path() / "index-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        folder_ = pattern;
        index = std::make_unique<orvane::StorageIndex>(orvane::AppPaths(folder_));
    }
    ~TemporaryIndex() {
        index.reset();
        fs::remove_all(folder_);
    }

    std::unique_ptr<orvane::StorageIndex> index;

private:
    fs::path folder_;
};

// Rows shaped like a walk's: 1,000 files per folder, paths of realistic length.
std::vector<orvane::IndexedItem> walkRows(std::int64_t count, std::int64_t firstID) {
    std::vector<orvane::IndexedItem> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        orvane::IndexedItem item;
        item.id = firstID + i;
        item.parentID = firstID - 1;
        item.name = "file-" + std::to_string(i) + ".dat";
        item.path = "/home/user/Projects/some-project/build/output/d" + std::to_string(i / 1000) +
                    "/" + item.name;
        item.logicalSize = 4096 + i;
        item.allocatedSize = 8192;
        item.privateSize = 8192;
        item.inode = static_cast<std::uint64_t>(1'000'000 + i);
        item.modified = orvane::Date(1'700'000'000);
        item.scannedAt = orvane::Date(1'700'000'100.5);
        rows.push_back(std::move(item));
    }
    return rows;
}

// Stages `rows` in the walk's batches of 4,000.
void stageLikeAWalk(orvane::StorageIndex& index, const std::vector<orvane::IndexedItem>& rows) {
    for (std::size_t start = 0; start < rows.size(); start += 4000) {
        const std::size_t size = std::min<std::size_t>(4000, rows.size() - start);
        index.stage(std::span(rows).subspan(start, size));
    }
}

// The root row a scan of walkRows commits.
orvane::IndexedItem outputRoot(std::int64_t id) {
    orvane::IndexedItem root;
    root.id = id;
    root.path = "/home/user/Projects/some-project/build/output";
    root.name = "output";
    root.kind = orvane::ItemKind::directory;
    return root;
}

// One scan of state.range(0) rows: staged 4,000 at a time, then one commit of the root.
void stageAndCommit(benchmark::State& state) {
    const std::int64_t count = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        TemporaryIndex temporary;
        auto& index = *temporary.index;
        const orvane::IndexedItem root = outputRoot(index.reserveIDs(count + 1));
        const auto rows = walkRows(count, root.id + 1);
        state.ResumeTiming();

        stageLikeAWalk(index, rows);
        index.commitStaging(root, std::nullopt);
        benchmark::DoNotOptimize(index.itemCount());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(stageAndCommit)->Arg(300'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A rescan of the only root: state.range(0) rows staged and committed over as many committed
// rows of the same paths; only the second commit is timed.
void recommitOnlyRoot(benchmark::State& state) {
    const std::int64_t count = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        TemporaryIndex temporary;
        auto& index = *temporary.index;
        orvane::IndexedItem root;
        const auto scan = [&] {
            root = outputRoot(index.reserveIDs(count + 1));
            const auto rows = walkRows(count, root.id + 1);
            stageLikeAWalk(index, rows);
        };
        scan();
        index.commitStaging(root, std::nullopt);
        scan();
        state.ResumeTiming();
        index.commitStaging(root, std::nullopt);
        benchmark::DoNotOptimize(index.itemCount());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(recommitOnlyRoot)->Arg(300'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Staging alone: the walk's share of the cost.
void stageOnly(benchmark::State& state) {
    const std::int64_t count = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        TemporaryIndex temporary;
        auto& index = *temporary.index;
        const auto rows = walkRows(count, 2);
        state.ResumeTiming();
        stageLikeAWalk(index, rows);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(stageOnly)->Arg(300'000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();

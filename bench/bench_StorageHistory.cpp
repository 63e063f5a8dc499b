/*
 * Times recording a storage snapshot and comparing two of them over a large made-up index. Each
 * benchmark first builds a HistoryBench, which fills an index in a temporary folder outside the
 * timed loop and deletes that folder at the end. Folder sizes follow a fixed formula, so every run
 * works on the same tree.
 */
#include "OrvaneStorage/History/StorageHistory.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using orvane::IndexedItem;
using orvane::ItemKind;

constexpr std::int64_t MiB = 1024 * 1024;

// An index of 110,200 folders (200 x 50 x 10 below one home folder) in a temporary data folder,
// with a storage history over it.
class HistoryBench {
public:
    HistoryBench() {
        std::string pattern = (fs::temp_directory_path() / "history-bench-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so the pattern has to be a
        // writable string and holds the real path afterwards.
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        folder_ = pattern;
        index = std::make_shared<orvane::StorageIndex>(orvane::AppPaths(folder_));
        history = std::make_unique<orvane::StorageHistory>(
            index, nullptr, [](std::string_view) { return std::nullopt; });
        fill();
    }
    ~HistoryBench() {
        // Members would otherwise outlive this body, so both are released by hand before their
        // folder is deleted, the history ahead of the index it was built over.
        history.reset();
        index.reset();
        fs::remove_all(folder_);
    }

    std::shared_ptr<orvane::StorageIndex> index;
    std::unique_ptr<orvane::StorageHistory> history;
    std::int64_t folders = 0;

private:
    IndexedItem folder(std::int64_t id, std::optional<std::int64_t> parent, std::string path,
                       std::int64_t bytes) {
        IndexedItem item;
        item.id = id;
        item.parentID = parent;
        // The name must be cut out before the next line moves the path away; "/home/u/d3" gives
        // "d3".
        item.name = path.substr(path.rfind('/') + 1);
        item.path = std::move(path);
        item.kind = ItemKind::directory;
        item.logicalSize = bytes;
        item.allocatedSize = bytes;
        item.privateSize = bytes;
        // The home folder is counted as well, so a filled index ends at 110,201.
        ++folders;
        return item;
    }

    void fill() {
        index->inTransaction([&] {
            // Id 1 is kept for the home folder. A folder takes its id before its children, which
            // name it as their parent, but is written after them, once their sizes are summed: d0
            // gets 2, its s0 gets 3, and t0 to t9 below that get 4 to 13.
            std::int64_t next = 2;
            std::int64_t total = 0;
            for (int i = 0; i < 200; ++i) {
                const std::int64_t top = next++;
                const std::string topPath = "/home/u/d" + std::to_string(i);
                std::int64_t topBytes = 0;
                for (int j = 0; j < 50; ++j) {
                    const std::int64_t middle = next++;
                    const std::string middlePath = topPath + "/s" + std::to_string(j);
                    std::int64_t middleBytes = 0;
                    for (int k = 0; k < 10; ++k) {
                        // Leaf sizes repeat between 1 and 97 MiB: i=1, j=2, k=3 gives 31+14+9=54,
                        // so 55 MiB. The snapshot floors of 32 and 16 MiB both fall inside that
                        // range.
                        const std::int64_t bytes = ((i * 31 + j * 7 + k * 3) % 97 + 1) * MiB;
                        index->upsert(
                            folder(next++, middle, middlePath + "/t" + std::to_string(k), bytes));
                        middleBytes += bytes;
                    }
                    index->upsert(folder(middle, top, middlePath, middleBytes));
                    topBytes += middleBytes;
                }
                index->upsert(folder(top, 1, topPath, topBytes));
                total += topBytes;
            }
            index->upsert(folder(1, std::nullopt, "/home/u", total));
        });
    }

    fs::path folder_;
};

orvane::ScanSummary homeScan() {
    orvane::ScanSummary summary;
    summary.kind = orvane::ScanKind::fullHome;
    // The same path that fill() gives the row with id 1.
    summary.roots = {"/home/u"};
    return summary;
}

// One snapshot as the application records it: a 32 MiB floor and at most 4,000 folders.
void recordSnapshot(benchmark::State& state) {
    HistoryBench bench;
    double time = 1'800'000'000;
    for (auto _ : state) {
        // The history is kept across iterations, and each snapshot is dated a minute after the one
        // before.
        benchmark::DoNotOptimize(bench.history->recordSnapshot(
            homeScan(), 32 * MiB, 4000, {}, nullptr, std::nullopt, orvane::Date(time += 60)));
    }
    state.counters["indexedFolders"] = static_cast<double>(bench.folders);
}
BENCHMARK(recordSnapshot)->Unit(benchmark::kMillisecond);

// The history report's comparison of two such snapshots.
void changesBetweenTwoSnapshots(benchmark::State& state) {
    HistoryBench bench;
    bench.history->recordSnapshot(homeScan(), 32 * MiB, 4000, {}, nullptr, std::nullopt,
                                  orvane::Date(100));
    // The index does not change between the two snapshots; they are recorded with different floors
    // and dates.
    bench.history->recordSnapshot(homeScan(), 16 * MiB, 4000, {}, nullptr, std::nullopt,
                                  orvane::Date(200));
    for (auto _ : state) {
        // Date 150 lies between the two recorded dates, 100 and 200.
        benchmark::DoNotOptimize(bench.history->changes(orvane::Date(150), 50 * MiB));
    }
}
BENCHMARK(changesBetweenTwoSnapshots)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// Keeping an index current in small steps: a single-folder rescan of an unchanged folder of
// 10,000 indexed files, and a reconcile of 100 folder marks (100 files each), both in an
// index of about 30,000 rows on disk. Each also reports the bytes it sent towards the
// storage per step (`written_kib`): what keeping the index current costs the disk.
#include "OrvaneStorage/Scanner/StorageScanner.hpp"
#include "Platform/ProcessReader.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A tree and its index, made once for the run and removed at exit.
class IndexedTree {
public:
    IndexedTree()
        : base_(fs::temp_directory_path() /
                ("kestrin-bench-rescan-" + std::to_string(::getpid()))) {
        fs::create_directories(base_ / "data");
        root_ = fs::canonical(base_).string() + "/tree";
        fill(root_ + "/big", 10'000);
        for (int i = 0; i < 200; ++i) {
            fill(root_ + "/small/" + std::to_string(i), 100);
        }
        index_ = std::make_shared<orvane::StorageIndex>(orvane::AppPaths(base_ / "data"));
        scanner_ = std::make_unique<orvane::StorageScanner>(index_, orvane::ScanBackend::bulk);
        scanner_->scanSync(orvane::ScanRequest{
            .kind = orvane::ScanKind::custom, .roots = {root_}, .minIndexedFileSize = 0});
    }
    ~IndexedTree() {
        scanner_.reset();
        index_.reset();
        std::error_code ignored;
        fs::remove_all(base_, ignored);
    }

    const std::string& root() const { return root_; }
    orvane::StorageIndex& index() const { return *index_; }
    const orvane::StorageScanner& scanner() const { return *scanner_; }

private:
    static void fill(const std::string& folder, int files) {
        fs::create_directories(folder);
        for (int i = 0; i < files; ++i) {
            std::ofstream(folder + "/f" + std::to_string(i)) << i;
        }
    }

    fs::path base_;
    std::string root_;
    std::shared_ptr<orvane::StorageIndex> index_;
    std::unique_ptr<orvane::StorageScanner> scanner_;
};

// Bytes this process has sent towards the storage so far.
double writtenKiB() {
    std::ifstream io("/proc/self/io");
    const std::string text{std::istreambuf_iterator<char>(io), std::istreambuf_iterator<char>()};
    const auto bytes = orvane::platform::storageBytesFromIO(text);
    return bytes ? static_cast<double>(bytes->second) / 1024 : 0;
}

void reportWritten(benchmark::State& state, double kib) {
    state.counters["written_kib"] = benchmark::Counter(kib, benchmark::Counter::kAvgIterations);
}

const IndexedTree& tree() {
    static const IndexedTree shared;
    return shared;
}

void BM_RescanFolderOf10000Files(benchmark::State& state) {
    const std::string folder = tree().root() + "/big";
    const double written = writtenKiB();
    for (auto _ : state) {
        tree().scanner().rescanDirectory(folder, 0);
    }
    reportWritten(state, writtenKiB() - written);
}
BENCHMARK(BM_RescanFolderOf10000Files)->Unit(benchmark::kMillisecond);

void BM_Reconcile100FolderMarks(benchmark::State& state) {
    std::vector<orvane::DirtyMark> marks;
    for (int i = 0; i < 100; ++i) {
        marks.push_back({tree().root() + "/small/" + std::to_string(i), false});
    }
    double written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tree().index().markDirty(marks, orvane::Date(1));
        const double before = writtenKiB();
        state.ResumeTiming();
        benchmark::DoNotOptimize(tree().scanner().reconcile(0, 1000));
        state.PauseTiming();
        written += writtenKiB() - before;
        state.ResumeTiming();
    }
    reportWritten(state, written);
}
BENCHMARK(BM_Reconcile100FolderMarks)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

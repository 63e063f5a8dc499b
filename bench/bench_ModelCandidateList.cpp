// The model candidate list over a scanned home of about 40,000 entries: 2,000 application
// folders in the cache folder, each with a cache-like subfolder and a data folder, 1,000
// hidden tool folders in the home folder, 2,000 downloads, 500 projects with working copies
// and 300 downloaded models. Content probing is on, as the callers ask for it; the
// candidates come from a real index written by the scanner. Peak resident memory is
// reported as the counter "peakRSS_MiB".

#include "OrvaneCore/Application/AppPaths.hpp"
#include "OrvaneStorage/Evidence/ModelCandidateList.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Inventory/FixedProcessActivity.hpp"
#include "OrvaneStorage/Scanner/StorageScanner.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
using namespace orvane;

void write(const fs::path& path, std::size_t bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

// A synthetic home scanned into a fresh index, made once per process.
class ScannedHome {
public:
    ScannedHome() {
        std::string pattern = (fs::temp_directory_path() / "candidates-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        folder_ = pattern;
        home = fs::canonical(folder_).string() + "/home";
        for (int i = 0; i < 2000; ++i) {
            const fs::path app =
                fs::path(home) / ".cache" / ("com.vendor" + std::to_string(i) + ".app");
            write(app / "Cache" / "blob", 100 + i);
            write(app / "data" / "state.json", 64);
        }
        for (int i = 0; i < 1000; ++i) {
            write(fs::path(home) / (".tool" + std::to_string(i)) / "config", 32);
        }
        for (int i = 0; i < 2000; ++i) {
            write(fs::path(home) / "Downloads" / ("file" + std::to_string(i) + ".zip"), 200);
        }
        for (int i = 0; i < 500; ++i) {
            const fs::path project = fs::path(home) / "work" / ("p" + std::to_string(i));
            write(project / ".git" / "HEAD", 20);
            write(project / "src" / "main.c", 400);
        }
        for (int i = 0; i < 300; ++i) {
            write(fs::path(home) / ".cache/huggingface/hub" /
                      ("models--acme--m" + std::to_string(i)) / "weights.bin",
                  1000);
        }
        fs::create_directories(folder_ / "data");
        index = std::make_shared<StorageIndex>(AppPaths(folder_ / "data"));
        StorageScanner(index, ScanBackend::bulk)
            .scanSync(
                ScanRequest{.kind = ScanKind::custom, .roots = {home}, .minIndexedFileSize = 0});
    }
    ~ScannedHome() {
        index.reset();
        fs::remove_all(folder_);
    }

    std::string home;
    std::shared_ptr<StorageIndex> index;

private:
    fs::path folder_;
};

double peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ModelCandidates(benchmark::State& state) {
    static const ScannedHome scanned;
    const CleanupPlanner planner(scanned.index, std::make_shared<RuleEngine>(scanned.home),
                                 std::make_shared<FixedProcessActivity>(
                                     std::set<std::string>{}, std::set<std::string>{},
                                     std::vector<std::string>{}, std::vector<std::string>{}));
    const ModelCandidateList list(planner);
    const ModelCandidateRequest request{.minSize = 0, .largeFileSize = 100, .now = Date::now()};
    std::size_t count = 0;
    for (auto _ : state) {
        const auto candidates = list.modelCandidates(request);
        count = candidates.size();
        benchmark::DoNotOptimize(candidates.data());
    }
    state.counters["candidates"] = static_cast<double>(count);
    state.counters["peakRSS_MiB"] = peakResidentMiB();
}
BENCHMARK(BM_ModelCandidates)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();

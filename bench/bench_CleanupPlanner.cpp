// The cleanup planner over an index of about a million rows shaped like a developer's home:
// application caches, projects with node_modules, build output and sources, and documents.
// The project marker files exist on disk, so the rules that look beside a folder and the
// project dates read real files; the index rows are written directly, as a scan commits them.
// Built against the release libraries, 2,401 candidates give the 2,000 proposals asked for.
//
// `proposals` asks as the application does: at least 1 MiB, manual review included, at
// most 2000. Peak resident memory is reported as the counter "peakRSS_MiB".

#include "OrvaneCore/Application/AppPaths.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Inventory/FixedProcessActivity.hpp"
#include "OrvaneStorage/Planner/CleanupPlanner.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace orvane;

// Together these give 1,001,404 rows: 400 * 501 for the caches, 1,000 * 626 for the projects (the
// project, two marker files, three folders and their 620 files), 175,001 for the documents, and
// three folders above them.
constexpr int cacheFolders = 400;
constexpr int filesPerCache = 500;
constexpr int projects = 1000;
constexpr int modulesPerProject = 300;
constexpr int buildFilesPerProject = 20;
constexpr int sourcesPerProject = 300;
constexpr int documents = 175'000;

// Rows of one committed root, ids reserved up front, parents before children.
class RowWriter {
public:
    // Takes a block of ids at once and hands them out by counting up, so `reserve` must be at
    // least the number of rows added.
    RowWriter(StorageIndex& index, std::int64_t reserve)
        : index_(index), next_(index.reserveIDs(reserve)) {}

    // Returns the new row's id, to be passed as the parent of the rows beneath it. Sizes and
    // counts are stored as given; nothing is summed up into the parents.
    std::int64_t add(const std::string& path, std::optional<std::int64_t> parent, ItemKind kind,
                     std::int64_t bytes, std::int64_t files) {
        IndexedItem item;
        item.id = next_++;
        item.parentID = parent;
        item.path = path;
        // The part after the last slash, "p7" for "/home/Projects/p7"; a path without a slash is
        // kept whole, as `npos` + 1 is 0.
        item.name = path.substr(path.rfind('/') + 1);
        item.kind = kind;
        item.logicalSize = bytes;
        item.allocatedSize = bytes;
        item.fileCount = files;
        // Derived from the id, so no two rows share an inode and look like hard links to one file.
        item.inode = static_cast<std::uint64_t>(item.id) + 1000;
        item.dev = 2049;
        item.modified = Date(1'700'000'000);
        item.scannedAt = Date(1'700'000'100);
        // The row without a parent is held back from the batches, because `commit` hands it over
        // separately.
        if (!parent) {
            root_ = item;
            return item.id;
        }
        batch_.push_back(std::move(item));
        // Staged in batches of 4,000 to keep memory bounded: the 1,001,403 rows below the root
        // make 250 full batches, and `commit` stages the remaining 1,403.
        if (batch_.size() == 4000) {
            flush();
        }
        // The id just given out; the item itself has been moved into the batch.
        return next_ - 1;
    }

    // To be called once, after the last `add`: it stages the unfinished batch before the commit.
    void commit() {
        flush();
        index_.commitStaging(root_, std::nullopt);
    }

private:
    void flush() {
        index_.stage(std::span(batch_));
        batch_.clear();
    }

    StorageIndex& index_;
    std::int64_t next_;
    std::vector<IndexedItem> batch_;
    IndexedItem root_;
};

// Creates the parent folders as well, so the first marker of a project also makes the project's
// folder on disk.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "{}\n";
}

// A synthetic home and its index in one temporary folder, made once per process.
class SyntheticHome {
public:
    SyntheticHome() {
        std::string pattern = (fs::temp_directory_path() / "planner-bench-XXXXXX").string();
        // Replaces the X's in `pattern` in place, so afterwards it holds the real folder's path.
        // Without a folder there is nothing to measure, hence the abort.
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        folder_ = pattern;
        home = (folder_ / "home").string();
        fs::create_directories(folder_ / "data");
        // The index keeps its data beside the synthetic home, not in it. It must exist before
        // `build`, which writes the rows through it.
        index = std::make_shared<StorageIndex>(AppPaths(folder_ / "data"));
        build();
    }
    ~SyntheticHome() {
        // Lets go of the index before the folder with its data is deleted.
        index.reset();
        fs::remove_all(folder_);
    }

    std::string home;
    std::shared_ptr<StorageIndex> index;

private:
    void build() {
        constexpr std::int64_t file = 8192;
        // Reserves more ids than the 1,001,404 rows need, which leaves room for somewhat larger
        // constants above.
        RowWriter rows(*index, 1'100'000);
        const std::int64_t root = rows.add(home, std::nullopt, ItemKind::directory, 0, 0);
        const std::int64_t cache = rows.add(home + "/.cache", root, ItemKind::directory, 0, 0);
        for (int c = 0; c < cacheFolders; ++c) {
            const std::string folder = home + "/.cache/org.example.app" + std::to_string(c);
            // Each cache folder comes to 500 * 8,192 = 4,096,000 bytes, above the 1 MiB that
            // `proposals` asks for.
            const std::int64_t id =
                rows.add(folder, cache, ItemKind::directory, file * filesPerCache, filesPerCache);
            for (int f = 0; f < filesPerCache; ++f) {
                rows.add(folder + "/blob" + std::to_string(f), id, ItemKind::file, file, 1);
            }
        }
        const std::int64_t projectsID =
            rows.add(home + "/Projects", root, ItemKind::directory, 0, 0);
        for (int p = 0; p < projects; ++p) {
            const std::string project = home + "/Projects/p" + std::to_string(p);
            // Only these three files exist on disk; the other paths are rows in the index alone.
            touch(project + "/package.json");
            touch(project + "/Cargo.toml");
            touch(project + "/target/CACHEDIR.TAG");
            const std::int64_t id = rows.add(project, projectsID, ItemKind::directory, 0, 0);
            rows.add(project + "/package.json", id, ItemKind::file, 4096, 1);
            rows.add(project + "/Cargo.toml", id, ItemKind::file, 4096, 1);
            // Adds a folder row that already carries the totals of its files, then a row for each
            // file. It captures this round's `project` and `id` by reference, so it is good only
            // within the loop body.
            const auto folder = [&](const std::string& name, int files, std::int64_t each) {
                const std::string path = project + "/" + name;
                const std::int64_t folderID =
                    rows.add(path, id, ItemKind::directory, files * each, files);
                for (int f = 0; f < files; ++f) {
                    rows.add(path + "/f" + std::to_string(f), folderID, ItemKind::file, each, 1);
                }
            };
            folder("node_modules", modulesPerProject, file);
            // Fewer but larger files: 20 * 131,072 = 2,621,440 bytes, while `node_modules` and
            // `src` hold 2,457,600 each. All three pass the 1 MiB floor.
            folder("target", buildFilesPerProject, 16 * file);
            folder("src", sourcesPerProject, file);
        }
        const std::int64_t docs =
            rows.add(home + "/Documents", root, ItemKind::directory, file * documents, documents);
        for (int d = 0; d < documents; ++d) {
            rows.add(home + "/Documents/doc" + std::to_string(d) + ".txt", docs, ItemKind::file,
                     file, 1);
        }
        rows.commit();
    }

    fs::path folder_;
};

// Built on the first call and shared by both benchmarks, since writing a million rows is slow;
// removed when the process exits.
SyntheticHome& syntheticHome() {
    static SyntheticHome home;
    return home;
}

// The sets and lists passed here are all empty, so what the planner is given comes from the
// synthetic home.
CleanupPlanner plannerFor(const SyntheticHome& home) {
    auto rules =
        std::make_shared<RuleEngine>(home.home, std::nullopt, std::vector<RulePack>{},
                                     std::vector<std::string>{}, std::vector<std::string>{});
    auto activity = std::make_shared<FixedProcessActivity>(
        std::set<std::string>{}, std::set<std::string>{}, std::vector<std::string>{},
        std::vector<std::string>{});
    return CleanupPlanner(home.index, rules, activity);
}

double peakResidentMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux reports this in KiB, so 204,800 becomes 200 MiB. It is the highest point of the whole
    // process so far, including building the home and any benchmark run earlier.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void candidates(benchmark::State& state) {
    // Fetched before the timed loop, so building the home and the planner does not count towards
    // the result.
    const SyntheticHome& home = syntheticHome();
    const CleanupPlanner planner = plannerFor(home);
    std::size_t found = 0;
    for (auto _ : state) {
        found = planner.candidates().size();
        // Keeps the compiler from discarding a result that the loop itself never reads.
        benchmark::DoNotOptimize(found);
    }
    state.counters["candidates"] = static_cast<double>(found);
    state.counters["indexRows"] = static_cast<double>(home.index->itemCount());
    state.counters["peakRSS_MiB"] = peakResidentMiB();
}
// A fixed count, so the library does not repeat this slow call to find a number of iterations by
// itself.
BENCHMARK(candidates)->Unit(benchmark::kMillisecond)->Iterations(5);

void proposals(benchmark::State& state) {
    const SyntheticHome& home = syntheticHome();
    const CleanupPlanner planner = plannerFor(home);
    std::size_t made = 0;
    for (auto _ : state) {
        // `1 << 20` is 1,048,576 bytes, the 1 MiB floor, and 2000 the most proposals to return.
        made = planner.proposals(nullptr, 1 << 20, true, false, 2000, {}).size();
        benchmark::DoNotOptimize(made);
    }
    state.counters["proposals"] = static_cast<double>(made);
    state.counters["peakRSS_MiB"] = peakResidentMiB();
}
BENCHMARK(proposals)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();

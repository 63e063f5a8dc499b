// Metric history at the metrics engine's rate: one averaged batch every 10 s for 40 series
// (machine-wide processor and memory, eight cores, fifteen processes by processor and by
// memory), into a real SQLite file in a temporary folder.
#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneCore/Stores/TimeSeriesStore.hpp"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using orvane::Database;
using orvane::Date;
using orvane::SeriesResolution;
using orvane::TimeSeriesStore;

// Times recording, roll-up, chart queries and process rankings of a `TimeSeriesStore`. Workload
// supplies batches that the write benchmarks pass to `record`, stepping time by `interval` from
// `start`. The recording and one-day roll-up benchmarks work in folders of their own, while the
// chart, ranking and minute roll-up ones open the week-long file that `weekOfHistory()` builds on
// first use. That history has to exist before a timed loop begins, so it is fetched ahead of the
// loop. Clocks are fixed and values seeded, so runs see the same data.
constexpr double start = 1'699'920'000; // midnight UTC
constexpr int interval = 10;
// 86,400 / 10 = 8,640 batches, or 345,600 samples at 40 series.
constexpr int batchesPerDay = 86'400 / interval;

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "timeseries-bench-XXXXXX").string();
        // `mkdtemp` replaces the six X characters inside the string itself, so the pattern must be
        // writable and is stored in `path_` after the call.
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        path_ = pattern;
    }
    ~TemporaryFolder() { fs::remove_all(path_); }
    // The destructor deletes the folder, so a copy would remove it while the other object still
    // used it.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Forty series with plausible, seeded values.
class Workload {
public:
    // Adds 2 + 8 + 15 × 2 = 40 series. The sum has to agree with `size()` and with the row count
    // checked in `rollupOneDay`.
    Workload() {
        batch_.emplace_back("cpu.total", 0, "%");
        batch_.emplace_back("mem.used", 0, "B");
        for (int core = 0; core < 8; ++core) {
            batch_.emplace_back("cpu.core", 0, "%", std::to_string(core));
        }
        for (int process = 0; process < 15; ++process) {
            batch_.emplace_back("cpu.process", 0, "%", "process-" + std::to_string(process));
            batch_.emplace_back("mem.process", 0, "B", "process-" + std::to_string(process));
        }
    }
    // Refills the one stored batch and returns a reference to it, so the next call overwrites the
    // values. Percentages fall between 0 and 100; byte values are scaled by 1e8, so a draw of 50
    // becomes 5e9 bytes.
    const std::vector<TimeSeriesStore::Sample>& next() {
        for (auto& sample : batch_) {
            sample.value = sample.unit == "B" ? values_(random_) * 1e8 : values_(random_);
        }
        return batch_;
    }
    static std::size_t size() { return 40; }

private:
    std::vector<TimeSeriesStore::Sample> batch_;
    // The constant seed gives separate Workload objects the same sequence of values.
    std::mt19937_64 random_{42};
    std::uniform_real_distribution<double> values_{0, 100};
};

orvane::Clock fixed(double seconds) {
    // Captures by value because the returned clock outlives the parameter.
    return [seconds] { return Date(seconds); };
}

std::uintmax_t databaseBytes(Database& db, const fs::path& file) {
    // Pages still in SQLite's write-ahead log are not counted in the main file's size, so they are
    // moved there first.
    db.checkpoint();
    return fs::file_size(file);
}

// History of `days` days as the engine keeps it: a batch every 10 s, a roll-up every
// minute and pruning with the default retention every hour.
void recordHistory(TimeSeriesStore& store, int days, bool rollUpAndPrune) {
    Workload workload;
    for (int batch = 0; batch < days * batchesPerDay; ++batch) {
        const double at = start + batch * interval;
        store.record(workload.next(), Date(at));
        // Batch 5 is stamped start + 50, so the first roll-up runs at start + 60, when the minute
        // is complete. Pruning first comes after batch 359, at start + 3,600; as 360 is a multiple
        // of 6, it directly follows a roll-up for the same time.
        if (rollUpAndPrune && (batch + 1) % 6 == 0) {
            store.rollup(Date(at + interval));
        }
        if (rollUpAndPrune && (batch + 1) % 360 == 0) {
            store.prune(orvane::RetentionPolicy{}, Date(at + interval));
        }
    }
}

// Samples per second through `record`, one 40-series batch per iteration, one day in all.
void recordOneDay(benchmark::State& state) {
    TemporaryFolder folder;
    const auto file = folder.path() / "orvane.sqlite";
    auto db = Database::open(file);
    TimeSeriesStore store(db, fixed(start));
    Workload workload;
    double at = start;
    for (auto _ : state) {
        store.record(workload.next(), Date(at));
        at += interval;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Workload::size()));
    // Scales the file size to a full day: 8,640 iterations give a factor of 1, and 4,320 would
    // give 2. The checkpoint happens after the loop, outside the timing.
    state.counters["db_MiB_per_raw_day"] =
        static_cast<double>(databaseBytes(*db, file)) / (1 << 20) *
        (batchesPerDay / static_cast<double>(state.iterations()));
}
BENCHMARK(recordOneDay)->Iterations(batchesPerDay)->Unit(benchmark::kMicrosecond);

// A day of raw samples that was never rolled up, rolled up in one call.
void rollupOneDay(benchmark::State& state) {
    TemporaryFolder folder;
    const auto pristine = folder.path() / "pristine.sqlite";
    {
        auto db = Database::open(pristine);
        TimeSeriesStore store(db, fixed(start));
        recordHistory(store, 1, false);
        // Only the main database file is copied below, so the recorded rows must be in it; the
        // enclosing block then closes the database before the first copy.
        db->checkpoint();
    }
    const auto file = folder.path() / "orvane.sqlite";
    for (auto _ : state) {
        state.PauseTiming();
        // Restores the day without roll-ups, since the previous iteration's roll-up changed the
        // working copy.
        fs::copy_file(pristine, file, fs::copy_options::overwrite_existing);
        auto db = Database::open(file);
        TimeSeriesStore store(db, fixed(start));
        state.ResumeTiming();
        // The last sample is at start + 86,390, so this midnight closes the whole recorded day.
        store.rollup(Date(start + 86'400));
        state.PauseTiming();
        // One day of 40 series must give 40 daily rows. A missing value also compares unequal to
        // 40.
        if (db->scalar("SELECT count(*) FROM ts_day").intValue() != 40) {
            state.SkipWithError("the day did not roll up");
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * batchesPerDay *
                            static_cast<std::int64_t>(Workload::size()));
}
BENCHMARK(rollupOneDay)->Iterations(5)->Unit(benchmark::kMillisecond);

// A week of history kept as the engine keeps it, built once for the query benchmarks.
class WeekOfHistory {
public:
    // `folder_` is already constructed when this body runs, so `file()` is usable. The database
    // closes at the end, and the benchmarks open the file again themselves.
    WeekOfHistory() {
        auto db = Database::open(file());
        TimeSeriesStore store(db, fixed(end()));
        recordHistory(store, 7, true);
        std::fprintf(stderr, "week of history: %.1f MiB after checkpoint\n",
                     static_cast<double>(databaseBytes(*db, file())) / (1 << 20));
        try {
            // `dbstat` has a row per page, so grouping by name gives the size of each table and
            // index.
            for (const auto& row : db->query("SELECT name, count(*) AS pages, sum(pgsize) AS "
                                             "bytes FROM dbstat GROUP BY name ORDER BY name")) {
                std::fprintf(stderr, "  %-28s %10.1f KiB\n",
                             row["name"].textValue().value_or("?").c_str(),
                             static_cast<double>(row["bytes"].intValue().value_or(0)) / 1024);
            }
        } catch (const orvane::DatabaseError&) {
            // Built without the dbstat table: the total above must do.
        }
        for (const char* table : {"ts_raw", "ts_minute", "ts_hour", "ts_day"}) {
            // SQL cannot bind a table name as a parameter, so it is joined to the query from the
            // fixed list above.
            std::fprintf(
                stderr, "  rows in %-20s %10lld\n", table,
                static_cast<long long>(db->scalar(std::string("SELECT count(*) FROM ") + table)
                                           .intValue()
                                           .value_or(0)));
        }
    }
    static double end() { return start + 7 * 86'400; }
    fs::path file() const { return folder_.path() / "orvane.sqlite"; }

private:
    TemporaryFolder folder_;
};

const WeekOfHistory& weekOfHistory() {
    // Built on the first call and shared until the program exits, when the folder is removed. A
    // run filtered to other benchmarks skips the week's 60,480 batches.
    static const WeekOfHistory history;
    return history;
}

// Chart queries on a warm database; the window ends at the clock's "now".
void chart(benchmark::State& state, const char* metric, const char* entity, double span,
           std::optional<SeriesResolution> resolution) {
    const auto& history = weekOfHistory();
    auto db = Database::open(history.file());
    const double now = WeekOfHistory::end();
    TimeSeriesStore store(db, fixed(now));
    std::size_t points = 0;
    for (auto _ : state) {
        auto result = store.query(metric, entity, Date(now - span), Date(now), resolution);
        // Keeps the size of the last result, reported once after the loop.
        points = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK_CAPTURE(chart, day_automatic, "cpu.total", "", 86'400, std::nullopt)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(chart, week_automatic, "cpu.total", "", 7 * 86'400, std::nullopt)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(chart, day_by_minute, "cpu.process", "process-7", 86'400,
                  SeriesResolution::minute)
    ->Unit(benchmark::kMicrosecond);
// Six hours span 21,600 / 10 = 2,160 recorded batches.
BENCHMARK_CAPTURE(chart, six_hours_raw, "cpu.core", "3", 21'600, SeriesResolution::raw)
    ->Unit(benchmark::kMicrosecond);

// Ranks the top 5 of the 15 recorded processes over a window that ends with the week.
void topProcesses(benchmark::State& state, double span) {
    const auto& history = weekOfHistory();
    auto db = Database::open(history.file());
    const double now = WeekOfHistory::end();
    TimeSeriesStore store(db, fixed(now));
    for (auto _ : state) {
        auto ranking = store.topEntities("cpu.process", Date(now - span), Date(now), 5);
        benchmark::DoNotOptimize(ranking);
    }
}
BENCHMARK_CAPTURE(topProcesses, day, 86'400)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(topProcesses, hour, 3'600)->Unit(benchmark::kMicrosecond);

// The once-a-minute roll-up of the engine on a week-old database: six new batches each.
void rollupEveryMinute(benchmark::State& state) {
    const auto& history = weekOfHistory();
    auto db = Database::open(history.file());
    double at = WeekOfHistory::end();
    TimeSeriesStore store(db, fixed(at));
    Workload workload;
    for (auto _ : state) {
        state.PauseTiming();
        // `at` moves on with each batch, so after six it is 60 s later and one interval past the
        // last sample, the same time `recordHistory` passes to `rollup`. Recording stays outside
        // the timing.
        for (int batch = 0; batch < 6; ++batch, at += interval) {
            store.record(workload.next(), Date(at));
        }
        state.ResumeTiming();
        store.rollup(Date(at));
    }
}
BENCHMARK(rollupEveryMinute)->Iterations(60)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

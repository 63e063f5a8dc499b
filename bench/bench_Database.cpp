/*
 * Measures how fast rows go into and come out of a real SQLite file through the database wrapper.
 * Each call of a benchmark function builds its own TemporaryDatabase, so it starts from an empty
 * table. Inserts are timed together with their transaction, while the query benchmark fills its
 * table before timing starts.
 */
#include "OrvaneCore/Database/Database.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// A real file in its own temporary folder, removed afterwards.
class TemporaryDatabase {
public:
    TemporaryDatabase() {
        std::string pattern = (fs::temp_directory_path() / "database-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real folder name only after this
        // call.
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        folder_ = pattern;
        db = orvane::Database::open(folder_ / "bench.sqlite");
        db->execute("CREATE TABLE items (id INTEGER PRIMARY KEY, path TEXT, size INTEGER)");
    }
    ~TemporaryDatabase() {
        // Members outlive the destructor body, so this reference is dropped before the folder
        // goes.
        db.reset();
        fs::remove_all(folder_);
    }

    std::shared_ptr<orvane::Database> db;

private:
    fs::path folder_;
};

// Rows per second through the cached insert statement, 1,000 rows per transaction.
void insertInTransaction(benchmark::State& state) {
    TemporaryDatabase temporary;
    auto& db = *temporary.db;
    // Runs on across iterations: the second inserts 1000 to 1999 into a table already holding
    // 1,000 rows.
    std::int64_t next = 0;
    for (auto _ : state) {
        db.transaction([&] {
            for (int row = 0; row < 1000; ++row, ++next) {
                db.execute("INSERT INTO items (path, size) VALUES (?, ?)",
                           {"/home/user/folder/file-" + std::to_string(next), next});
            }
        });
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(insertInTransaction)->Unit(benchmark::kMillisecond);

// Rows per second read back into rows by name.
void queryRows(benchmark::State& state) {
    TemporaryDatabase temporary;
    auto& db = *temporary.db;
    db.transaction([&] {
        for (int row = 0; row < 10000; ++row) {
            db.execute("INSERT INTO items (path, size) VALUES (?, ?)",
                       {"/home/user/folder/file-" + std::to_string(row), row});
        }
    });
    for (auto _ : state) {
        auto rows = db.query("SELECT id, path, size FROM items");
        // Keeps the otherwise unused result from being optimized away.
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(queryRows)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

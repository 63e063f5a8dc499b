#pragma once

#include "OrvaneCore/Database/DatabaseError.hpp"
#include "OrvaneCore/Database/Row.hpp"
#include "OrvaneCore/Database/SQLValue.hpp"
#include "OrvaneCore/Database/SQLValueView.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace orvane {

// How Database::open lays out a file it creates; a file that exists keeps its own layout.
struct NewDatabaseFileLayout {
    // Bytes per page: a power of two from 512 to 65536, or 0 for SQLite's default.
    int pageSize = 0;
};

// The one SQLite connection a process holds to one database file, shared by every store
// whose tables live in that file. Other processes reach the same file through their own
// connections and meet this one only through SQLite's locking (WAL, busy time-out).
//
// Invariants: the connection is open from construction to destruction; one recursive
// mutex serialises every operation, so any thread may call any member and a transaction
// body may call back into the object; no statement stays stepped between calls, so no
// read transaction outlives the call that began it.
class Database {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    // Opens (creating when missing) the file at `path`, creating its folder and every
    // missing parent first, and applies the connection settings: WAL journal, synchronous
    // NORMAL, foreign keys on, temporary storage in memory, 5000 ms busy time-out.
    // Throws std::filesystem::filesystem_error, unchanged, when the folder cannot be
    // created (nothing is opened), and DatabaseError when opening or a setting fails (the
    // connection is closed again; no object exists).
    static std::shared_ptr<Database> open(const std::filesystem::path& path,
                                          NewDatabaseFileLayout layout = {});
    // A private database that lives as long as the object; no folder or file is touched.
    static std::shared_ptr<Database> inMemory();
    // The existing file at `path` for reading only, as it stands on disk, with neither lock
    // nor write-ahead index (so it needs no byte of free space); for when `open` fails
    // because the volume is full. Changes other connections make afterwards are not seen,
    // and every write fails. Throws DatabaseError when the file cannot be read.
    static std::shared_ptr<Database> openSnapshot(const std::filesystem::path& path);

    Database(Passkey, const std::filesystem::path& path, bool snapshot = false,
             NewDatabaseFileLayout layout = {});
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The path given when opening, ":memory:" for an in-memory database.
    const std::string& path() const { return path_; }

    // Runs the first statement of `sql` with `params` bound to its "?" parameters in order
    // and discards any rows it yields. Throws DatabaseError carrying `sql`.
    void execute(std::string_view sql, const std::vector<SQLValue>& params = {});
    // The same, with parameters that refer to the caller's bytes: nothing is copied, and the
    // bytes need only live until the call returns. For statements run very often.
    void executeViews(std::string_view sql, std::span<const SQLValueView> params);
    // Runs the first statement of `sql` and returns every row, in SQLite's order, read
    // before returning. Text comes back byte for byte; a zero-length blob reads as an
    // empty blob. On failure no rows are returned and DatabaseError carries `sql`.
    std::vector<Row> query(std::string_view sql, const std::vector<SQLValue>& params = {});
    // The same rows, each handed to `visit` as soon as it is read instead of all kept, so a
    // large result never stands in memory twice; `visit` may move values out of the row. It
    // runs with the statement open and the connection's mutex held, so it must neither use
    // this object nor wait for a thread that does. On failure DatabaseError carries `sql`;
    // rows visited before stay visited.
    void forEachRow(std::string_view sql, const std::vector<SQLValue>& params,
                    const std::function<void(Row&)>& visit);
    // The first column of the first row of `query`, or null when there is no row.
    SQLValue scalar(std::string_view sql, const std::vector<SQLValue>& params = {});
    // Every statement of `script` in order, without parameters; stops at the first failure,
    // leaving the statements before it applied unless an enclosing transaction is rolled
    // back. DatabaseError carries the first 200 characters of the script.
    void executeScript(const std::string& script);

    // Row id of the latest successful insert on this connection.
    std::int64_t lastInsertRowID();
    // Rows changed by the latest insert, update or delete on this connection.
    std::int64_t changes();

    // Runs `body` inside a transaction and returns its value; holds the mutex throughout,
    // so other threads wait for the whole transaction.
    // Outermost: "BEGIN IMMEDIATE" (its failure is thrown, nothing else happens), then the
    // body, then "COMMIT"; a failing body or COMMIT is followed by "ROLLBACK" and its own
    // error is thrown. Nested: a savepoint, released when the body returns and rolled back
    // to when it throws, so a caller that catches a nested failure keeps its own work and
    // loses only the nested work. `transactionDepth` is back to its earlier value when the
    // call returns or throws.
    template <typename Body> std::invoke_result_t<Body&> transaction(Body&& body) {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        const int level = beginTransaction();
        if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
            runBody(level, body);
            commitTransaction(level);
        } else {
            std::invoke_result_t<Body&> result = runBody(level, body);
            commitTransaction(level);
            return result;
        }
    }
    // 0 outside a transaction; n inside n nested `transaction` bodies. Only meaningful to
    // the thread running the body: it holds the mutex, so no other thread changes it.
    int transactionDepth() const;

    // Brings `component` up to the last of its `scripts`: the version recorded in the
    // table schema_version says how many scripts are applied; each further script runs
    // in its own transaction (a savepoint when one is already open) together with the new
    // version, and the version is read inside that transaction, so several processes may
    // migrate one file at once and each script still runs once. A failing script is rolled
    // back and thrown; the ones before it stay applied and recorded, so the next call
    // resumes at it. A recorded version at or above the number of scripts is left alone.
    void migrate(const std::string& component, const std::vector<std::string>& scripts);

    // Truncating WAL checkpoint; never fails (an error only means the WAL stays longer).
    void checkpoint() noexcept;

private:
    struct ConnectionCloser {
        void operator()(sqlite3* connection) const noexcept;
    };
    struct StatementFinalizer {
        void operator()(sqlite3_stmt* statement) const noexcept;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;
    class StatementUse;

    template <typename Body> decltype(auto) runBody(int level, Body& body) {
        try {
            return std::invoke(body);
        } catch (...) {
            rollbackTransaction(level);
            throw;
        }
    }
    void switchToWriteAheadLog();
    void openSnapshotConnection();
    // Each returns or takes the depth the transaction runs at (1 = outermost).
    int beginTransaction();
    void commitTransaction(int level);
    void rollbackTransaction(int level) noexcept;

    sqlite3_stmt* prepare(std::string_view sql);
    template <typename Params>
    void bindAll(sqlite3_stmt* statement, std::string_view sql, const Params& params);
    void step(sqlite3_stmt* statement, std::string_view sql);
    [[noreturn]] void fail(int code, std::string_view sql) const;

    // Declared before the cache so that every statement is finalised before the close.
    std::unique_ptr<sqlite3, ConnectionCloser> connection_;
    mutable std::recursive_mutex lock_;
    std::map<std::string, Statement, std::less<>> cache_;
    std::string path_;
    int txDepth_ = 0;
};

} // namespace orvane

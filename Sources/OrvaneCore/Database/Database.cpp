#include "OrvaneCore/Database/Database.hpp"

#include "OrvaneCore/Application/DataFileError.hpp"
#include "OrvaneCore/Database/Internal/PrefaultingVFS.hpp"
#include "Platform/HexDigits.hpp"

#include <algorithm>
#include <chrono>
#include <climits>
#include <sqlite3.h>
#include <thread>

namespace orvane {

namespace {

constexpr const char* memoryPath = ":memory:";
constexpr int busyTimeoutMilliseconds = 5000;
// How much of a failing script an error carries.
constexpr std::size_t scriptExcerptCharacters = 200;

// The first `count` code points of `text`, never cutting a UTF-8 sequence in two.
std::string leadingCharacters(const std::string& text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const auto byte = static_cast<unsigned char>(text[index]);
        const bool startsCharacter = (byte & 0xC0) != 0x80;
        if (startsCharacter && seen++ == count) {
            return text.substr(0, index);
        }
    }
    return text;
}

// What stands in place of the database at `path` or one of its side files, when the file layer
// refused to open a FIFO, socket or device there: SQLite's own words ("unable to open database
// file", "disk I/O error") would not name it.
std::optional<std::string> foreignFileIn(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const std::string file = path + suffix;
        if (const mode_t type = database_detail::unopenableType(file); type != 0) {
            return file + " is " + DataFileError::kindOf(type) + ", not a regular file";
        }
    }
    return std::nullopt;
}

// The error of a failed open or statement, naming a file the layer would not open.
DatabaseError failure(int code, std::string message, const std::string& path,
                      std::optional<std::string> sql = std::nullopt) {
    const int primary = code & 0xFF;
    if (primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR) {
        if (std::optional<std::string> foreign = foreignFileIn(path)) {
            return DatabaseError::foreignFile(code, std::move(*foreign));
        }
    }
    return DatabaseError(code, std::move(message), std::move(sql));
}

std::string savepointName(int level) {
    return "tx_level_" + std::to_string(level);
}

SQLValue readColumn(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(statement, column);
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_TEXT: {
        // Pointer first, then the byte count, as SQLite asks; the count keeps text after
        // an embedded zero character.
        const auto* bytes = sqlite3_column_text(statement, column);
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
        if (bytes == nullptr) {
            return std::string();
        }
        // Byte for byte: file names stored as text need not be UTF-8 here, and a repaired
        // name would no longer find its file or its row. Text is repaired where it is shown
        // or written as JSON.
        return std::string(reinterpret_cast<const char*>(bytes), size);
    }
    case SQLITE_BLOB: {
        const auto* bytes =
            static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
        return bytes == nullptr ? SQLValue::Blob() : SQLValue::Blob(bytes, bytes + size);
    }
    default:
        return nullptr;
    }
}

// SQLite refers to the bytes of text and blobs without copying them: every caller binds
// under the lock and resets and clears the statement before returning, so the bytes outlive
// their use. Text and blobs are bound with their byte length, so an embedded zero character
// is kept; empty text is empty text and an empty blob a zero-length blob, never NULL.
int bindValue(sqlite3_stmt* statement, int number, const SQLValueView& param) {
    // A view of nothing may hold no pointer at all, which SQLite would bind as NULL.
    static constexpr char noBytes[] = "";
    return std::visit(
        [&](const auto& value) {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, std::int64_t>) {
                return sqlite3_bind_int64(statement, number, value);
            } else if constexpr (std::is_same_v<Case, double>) {
                return sqlite3_bind_double(statement, number, value);
            } else if constexpr (std::is_same_v<Case, std::string_view>) {
                return sqlite3_bind_text64(statement, number,
                                           value.data() != nullptr ? value.data() : noBytes,
                                           value.size(), SQLITE_STATIC, SQLITE_UTF8);
            } else if constexpr (std::is_same_v<Case, SQLValueView::Blob>) {
                if (value.empty()) {
                    return sqlite3_bind_zeroblob(statement, number, 0);
                }
                return sqlite3_bind_blob64(statement, number, value.data(), value.size(),
                                           SQLITE_STATIC);
            } else {
                return sqlite3_bind_null(statement, number);
            }
        },
        param.storage());
}

} // namespace

// Returns a cached statement to its unstepped state when a use ends, however it ends,
// so no read transaction stays open and no bound copy is kept alive.
class Database::StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
    ~StatementUse() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

private:
    sqlite3_stmt* statement_;
};

void Database::ConnectionCloser::operator()(sqlite3* connection) const noexcept {
    sqlite3_close_v2(connection);
}

void Database::StatementFinalizer::operator()(sqlite3_stmt* statement) const noexcept {
    sqlite3_finalize(statement);
}

std::shared_ptr<Database> Database::open(const std::filesystem::path& path,
                                         NewDatabaseFileLayout layout) {
    return std::make_shared<Database>(Passkey(), path, false, layout);
}

std::shared_ptr<Database> Database::openSnapshot(const std::filesystem::path& path) {
    return std::make_shared<Database>(Passkey{}, path, true);
}

std::shared_ptr<Database> Database::inMemory() {
    return open(memoryPath);
}

// Either the object is fully opened with every setting applied, or the constructor throws
// and the members' destructors close whatever was opened.
Database::Database(Passkey, const std::filesystem::path& path, bool snapshot,
                   NewDatabaseFileLayout layout)
    : path_(path.string()) {
    // Named before SQLite meets it: on some paths SQLite reads on without a file it could not
    // open, and says nothing of what stood there.
    if (path_ != memoryPath) {
        if (std::optional<std::string> foreign = foreignFileIn(path_)) {
            throw DatabaseError::foreignFile(SQLITE_CANTOPEN, std::move(*foreign));
        }
    }
    if (snapshot) {
        openSnapshotConnection();
        return;
    }
    if (path_ != memoryPath) {
        const auto folder = path.parent_path();
        if (!folder.empty()) {
            std::filesystem::create_directories(folder);
        }
    }

    sqlite3* opened = nullptr;
    // The object's own lock already serialises every call on the connection (see the
    // invariants), so SQLite's lock per call would only be taken a second time. The file
    // layer makes a full volume an error where the WAL index would fault.
    const int code = sqlite3_open_v2(
        path_.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
        database_detail::prefaultingVFS());
    connection_.reset(opened);
    if (code != SQLITE_OK) {
        std::string message = opened != nullptr ? sqlite3_errmsg(opened) : "open failed";
        connection_.reset();
        throw failure(code, std::move(message), path_);
    }

    sqlite3_busy_timeout(connection_.get(), busyTimeoutMilliseconds);
    // SQLite takes a page size only before the file's first page is written, which the
    // switch to WAL below does; an existing file ignores it.
    if (layout.pageSize != 0) {
        execute("PRAGMA page_size=" + std::to_string(layout.pageSize));
    }
    switchToWriteAheadLog();
    execute("PRAGMA synchronous=NORMAL");
    execute("PRAGMA foreign_keys=ON");
    execute("PRAGMA temp_store=MEMORY");
}

void Database::openSnapshotConnection() {
    // "immutable" reads the file without locks or a shared-memory index; the URI form
    // needs the path's "%", "?" and "#" escaped.
    std::string uri = "file:";
    for (const char character : path_) {
        if (character == '%' || character == '?' || character == '#') {
            uri += '%';
            platform::appendHexDigits(uri, static_cast<unsigned char>(character),
                                      platform::HexLetters::upper);
        } else {
            uri += character;
        }
    }
    uri += "?mode=ro&immutable=1";
    sqlite3* opened = nullptr;
    const int code = sqlite3_open_v2(uri.c_str(), &opened,
                                     SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                                     database_detail::prefaultingVFS());
    connection_.reset(opened);
    if (code != SQLITE_OK) {
        std::string message = opened != nullptr ? sqlite3_errmsg(opened) : "open failed";
        connection_.reset();
        throw failure(code, std::move(message), path_);
    }
    execute("PRAGMA query_only=ON");
}

Database::~Database() = default;

// Contract: the journal mode is WAL on return, or whatever SQLite keeps where WAL is not
// possible; throws DatabaseError for any failure other than a lock held by another
// connection for longer than the busy time-out.
void Database::switchToWriteAheadLog() {
    // The switch needs the file to itself for a moment, and SQLite reports a lock held by a
    // process that is creating the same file right now without waiting through the busy
    // handler; such a lock is brief, so wait for it here.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(busyTimeoutMilliseconds);
    for (;;) {
        try {
            execute("PRAGMA journal_mode=WAL");
            return;
        } catch (const DatabaseError& error) {
            const int primary = error.code() & 0xFF;
            if ((primary != SQLITE_BUSY && primary != SQLITE_LOCKED) || Clock::now() >= deadline) {
                throw;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Contract: the returned statement is compiled from the first statement of `sql`, reset,
// with no bindings, and owned by the cache for the life of the connection. Requires the
// lock. A text that compiles to nothing (empty, white space, comments) fails with code 0.
sqlite3_stmt* Database::prepare(std::string_view sql) {
    if (const auto cached = cache_.find(sql); cached != cache_.end()) {
        sqlite3_reset(cached->second.get());
        sqlite3_clear_bindings(cached->second.get());
        return cached->second.get();
    }
    if (sql.size() > static_cast<std::size_t>(INT_MAX)) {
        throw DatabaseError(
            SQLITE_TOOBIG, "string or blob too big",
            leadingCharacters(std::string(sql.substr(0, 4 * scriptExcerptCharacters)),
                              scriptExcerptCharacters));
    }
    sqlite3_stmt* compiled = nullptr;
    const int code = sqlite3_prepare_v3(connection_.get(), sql.data(), static_cast<int>(sql.size()),
                                        SQLITE_PREPARE_PERSISTENT, &compiled, nullptr);
    Statement statement(compiled);
    if (code != SQLITE_OK) {
        fail(code, sql);
    }
    if (statement == nullptr) {
        fail(SQLITE_OK, sql);
    }
    return cache_.emplace(std::string(sql), std::move(statement)).first->second.get();
}

// Contract: parameter i + 1 receives params[i], as bindValue binds it. More values than
// parameters fail with SQLITE_RANGE; parameters without a value stay NULL.
template <typename Params>
void Database::bindAll(sqlite3_stmt* statement, std::string_view sql, const Params& params) {
    for (std::size_t index = 0; index < params.size(); ++index) {
        // SQLite reports a parameter number beyond its limit as SQLITE_RANGE itself.
        const int number = static_cast<int>(std::min<std::size_t>(index + 1, INT_MAX));
        const int code = bindValue(statement, number, SQLValueView(params[index]));
        if (code != SQLITE_OK) {
            fail(code, sql);
        }
    }
}

// Contract: steps the bound statement to its end, discarding rows; throws on failure.
// Requires the lock.
void Database::step(sqlite3_stmt* statement, std::string_view sql) {
    int code = SQLITE_ROW;
    while (code == SQLITE_ROW) {
        code = sqlite3_step(statement);
    }
    if (code != SQLITE_DONE) {
        fail(code, sql);
    }
}

void Database::fail(int code, std::string_view sql) const {
    throw failure(code, sqlite3_errmsg(connection_.get()), path_, std::string(sql));
}

void Database::execute(std::string_view sql, const std::vector<SQLValue>& params) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    sqlite3_stmt* statement = prepare(sql);
    StatementUse use(statement);
    bindAll(statement, sql, params);
    step(statement, sql);
}

void Database::executeViews(std::string_view sql, std::span<const SQLValueView> params) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    sqlite3_stmt* statement = prepare(sql);
    StatementUse use(statement);
    bindAll(statement, sql, params);
    step(statement, sql);
}

std::vector<Row> Database::query(std::string_view sql, const std::vector<SQLValue>& params) {
    std::vector<Row> rows;
    forEachRow(sql, params, [&rows](Row& row) { rows.push_back(std::move(row)); });
    return rows;
}

void Database::forEachRow(std::string_view sql, const std::vector<SQLValue>& params,
                          const std::function<void(Row&)>& visit) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    sqlite3_stmt* statement = prepare(sql);
    StatementUse use(statement);
    bindAll(statement, sql, params);

    // Names are read once a row exists: a cached statement recompiled after a schema
    // change (say "SELECT *" after ALTER TABLE) may have gained columns since it was cached.
    std::shared_ptr<const Row::Columns> columns;
    int code = SQLITE_OK;
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
        const int count = sqlite3_data_count(statement);
        if (columns == nullptr) {
            auto names = std::make_shared<Row::Columns>();
            names->reserve(static_cast<std::size_t>(count));
            for (int column = 0; column < count; ++column) {
                const char* name = sqlite3_column_name(statement, column);
                names->emplace_back(name != nullptr ? name : "");
            }
            columns = std::move(names);
        }
        std::vector<SQLValue> values;
        values.reserve(static_cast<std::size_t>(count));
        for (int column = 0; column < count; ++column) {
            values.push_back(readColumn(statement, column));
        }
        Row row(columns, std::move(values));
        visit(row);
    }
    if (code != SQLITE_DONE) {
        fail(code, sql);
    }
}

SQLValue Database::scalar(std::string_view sql, const std::vector<SQLValue>& params) {
    const auto rows = query(sql, params);
    if (rows.empty() || rows.front().values().empty()) {
        return nullptr;
    }
    return rows.front().values().front();
}

void Database::executeScript(const std::string& script) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    char* rawMessage = nullptr;
    const int code = sqlite3_exec(connection_.get(), script.c_str(), nullptr, nullptr, &rawMessage);
    const std::unique_ptr<char, decltype(&sqlite3_free)> message(rawMessage, &sqlite3_free);
    if (code != SQLITE_OK) {
        throw failure(code, message != nullptr ? message.get() : "exec failed", path_,
                      leadingCharacters(script, scriptExcerptCharacters));
    }
}

std::int64_t Database::lastInsertRowID() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return sqlite3_last_insert_rowid(connection_.get());
}

std::int64_t Database::changes() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return sqlite3_changes64(connection_.get());
}

int Database::transactionDepth() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return txDepth_;
}

// Contract: on return a transaction (level 1) or a savepoint (level > 1) is open and
// txDepth_ equals the returned level; on failure nothing was opened and txDepth_ is
// unchanged. Requires the lock, held until the matching commit or rollback.
int Database::beginTransaction() {
    if (txDepth_ <= 0) {
        execute("BEGIN IMMEDIATE");
        txDepth_ = 1;
        return txDepth_;
    }
    const int level = txDepth_ + 1;
    execute("SAVEPOINT " + savepointName(level));
    txDepth_ = level;
    return level;
}

// Contract: makes the work of `level` part of the enclosing level (or durable, at level
// 1). If that fails, the level's work is rolled back and the failure thrown. Either way
// txDepth_ is level - 1 afterwards.
void Database::commitTransaction(int level) {
    txDepth_ = level - 1;
    try {
        if (level == 1) {
            execute("COMMIT");
        } else {
            execute("RELEASE " + savepointName(level));
        }
    } catch (...) {
        rollbackTransaction(level);
        throw;
    }
}

// Contract: discards the work of `level` and leaves txDepth_ at level - 1. Its own errors
// are dropped: the failure that led here is the one the caller reports. A savepoint is
// rolled back to and then released, so the enclosing transaction goes on without it.
void Database::rollbackTransaction(int level) noexcept {
    txDepth_ = level - 1;
    const auto attempt = [this](const std::string& sql) {
        try {
            execute(sql);
        } catch (...) {
        }
    };
    if (level == 1) {
        attempt("ROLLBACK");
    } else {
        attempt("ROLLBACK TO " + savepointName(level));
        attempt("RELEASE " + savepointName(level));
    }
}

void Database::migrate(const std::string& component, const std::vector<std::string>& scripts) {
    execute("CREATE TABLE IF NOT EXISTS schema_version (component TEXT PRIMARY KEY, version "
            "INTEGER NOT NULL)");
    const auto count = static_cast<std::int64_t>(scripts.size());
    const auto recordedVersion = [&] {
        const auto recorded =
            scalar("SELECT version FROM schema_version WHERE component = ?", {component});
        return std::max<std::int64_t>(recorded.intValue().value_or(0), 0);
    };
    // Up to date (the usual case) needs no write lock, so a file others hold busy or that is
    // read-only still opens.
    if (recordedVersion() >= count) {
        return;
    }
    // The version is read again inside the write transaction that applies the next script, so that
    // another process migrating the same file at once either has applied that script before
    // (and this one sees it) or waits until this transaction ends.
    bool upToDate = false;
    while (!upToDate) {
        upToDate = transaction([&] {
            const std::int64_t current = recordedVersion();
            // A version above the known scripts comes from a newer build: leave its tables alone.
            if (current >= count) {
                return true;
            }
            executeScript(scripts[static_cast<std::size_t>(current)]);
            execute("INSERT INTO schema_version (component, version) VALUES (?, ?) ON "
                    "CONFLICT(component) DO UPDATE SET version = excluded.version",
                    {component, current + 1});
            return current + 1 >= count;
        });
    }
}

void Database::checkpoint() noexcept {
    try {
        execute("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (...) {
        // A checkpoint that cannot run now leaves the WAL for the next one; nothing is lost.
    }
}

} // namespace orvane

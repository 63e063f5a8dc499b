/*
 * Exercises the SQLite wrapper through its own calls: opening and settings, binding and reading
 * values, error reports, nested transactions, migrations, and sharing between threads, connections
 * and processes. The fixture supplies a temporary folder, and results are read back through the
 * same connection or, where a commit has to be proved, through a second one. Many tests provoke a
 * failure and then go on with the same connection, which shows that neither a cached statement nor
 * a transaction was left in a bad state. The migration tests rely on the rollback behaviour that
 * the transaction tests establish.
 */
#include "OrvaneCore/Database/Database.hpp"
#include "Support/TemporaryFolder.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <span>
#include <sqlite3.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;

class DatabaseTest : public ::testing::Test {
protected:
    // Two calls with the same name give two separate connections to one file, which the tests on
    // sharing need.
    std::shared_ptr<Database> openFile(const std::string& name = "test.sqlite") {
        return Database::open(folder / name);
    }

    // A table name cannot be bound as a parameter, so it is joined into the SQL and must be a
    // plain name. The fallback of -1 can never equal a real count.
    static std::int64_t count(Database& db, const std::string& table) {
        return db.scalar("SELECT count(*) FROM " + table).intValue().value_or(-1);
    }
    // Asks the schema table, so a missing table gives an empty result and no exception, unlike
    // count().
    static bool tableExists(Database& db, const std::string& table) {
        return !db.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?",
                         {table})
                    .empty();
    }

    // Must stay above folder: members are initialised in the order of declaration, and folder
    // refers to the path held by this object.
    testing::TemporaryFolder temporary;
    const fs::path& folder = temporary.path();
};

// A type of its own lets a test tell the exception thrown by a transaction body from a
// DatabaseError raised by the wrapper.
struct BodyFailure : std::runtime_error {
    BodyFailure() : std::runtime_error("body failed") {}
};

// --- Opening ---------------------------------------------------------------------------

TEST_F(DatabaseTest, InMemoryAppliesSettingsTouchesNoFolderAndKeepsNothing) {
    const auto before = fs::current_path();
    auto db = Database::inMemory();
    EXPECT_EQ(db->path(), ":memory:");
    // The special name is also a valid relative file name, so treating it as a path would leave a
    // file in the working directory.
    EXPECT_FALSE(fs::exists(":memory:"));
    EXPECT_EQ(db->scalar("PRAGMA foreign_keys"), SQLValue(1));
    EXPECT_EQ(db->scalar("PRAGMA synchronous"), SQLValue(1)); // NORMAL
    EXPECT_EQ(db->scalar("PRAGMA temp_store"), SQLValue(2));  // MEMORY
    // The timeout is in milliseconds: a connection that meets a lock keeps trying for up to five
    // seconds before it reports the database as busy.
    EXPECT_EQ(db->scalar("PRAGMA busy_timeout"), SQLValue(5000));
    db->execute("CREATE TABLE kept (x)");
    // Gives up the handle to the first database, so the table can only be found below if a new one
    // shared its contents.
    db.reset();
    EXPECT_FALSE(tableExists(*Database::inMemory(), "kept"));
    EXPECT_EQ(fs::current_path(), before);
}

TEST_F(DatabaseTest, FileOpenCreatesMissingFoldersAndUsesWAL) {
    const auto path = folder / "a" / "b" / "c" / "main.sqlite";
    auto db = Database::open(path);
    EXPECT_EQ(db->path(), path.string());
    EXPECT_TRUE(fs::is_regular_file(path));
    // WAL needs a real file, so this setting is checked here and has no counterpart in the
    // in-memory test.
    EXPECT_EQ(db->scalar("PRAGMA journal_mode"), SQLValue("wal"));
    EXPECT_EQ(db->scalar("PRAGMA foreign_keys"), SQLValue(1));
    EXPECT_EQ(db->scalar("PRAGMA synchronous"), SQLValue(1));
    EXPECT_EQ(db->scalar("PRAGMA temp_store"), SQLValue(2));
    EXPECT_EQ(db->scalar("PRAGMA busy_timeout"), SQLValue(5000));
}

TEST_F(DatabaseTest, APageSizeLaysOutANewFileOnlyAndSurvivesTheLog) {
    const auto path = folder / "laid-out.sqlite";
    {
        // SQLite fixes the page size once the file has content and does not change it in WAL mode,
        // so the size has to be set before the switch to WAL. The inner scope closes this
        // connection, and the next one reads the size from the file itself.
        auto db = Database::open(path, {.pageSize = 16384});
        EXPECT_EQ(db->scalar("PRAGMA journal_mode"), SQLValue("wal"));
        db->execute("CREATE TABLE t (x)");
    }
    EXPECT_EQ(Database::open(path)->scalar("PRAGMA page_size"), SQLValue(16384));
    // A file that exists keeps the size it was made with, whatever is asked.
    EXPECT_EQ(Database::open(path, {.pageSize = 4096})->scalar("PRAGMA page_size"),
              SQLValue(16384));
    EXPECT_EQ(openFile("default.sqlite")->scalar("PRAGMA page_size"), SQLValue(4096));
}

TEST_F(DatabaseTest, FolderThatCannotBeCreatedThrowsTheFileSystemError) {
    // A regular file where a folder is needed makes the creation fail whatever rights the user
    // has. The unnamed stream is closed at the end of the statement, before the database is
    // opened.
    std::ofstream(folder / "plain-file") << "not a folder";
    const auto path = folder / "plain-file" / "sub" / "main.sqlite";
    // The folders are made before SQLite is involved, so the error keeps its file system type and
    // is not turned into a DatabaseError.
    EXPECT_THROW(Database::open(path), fs::filesystem_error);
    EXPECT_TRUE(fs::is_regular_file(folder / "plain-file"));
}

TEST_F(DatabaseTest, FileThatCannotBeOpenedThrowsDatabaseError) {
    fs::create_directory(folder / "a-folder");
    // The parent folder exists, so the folder step passes and the failure comes from SQLite, which
    // cannot open a folder as a database.
    EXPECT_THROW(Database::open(folder / "a-folder"), DatabaseError);
}

// --- Statements ------------------------------------------------------------------------

TEST_F(DatabaseTest, ScalarAndExecuteOfRowYieldingStatements) {
    auto db = openFile();
    db->execute("CREATE TABLE t (x)");
    // No row at all also reads as NULL, so scalar alone cannot tell an empty table from a stored
    // NULL.
    EXPECT_TRUE(db->scalar("SELECT x FROM t").isNull());
    // Both statements yield rows although nobody reads them. SQLite then reports a row instead of
    // completion, and execute must not take that for an error.
    EXPECT_NO_THROW(db->execute("PRAGMA journal_mode"));
    EXPECT_NO_THROW(db->execute("SELECT 1 UNION ALL SELECT 2"));
    EXPECT_EQ(db->scalar("SELECT ?, 'second'", {7}), SQLValue(7));
}

TEST_F(DatabaseTest, ValuesRoundTripByStorageClass) {
    auto db = openFile();
    // The column has no declared type, so SQLite converts nothing and each value keeps the storage
    // class it was bound with.
    db->execute("CREATE TABLE t (v)");
    // The length is given because construction from the bare literal would stop at the zero and
    // keep only "a".
    const std::string withZero("a\0b", 3);
    struct Case {
        const char* name;
        SQLValue stored;
        SQLValue read;
        const char* sqliteType;
    };
    // The integer lies outside the 32-bit range, so a narrower binding or reading would change it.
    // 0.25 is exact in binary and can be compared without a tolerance.
    const Case cases[] = {
        {"int", SQLValue(std::int64_t{-9'000'000'000}), SQLValue(std::int64_t{-9'000'000'000}),
         "integer"},
        {"double", SQLValue(0.25), SQLValue(0.25), "real"},
        {"text", SQLValue("caf\xC3\xA9"), SQLValue("caf\xC3\xA9"), "text"},
        {"text with a zero character is stored whole", SQLValue(withZero), SQLValue(withZero),
         "text"},
        {"invalid UTF-8 is kept byte for byte", SQLValue(std::string("a\0\xFF", 3)),
         SQLValue(std::string("a\0\xFF", 3)), "text"},
        {"empty text", SQLValue(""), SQLValue(""), "text"},
        {"empty blob is not NULL", SQLValue(SQLValue::Blob{}), SQLValue(SQLValue::Blob{}), "blob"},
        {"blob with zero bytes", SQLValue(SQLValue::Blob{0, 255, 0}),
         SQLValue(SQLValue::Blob{0, 255, 0}), "blob"},
        {"null", SQLValue(nullptr), SQLValue(nullptr), "null"},
    };
    // Each value is bound both as an owned value and as a view of it.
    for (const bool asView : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (asView ? " (view)" : ""));
            db->execute("DELETE FROM t");
            if (asView) {
                const SQLValueView view(c.stored);
                // The view refers to the stored value, which lives in the table of cases and so
                // outlasts the call. The span presents this single view as a list of one
                // parameter.
                db->executeViews("INSERT INTO t (v) VALUES (?)", std::span(&view, 1));
            } else {
                db->execute("INSERT INTO t (v) VALUES (?)", {c.stored});
            }
            const auto rows = db->query("SELECT v, typeof(v) AS type FROM t");
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0]["v"], c.read);
            EXPECT_EQ(rows[0]["type"], SQLValue(c.sqliteType));
        }
    }
    // The stored bytes themselves, not only what reading makes of them.
    db->execute("DELETE FROM t");
    // The cast shows all three bytes. A text cut at its zero character would give a blob holding
    // 'a' alone.
    db->execute("INSERT INTO t (v) VALUES (?)", {withZero});
    EXPECT_EQ(db->scalar("SELECT CAST(v AS BLOB) FROM t"), SQLValue(SQLValue::Blob{'a', 0, 'b'}));
}

TEST_F(DatabaseTest, ViewsBindTheCallersBytesAsTheirOwnedValuesWould) {
    auto db = openFile();
    db->execute("CREATE TABLE t (n INTEGER PRIMARY KEY, v)");
    const std::string text("a\0b", 3);
    const SQLValue::Blob bytes{1, 2, 3};
    struct Case {
        const char* name;
        SQLValueView view;
        SQLValue read;
    };
    // The text and bytes are named variables because the views point into them and must not
    // outlive them. The largest unsigned value, 2^64 - 1, does not fit SQLite's signed integers
    // and is read back as 2^63 - 1.
    const Case cases[] = {
        {"text keeps its zero character", SQLValueView(text), SQLValue(text)},
        {"a view of nothing is empty text, not NULL", SQLValueView(std::string_view()),
         SQLValue("")},
        {"an empty span is an empty blob", SQLValueView(SQLValueView::Blob()),
         SQLValue(SQLValue::Blob{})},
        {"blob", SQLValueView(bytes), SQLValue(bytes)},
        {"unsigned above the signed range saturates",
         SQLValueView(std::numeric_limits<std::uint64_t>::max()),
         SQLValue(std::numeric_limits<std::int64_t>::max())},
        {"bool", SQLValueView(true), SQLValue(1)},
        {"absent optional", SQLValueView(std::optional<std::int64_t>()), SQLValue()},
        {"present optional", SQLValueView(std::optional<std::int64_t>(7)), SQLValue(7)},
        {"date", SQLValueView(Date(12.5)), SQLValue(12.5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Converting the view without the database comes first, so a mismatch here is told apart
        // from one in binding or reading.
        EXPECT_EQ(c.view.value(), c.read);
        db->execute("DELETE FROM t");
        const SQLValueView params[] = {SQLValueView(1), c.view};
        db->executeViews("INSERT INTO t (n, v) VALUES (?, ?)", params);
        EXPECT_EQ(db->scalar("SELECT v FROM t WHERE n = 1"), c.read);
    }
    // More values than parameters fail as they do with owned values, and the cached
    // statement keeps working afterwards.
    const SQLValueView tooMany[] = {SQLValueView(2), SQLValueView(3), SQLValueView(4)};
    try {
        // Two parameters meet three values; the third has no place to go, which SQLite reports as
        // SQLITE_RANGE.
        db->executeViews("INSERT INTO t (n, v) VALUES (?, ?)", tooMany);
        ADD_FAILURE() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.code(), SQLITE_RANGE);
    }
    // The span takes the first two of the three values, so the row has n = 2 and v = 3.
    db->executeViews("INSERT INTO t (n, v) VALUES (?, ?)", std::span(tooMany, 2));
    EXPECT_EQ(db->scalar("SELECT v FROM t WHERE n = 2"), SQLValue(3));
}

TEST_F(DatabaseTest, RowsReadByNameWithTheLaterOfTwoSameNamedColumnsWinning) {
    auto db = openFile();
    // A UNION takes its column names from the first SELECT. The second row is therefore also read
    // as v, v, w, and its 3 is hidden behind the 4.
    const auto rows = db->query("SELECT 1 AS v, 2 AS v, 'x' AS w UNION ALL SELECT 3, 4, 'y'");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["v"], SQLValue(2));
    EXPECT_EQ(rows[1]["v"], SQLValue(4));
    EXPECT_EQ(rows[1]["w"], SQLValue("y"));
    // An unknown column reads as NULL, just as a stored NULL does; contains is the way to tell
    // them apart.
    EXPECT_TRUE(rows[0]["missing"].isNull());
    EXPECT_FALSE(rows[0].contains("missing"));
}

TEST_F(DatabaseTest, ForEachRowHandsOverTheRowsOfQueryOneByOne) {
    auto db = openFile();
    db->execute("CREATE TABLE t (n INTEGER, s TEXT)");
    for (int n = 1; n <= 3; ++n) {
        db->execute("INSERT INTO t VALUES (?, ?)", {n, "row " + std::to_string(n)});
    }
    const std::string sql = "SELECT n, s FROM t WHERE n >= ? ORDER BY n";
    std::vector<std::string> texts;
    // The bound 2 shuts out the first of the three rows, so the callback runs twice, in the order
    // of n.
    db->forEachRow(sql, {2}, [&](Row& row) {
        EXPECT_EQ(row.columns(), (Row::Columns{"n", "s"}));
        texts.push_back(row["s"].textValue().value_or(""));
    });
    EXPECT_EQ(texts, (std::vector<std::string>{"row 2", "row 3"}));
    // Its rows are those of query, which is built on it.
    EXPECT_EQ(db->query(sql, {2}).size(), 2u);
    // A failing statement visits nothing and reports its SQL; the connection stays usable.
    int visited = 0;
    try {
        // The table is unknown when the statement is prepared, so the failure comes before there
        // is a row to hand over.
        db->forEachRow("SELECT * FROM missing", {}, [&](Row&) { ++visited; });
        ADD_FAILURE() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.sql(), "SELECT * FROM missing");
    }
    EXPECT_EQ(visited, 0);
    EXPECT_EQ(count(*db, "t"), 3);
}

TEST_F(DatabaseTest, CachedSelectStarSeesColumnsAddedLater) {
    auto db = openFile();
    db->execute("CREATE TABLE t (a)");
    db->execute("INSERT INTO t VALUES (1)");
    // This first run puts the statement in the cache while the table has one column. SQLite
    // prepares it anew by itself after a schema change, so column names remembered from this run
    // would be out of date in the next.
    EXPECT_EQ(db->query("SELECT * FROM t")[0].columns(), Row::Columns{"a"});
    // The row already in the table takes the default, which is why it reads 5 for a column it was
    // never given.
    db->executeScript("ALTER TABLE t ADD COLUMN b DEFAULT 5");
    const auto rows = db->query("SELECT * FROM t");
    EXPECT_EQ(rows[0].columns(), (Row::Columns{"a", "b"}));
    EXPECT_EQ(rows[0]["b"], SQLValue(5));
}

TEST_F(DatabaseTest, FailuresCarryCodeMessageAndSQLAndLeaveTheConnectionUsable) {
    auto db = openFile();
    db->execute("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL)");
    struct Case {
        std::string sql;
        std::vector<SQLValue> params;
        int code;
    };
    // Code 0 marks text without a statement: SQLite prepares nothing and sees no error, so the
    // wrapper has to raise its own. The last two cases share their SQL. An unbound parameter
    // counts as NULL and breaks NOT NULL, but an "a" left over from the case before would let the
    // insert succeed, so old bindings must not survive.
    const Case cases[] = {
        {"-- only a comment", {}, 0},
        {"   ", {}, 0},
        {"", {}, 0},
        {"SELEKT 1", {}, SQLITE_ERROR},
        {"SELECT * FROM missing", {}, SQLITE_ERROR},
        {"INSERT INTO t (name) VALUES (?)", {"a", "b"}, SQLITE_RANGE},
        {"INSERT INTO t (name) VALUES (?)", {}, SQLITE_CONSTRAINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            db->execute(c.sql, c.params);
            ADD_FAILURE() << "no error";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.sql(), c.sql);
            EXPECT_FALSE(error.message().empty());
        }
    }
    // The statement that failed to step stays cached and works with good values.
    db->execute("INSERT INTO t (name) VALUES (?)", {"ok"});
    // A count of one also shows that none of the failed inserts left a row behind.
    EXPECT_EQ(count(*db, "t"), 1);
}

TEST_F(DatabaseTest, ErrorDescription) {
    EXPECT_STREQ(DatabaseError(19, "constraint failed", "INSERT x").what(),
                 "SQLite error 19: constraint failed [INSERT x]");
    // Without SQL the bracketed part is dropped entirely, so no empty brackets appear.
    EXPECT_EQ(DatabaseError(14, "unable to open database file").description(),
              "SQLite error 14: unable to open database file");
}

TEST_F(DatabaseTest, InsertRowIDAndChanges) {
    auto db = openFile();
    db->execute("CREATE TABLE t (id INTEGER PRIMARY KEY, x)");
    db->execute("INSERT INTO t (id, x) VALUES (41, 0)");
    // An omitted INTEGER PRIMARY KEY gets the largest one in use plus one, here 41 + 1 = 42.
    db->execute("INSERT INTO t (x) VALUES (0)");
    EXPECT_EQ(db->lastInsertRowID(), 42);
    db->execute("UPDATE t SET x = 1");
    EXPECT_EQ(db->changes(), 2);
}

TEST_F(DatabaseTest, ScriptStopsAtTheFirstFailureAndReportsItsStart) {
    auto db = openFile();
    // The trailing comment brings the script to 383 characters, well past the 200 that the error
    // keeps. The error quotes the start of the whole script and not the statement that failed.
    const std::string script = "CREATE TABLE first (x); INSERT INTO missing VALUES (1); "
                               "CREATE TABLE never (x); -- " +
                               std::string(300, 'z');
    try {
        db->executeScript(script);
        FAIL() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.code(), SQLITE_ERROR);
        EXPECT_EQ(error.message(), "no such table: missing");
        EXPECT_EQ(error.sql(), script.substr(0, 200));
    }
    // The script is not wrapped in a transaction, so the statement before the failure stays in
    // force.
    EXPECT_TRUE(tableExists(*db, "first"));
    EXPECT_FALSE(tableExists(*db, "never"));
}

// --- Transactions ----------------------------------------------------------------------

TEST_F(DatabaseTest, TransactionReturnsTheBodysValueAndCommits) {
    auto db = openFile();
    db->execute("CREATE TABLE t (x)");
    // The result of the body becomes the result of the call. The row id is read inside the body,
    // before later work on the connection can replace it.
    const auto id = db->transaction([&] {
        db->execute("INSERT INTO t VALUES (1)");
        return db->lastInsertRowID();
    });
    EXPECT_EQ(id, 1);
    db->transaction([&] { db->execute("INSERT INTO t VALUES (2)"); });
    // Counts through a second connection, which sees committed rows only; db itself would count
    // its own uncommitted rows as well.
    EXPECT_EQ(count(*Database::open(folder / "test.sqlite"), "t"), 2);
    EXPECT_EQ(db->transactionDepth(), 0);
}

TEST_F(DatabaseTest, FailingBodyRollsBackAndPassesItsErrorOn) {
    auto db = openFile();
    db->execute("CREATE TABLE t (x)");
    EXPECT_THROW(db->transaction([&] {
        db->execute("INSERT INTO t VALUES (1)");
        // The nested transaction ends well, but its work belongs to the outer one and goes when
        // that is rolled back.
        db->transaction([&] { db->execute("INSERT INTO t VALUES (2)"); });
        throw BodyFailure();
    }),
                 BodyFailure);
    EXPECT_EQ(count(*db, "t"), 0);
    EXPECT_EQ(db->transactionDepth(), 0);
}

TEST_F(DatabaseTest, CaughtNestedFailureLosesOnlyTheNestedWork) {
    auto db = openFile();
    db->execute("CREATE TABLE t (x)");
    db->transaction([&] {
        db->execute("INSERT INTO t VALUES ('outer before')");
        // The exception is caught inside the outer body, so the outer transaction never sees it
        // and commits. The innermost row had completed, yet it is lost with the nested level
        // around it.
        try {
            db->transaction([&] {
                db->execute("INSERT INTO t VALUES ('nested')");
                db->transaction([&] { db->execute("INSERT INTO t VALUES ('innermost')"); });
                throw BodyFailure();
            });
        } catch (const BodyFailure&) {
        }
        // The failure must take off exactly one level. At depth 0 the wrapper would take the next
        // transaction for an outermost one while the real one is still open.
        EXPECT_EQ(db->transactionDepth(), 1);
        db->execute("INSERT INTO t VALUES ('outer after')");
    });
    std::vector<std::string> kept;
    for (const auto& row : db->query("SELECT x FROM t ORDER BY rowid")) {
        kept.push_back(row["x"].textValue().value_or(""));
    }
    EXPECT_EQ(kept, (std::vector<std::string>{"outer before", "outer after"}));
    EXPECT_EQ(db->transactionDepth(), 0);
}

TEST_F(DatabaseTest, FailingCommitIsRolledBackAndReportedWithItsCode) {
    auto db = openFile();
    // The deferred key is checked at COMMIT and not at the insert, so the body succeeds and the
    // commit is what fails. This depends on foreign_keys being switched on by open.
    db->executeScript("CREATE TABLE parent (id INTEGER PRIMARY KEY);"
                      "CREATE TABLE child (parent_id INTEGER REFERENCES parent(id) "
                      "DEFERRABLE INITIALLY DEFERRED)");
    try {
        db->transaction([&] { db->execute("INSERT INTO child VALUES (99)"); });
        FAIL() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.code(), SQLITE_CONSTRAINT);
        // SQLite keeps the transaction open when a deferred key makes COMMIT fail, so a rollback
        // has to follow. The error passed on must still be the one from COMMIT.
        EXPECT_EQ(error.sql(), "COMMIT");
    }
    EXPECT_EQ(db->transactionDepth(), 0);
    EXPECT_EQ(count(*db, "child"), 0);
    // No transaction was left open: the next one begins and commits normally.
    db->transaction([&] { db->execute("INSERT INTO parent VALUES (1)"); });
    EXPECT_EQ(count(*Database::open(folder / "test.sqlite"), "parent"), 1);
}

TEST_F(DatabaseTest, FailingBeginIsReportedAndChangesNothing) {
    auto db = openFile();
    // A transaction begun by hand is not counted in transactionDepth, so the wrapper sends a BEGIN
    // of its own, which SQLite refuses inside an open transaction.
    db->execute("BEGIN");
    bool ran = false;
    EXPECT_THROW(db->transaction([&] { ran = true; }), DatabaseError);
    EXPECT_FALSE(ran);
    EXPECT_EQ(db->transactionDepth(), 0);
    // This would throw if the failed call had ended the transaction begun by hand, so it also
    // shows that it was left alone.
    db->execute("ROLLBACK");
}

// --- Migrations ------------------------------------------------------------------------

TEST_F(DatabaseTest, MigrateAppliesEachScriptOnceAndLeavesNewerVersionsAlone) {
    auto db = openFile();
    // The stored version is the number of scripts applied, so the script at index 0 leads to
    // version 1 and the one at index 1 to version 2.
    const std::vector<std::string> scripts = {
        "CREATE TABLE runs (n INTEGER); INSERT INTO runs VALUES (1)",
        "INSERT INTO runs VALUES (2)",
    };
    const auto version = [&] {
        return db->scalar("SELECT version FROM schema_version WHERE component = 'c'");
    };
    db->migrate("c", scripts);
    EXPECT_EQ(version(), SQLValue(2));
    EXPECT_EQ(count(*db, "runs"), 2);

    // A second run of the first script would fail because its table exists, and a second run of
    // the other would add a third row.
    db->migrate("c", scripts);
    EXPECT_EQ(count(*db, "runs"), 2);

    // Version 5 is beyond the three scripts passed next, as if newer code had migrated the file.
    // None of them may run, and the number must not be lowered.
    db->execute("UPDATE schema_version SET version = 5 WHERE component = 'c'");
    db->migrate("c", {scripts[0], scripts[1], "INSERT INTO runs VALUES (3)"});
    EXPECT_EQ(version(), SQLValue(5));
    EXPECT_EQ(count(*db, "runs"), 2);

    // With no scripts there is no version to record, so the lookup finds nothing.
    db->migrate("empty", {});
    EXPECT_TRUE(
        db->scalar("SELECT version FROM schema_version WHERE component = 'empty'").isNull());
}

TEST_F(DatabaseTest, MigrateStopsAtAFailingScriptAndResumesThere) {
    auto db = openFile();
    // The first statement is valid and the second fails, so the new table must be undone with it:
    // a script takes effect as a whole or not at all. The padding makes the text longer than the
    // 200 characters kept in the error.
    const std::string failing =
        "CREATE TABLE second (x); INSERT INTO nowhere VALUES (1); -- " + std::string(250, 'p');
    std::vector<std::string> scripts = {"CREATE TABLE first (x)", failing,
                                        "CREATE TABLE third (x)"};
    try {
        db->migrate("c", scripts);
        FAIL() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.sql(), failing.substr(0, 200));
    }
    // The version moves with each finished script and not once at the end, so the first one is
    // already counted here.
    EXPECT_EQ(db->scalar("SELECT version FROM schema_version WHERE component = 'c'"), SQLValue(1));
    EXPECT_TRUE(tableExists(*db, "first"));
    EXPECT_FALSE(tableExists(*db, "second"));
    EXPECT_FALSE(tableExists(*db, "third"));

    // Only the failed script is replaced. The first would fail on its existing table if it ran
    // again, so success here means that the run resumed after version 1.
    scripts[1] = "CREATE TABLE second (x)";
    db->migrate("c", scripts);
    EXPECT_EQ(db->scalar("SELECT version FROM schema_version WHERE component = 'c'"), SQLValue(3));
    EXPECT_TRUE(tableExists(*db, "second"));
    EXPECT_TRUE(tableExists(*db, "third"));
}

TEST_F(DatabaseTest, MigrateInsideATransactionKeepsTheScriptsBeforeACaughtFailure) {
    auto db = openFile();
    db->execute("CREATE TABLE outer_work (x)");
    db->transaction([&] {
        db->execute("INSERT INTO outer_work VALUES (1)");
        // EXPECT_THROW catches the error inside the body, so the outer transaction goes on and
        // commits. It keeps its own row, the first script and version 1, while the failing script
        // alone is undone.
        EXPECT_THROW(db->migrate("c", {"CREATE TABLE first (x)",
                                       "CREATE TABLE second (x); SELECT * FROM nowhere"}),
                     DatabaseError);
    });
    EXPECT_EQ(count(*db, "outer_work"), 1);
    EXPECT_TRUE(tableExists(*db, "first"));
    EXPECT_FALSE(tableExists(*db, "second"));
    EXPECT_EQ(db->scalar("SELECT version FROM schema_version WHERE component = 'c'"), SQLValue(1));
}

// --- Sharing ---------------------------------------------------------------------------

TEST_F(DatabaseTest, ThreadsSharingOneDatabaseStayConsistent) {
    auto db = openFile();
    db->executeScript("CREATE TABLE counter (n INTEGER); INSERT INTO counter VALUES (0);"
                      "CREATE TABLE log (thread INTEGER, n INTEGER)");
    constexpr int perThread = 200;
    // Both threads use the one connection, so a transaction has to keep the other thread out for
    // its whole body and not just for single statements.
    const auto work = [&](int thread) {
        for (int step = 0; step < perThread; ++step) {
            // Read, then write what was read plus one: only correct if nothing interleaves.
            db->transaction([&] {
                const auto n = db->scalar("SELECT n FROM counter").intValue().value_or(-1);
                db->execute("UPDATE counter SET n = ?", {n + 1});
                db->execute("INSERT INTO log VALUES (?, ?)", {thread, n + 1});
            });
            // This read runs outside a transaction and so falls between, or waits for, the
            // transactions of the other thread.
            db->query("SELECT count(*) FROM log");
        }
    };
    std::thread first(work, 1);
    std::thread second(work, 2);
    first.join();
    second.join();
    // Two threads with 200 steps each must reach 400; a lost update would leave the counter lower.
    EXPECT_EQ(db->scalar("SELECT n FROM counter"), SQLValue(2 * perThread));
    // If both threads had read the same n, both would have logged the same n + 1, and fewer than
    // 400 distinct values would remain.
    EXPECT_EQ(db->scalar("SELECT count(DISTINCT n) FROM log"), SQLValue(2 * perThread));
}

TEST_F(DatabaseTest, TwoConnectionsToOneFileSeeEachOthersCommittedRows) {
    auto writer = openFile();
    auto reader = openFile();
    writer->execute("CREATE TABLE t (x)");
    writer->execute("INSERT INTO t VALUES (1)");
    EXPECT_EQ(count(*reader, "t"), 1);
    writer->transaction([&] {
        writer->execute("INSERT INTO t VALUES (2)");
        // WAL: the other connection reads on, without the uncommitted row.
        EXPECT_EQ(count(*reader, "t"), 1);
    });
    EXPECT_EQ(count(*reader, "t"), 2);
    // The roles are swapped here: the connection that only read so far writes, and the other must
    // see its row.
    reader->execute("INSERT INTO t VALUES (3)");
    EXPECT_EQ(count(*writer, "t"), 3);
    // Leaves the log file in place but cuts it to length zero. This needs both connections to be
    // idle, since an open reader would keep the log in use.
    writer->checkpoint();
    EXPECT_EQ(fs::file_size(folder / "test.sqlite-wal"), 0u);
}

// Every process of the product opens the same files; the first start after installing may
// have several of them create and migrate a database in the same instant.
TEST_F(DatabaseTest, SeveralProcessesCreatingAndMigratingOneFileAtOnceAllSucceed) {
    constexpr int rounds = 6;
    constexpr int processes = 6;
    // Applying a script twice cannot pass unnoticed: the tables would exist already, and a second
    // '/' would break the primary key of marks. A process that loses the race must therefore see
    // the version stored by the winner.
    const std::vector<std::string> scripts = {
        "CREATE TABLE items (id INTEGER PRIMARY KEY, path TEXT NOT NULL); "
        "CREATE INDEX items_path ON items(path)",
        "CREATE TABLE marks (path TEXT PRIMARY KEY)",
        "INSERT INTO marks VALUES ('/')",
    };
    // A race need not show itself at the first try, so it is run several times, with a new file in
    // each round.
    for (int round = 0; round < rounds; ++round) {
        const auto path = folder / ("fresh" + std::to_string(round) + ".sqlite");
        // Children wait until the write end closes, so they all start together.
        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        std::vector<pid_t> children;
        for (int child = 0; child < processes; ++child) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            // The child has to close its own copy of the write end first. While that copy is open,
            // its read could never reach the end of the pipe.
            if (pid == 0) {
                ::close(start[1]);
                char byte;
                // Nothing is ever written to the pipe, so read blocks until the last write end is
                // closed and then returns 0.
                while (::read(start[0], &byte, 1) > 0) {
                }
                // The child reports through its exit status alone and leaves by _exit. It must not
                // return into the test, where the copied fixture would be torn down and further
                // tests would run in each child.
                int status = 0;
                try {
                    auto db = Database::open(path);
                    db->migrate("index", scripts);
                    // The second call finds the file up to date, whether this process or another
                    // one applied the scripts, and must do nothing.
                    db->migrate("index", scripts);
                } catch (const std::exception& error) {
                    ::dprintf(2, "process %d: %s\n", child, error.what());
                    status = 1;
                }
                ::_exit(status);
            }
            children.push_back(pid);
        }
        ::close(start[0]);
        ::close(start[1]);
        // Closing the parent's write end just above is what released the children. Waiting before
        // that would leave both sides blocked for good.
        for (const pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            // The exit status has a meaning only after a normal exit, so WIFEXITED is asked first;
            // a child ended by a signal counts as failed.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        // Opened only after the children have ended and closed before the next round forks,
        // because a SQLite connection must not be carried across a fork.
        auto db = Database::open(path);
        EXPECT_EQ(db->scalar("SELECT version FROM schema_version WHERE component = 'index'"),
                  SQLValue(3));
        // One row means that the third script took effect once, although six processes asked for
        // it twice each.
        EXPECT_EQ(count(*db, "marks"), 1);
        EXPECT_EQ(db->scalar("PRAGMA journal_mode"), SQLValue("wal"));
    }
}

} // namespace
} // namespace orvane

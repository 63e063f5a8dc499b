/*
 * Appends audit events to a table and lists them in reverse order of writing. Both record and
 * recordOrThrow go through insert, and differ only in how a failure reaches the caller: as -1 or
 * as an exception. The constructor migrates the table first, since the other statements depend on
 * it.
 */
#include "OrvaneCore/Stores/AuditLog.hpp"

namespace orvane {

namespace {

const std::vector<std::string>& migrationScripts() {
    // A local static is built on first use, so a log created during static initialisation still
    // finds the scripts. AUTOINCREMENT keeps ids from being reused: with a plain integer key, an
    // emptied table could start again at 1.
    static const std::vector<std::string> scripts{"CREATE TABLE audit ("
                                                  "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                                  "t REAL NOT NULL, "
                                                  "actor TEXT NOT NULL, "
                                                  "action TEXT NOT NULL, "
                                                  "target TEXT NOT NULL, "
                                                  "outcome TEXT NOT NULL, "
                                                  "detail TEXT NOT NULL DEFAULT '', "
                                                  "bytes INTEGER, "
                                                  "assistant INTEGER NOT NULL DEFAULT 0); "
                                                  "CREATE INDEX audit_t ON audit(t);"};
    return scripts;
}

} // namespace

AuditLog::AuditLog(std::shared_ptr<Database> db, Clock clock)
    : db_(std::move(db)), clock_(std::move(clock)) {
    db_->migrate("audit", migrationScripts());
}

std::int64_t AuditLog::insert(const AuditEvent& event) {
    const Date at = event.at ? *event.at : clock_();
    // The transaction holds the connection's lock across the insert and the row-id read, so
    // an insert by another thread cannot slip in between.
    return db_->transaction([&] {
        // Values bind by position and must follow the column list. An absent size is passed on as
        // an empty optional, and its column allows NULL.
        db_->execute("INSERT INTO audit (t, actor, action, target, outcome, detail, bytes, "
                     "assistant) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                     {at.secondsSince1970, rawValue(event.actor), event.action, event.target,
                      rawValue(event.outcome), event.detail, event.bytes,
                      event.suggestedByAssistant ? 1 : 0});
        return db_->lastInsertRowID();
    });
}

std::int64_t AuditLog::record(const AuditEvent& event) noexcept {
    // An exception leaving a noexcept function would end the process, so everything is caught
    // here, including a failure of the clock.
    try {
        return insert(event);
    } catch (...) {
        return -1;
    }
}

std::int64_t AuditLog::recordOrThrow(const AuditEvent& event) {
    return insert(event);
}

std::vector<AuditEntry> AuditLog::entries(std::int64_t limit,
                                          const std::optional<std::string>& action) {
    // Sorting by id gives the order of writing. An event written last with an `at` of yesterday is
    // still listed first.
    const auto rows =
        action ? db_->query("SELECT * FROM audit WHERE action = ? ORDER BY id DESC LIMIT ?",
                            {*action, limit})
               : db_->query("SELECT * FROM audit ORDER BY id DESC LIMIT ?", {limit});
    std::vector<AuditEntry> result;
    result.reserve(rows.size());
    for (const auto& row : rows) {
        result.push_back(AuditEntry::fromRow(row));
    }
    return result;
}

void AuditLog::deleteAll() {
    db_->execute("DELETE FROM audit");
}

} // namespace orvane

/*
 * Holds the SQL that writes and reads the table q_items. A row enters through plan, as planned, or
 * through adopt, as committed. From then on its state changes only through changeOne, whose
 * statements match both the id and the expected state, so the count of changed rows tells the
 * caller whether the change took place. A caller that gets false must not go on to act on the
 * item. Reads turn rows into values through QuarantinedItem::decode, except for the key set and
 * the byte sum.
 */
#include "OrvaneStorage/Quarantine/QuarantineJournal.hpp"

#include "OrvaneStorage/Quarantine/QuarantineNames.hpp"

namespace orvane {

namespace {

// COALESCE with a null parameter keeps the column's old text, so this statement can set or replace
// error and restored_path but never clear them. The last placeholder is the expected state, the
// first the new one.
constexpr std::string_view longUpdate =
    "UPDATE q_items SET state = ?, t_finished = ?, error = COALESCE(?, error), "
    "restored_path = COALESCE(?, restored_path) WHERE id = ? AND state = ?";

SQLValue stateValue(QuarantineState state) {
    return SQLValue(rawValue(state));
}

} // namespace

// The second script alters the table that the first creates, so their order matters.
const std::vector<std::string>& QuarantineJournal::migrationScripts() {
    static const std::vector<std::string> scripts = {
        "CREATE TABLE q_items (id INTEGER PRIMARY KEY AUTOINCREMENT, batch TEXT NOT NULL, "
        "original TEXT NOT NULL, stored TEXT NOT NULL, dev INTEGER NOT NULL, "
        "inode INTEGER NOT NULL, is_dir INTEGER NOT NULL, allocated INTEGER NOT NULL, "
        "state TEXT NOT NULL, category TEXT NOT NULL, rule TEXT, "
        "title TEXT NOT NULL DEFAULT '', t_created REAL NOT NULL, t_finished REAL, "
        "restored_path TEXT, error TEXT);\n"
        "CREATE INDEX q_items_state ON q_items(state);",
        // 1 where `allocated` was corrected in the quarantine after the move to what removing
        // the item frees (files with other names outside it left out). Older rows keep the
        // size the review recorded.
        "ALTER TABLE q_items ADD COLUMN measured INTEGER NOT NULL DEFAULT 0;"};
    return scripts;
}

QuarantineJournal::QuarantineJournal(std::shared_ptr<Database> db, Clock clock)
    : db_(std::move(db)), clock_(std::move(clock)) {
    db_->migrate("quarantine", migrationScripts());
}

// The empty tag type only selects this overload, which skips the migration because that would have
// to write.
QuarantineJournal::QuarantineJournal(std::shared_ptr<Database> db, Clock clock, Unmigrated)
    : db_(std::move(db)), clock_(std::move(clock)) {}

QuarantineJournal QuarantineJournal::readOnly(std::shared_ptr<Database> db) {
    return QuarantineJournal(std::move(db), systemClock(), Unmigrated{});
}

QuarantinedItem QuarantineJournal::adopt(const Adopted& adopted) {
    const Date now = clock_();
    // The entry's own quarantine time goes into t_created, from which expiredItems counts the age,
    // so adoption does not restart the retention period. Only t_finished gets the present time.
    return db_->transaction([&] {
        db_->execute("INSERT INTO q_items (batch, original, stored, dev, inode, is_dir, "
                     "allocated, state, category, rule, title, t_created, t_finished)\n"
                     "VALUES (?, ?, ?, ?, ?, ?, ?, 'committed', ?, NULL, ?, ?, ?)",
                     {adopted.batchID, adopted.originalPath, adopted.storedName,
                      adopted.identity.key.dev, static_cast<std::int64_t>(adopted.identity.key.inode),
                      adopted.identity.isDirectory ? 1 : 0, adopted.allocatedSize,
                      rawValue(DataCategory::unknown), adopted.title,
                      adopted.quarantinedAt.secondsSince1970, now.secondsSince1970});
        const std::int64_t id = db_->lastInsertRowID();
        QuarantinedItem item;
        item.id = id;
        item.batchID = adopted.batchID;
        item.originalPath = adopted.originalPath;
        item.storedName = adopted.storedName;
        item.identity = adopted.identity;
        item.allocatedSize = adopted.allocatedSize;
        item.state = QuarantineState::committed;
        item.category = DataCategory::unknown;
        item.title = adopted.title;
        item.quarantinedAt = adopted.quarantinedAt;
        item.finishedAt = now;
        return item;
    });
}

std::set<std::string> QuarantineJournal::storedEntries() const {
    std::set<std::string> keys;
    for (const Row& row : db_->query("SELECT batch, stored FROM q_items")) {
        const auto batch = row["batch"].textValue();
        const auto stored = row["stored"].textValue();
        // A key joins the two columns as they stand: batch "B" and stored "12-Report.pdf" give
        // "B/12-Report.pdf". Whoever looks up a folder entry must build the key the same way.
        if (batch && stored) {
            keys.insert(*batch + "/" + *stored);
        }
    }
    return keys;
}

QuarantinedItem QuarantineJournal::plan(const Planned& planned, std::string_view lastName) {
    // Read once, so that the row and the returned item carry the same time.
    const Date now = clock_();
    return db_->transaction([&] {
        // The stored name contains the row id, which exists only after the insert, so the row is
        // written in two steps. The transaction keeps a row without its final name from surviving
        // a failure between them.
        db_->execute("INSERT INTO q_items (batch, original, stored, dev, inode, is_dir, "
                     "allocated, state, category, rule, title, t_created)\n"
                     "VALUES (?, ?, '', ?, ?, ?, ?, 'planned', ?, ?, ?, ?)",
                     {planned.batchID, planned.originalPath, planned.identity.key.dev,
                      static_cast<std::int64_t>(planned.identity.key.inode),
                      planned.identity.isDirectory ? 1 : 0, planned.allocatedSize,
                      rawValue(planned.category), planned.ruleID, planned.title,
                      now.secondsSince1970});
        const std::int64_t id = db_->lastInsertRowID();
        // Row 12 with the last name "Report.pdf" is stored as "12-Report.pdf"; the id keeps equal
        // names in one batch apart.
        const std::string stored = QuarantineNames::storedName(id, lastName);
        db_->execute("UPDATE q_items SET stored = ? WHERE id = ?", {stored, id});
        QuarantinedItem item;
        item.id = id;
        item.batchID = planned.batchID;
        item.originalPath = planned.originalPath;
        item.storedName = stored;
        item.identity = planned.identity;
        item.allocatedSize = planned.allocatedSize;
        item.state = QuarantineState::planned;
        item.category = planned.category;
        item.ruleID = planned.ruleID;
        item.title = planned.title;
        item.quarantinedAt = now;
        return item;
    });
}

// The id is the primary key, so at most one row can change. False covers both an unknown id and a
// row in another state.
bool QuarantineJournal::changeOne(std::string_view sql, std::vector<SQLValue> params) {
    // One transaction, so that the count read is this statement's and no other thread's.
    return db_->transaction([&] {
        db_->execute(sql, params);
        return db_->changes() == 1;
    });
}

// The parameters follow the placeholders of longUpdate by position, so the two must be changed
// together. The finishing time is stamped for whichever state is reached, committed included.
bool QuarantineJournal::finish(std::int64_t id, QuarantineState from, QuarantineState to,
                               const std::optional<std::string>& error,
                               const std::optional<std::string>& restoredPath) {
    return changeOne(longUpdate, {stateValue(to), clock_().secondsSince1970, error, restoredPath,
                                  id, stateValue(from)});
}

// The path is set outright, so a call on a row already restoring replaces the earlier candidate
// with the next one.
bool QuarantineJournal::markRestoring(std::int64_t id, QuarantineState from,
                                      const std::string& candidate) {
    return changeOne(
        "UPDATE q_items SET state = 'restoring', restored_path = ? WHERE id = ? AND state = ?",
        {candidate, id, stateValue(from)});
}

// Setting restored_path to NULL needs a statement of its own, since finish can only keep or
// replace it. The finishing time stays that of the earlier commit.
bool QuarantineJournal::returnToCommitted(std::int64_t id) {
    return changeOne("UPDATE q_items SET state = 'committed', restored_path = NULL WHERE id = ? "
                     "AND state = 'restoring'",
                     {id});
}

// A row already purging is written with the same value and still counts as changed, so a purge
// that is taken up again also gets true.
bool QuarantineJournal::markPurging(std::int64_t id, QuarantineState from) {
    return changeOne("UPDATE q_items SET state = 'purging' WHERE id = ? AND state = ?",
                     {id, stateValue(from)});
}

std::vector<QuarantinedItem>
QuarantineJournal::items(const std::vector<QuarantineState>& states) const {
    // No states select no rows, which needs no query.
    if (states.empty()) {
        return {};
    }
    // The states are our own raw values, never outside text.
    std::string sql = "SELECT * FROM q_items WHERE state IN (";
    // The states committed and purging give IN ('committed','purging').
    for (std::size_t index = 0; index < states.size(); ++index) {
        sql += (index == 0 ? "'" : ",'") + std::string(rawValue(states[index])) + "'";
    }
    // Ids grow with each insert, so this is the order of entry into the journal; an adopted row
    // sorts by its adoption, not by its older quarantine time.
    sql += ") ORDER BY id DESC";
    std::vector<QuarantinedItem> result;
    for (const Row& row : db_->query(sql)) {
        result.push_back(QuarantinedItem::decode(row));
    }
    return result;
}

std::optional<QuarantinedItem> QuarantineJournal::item(std::int64_t id) const {
    const std::vector<Row> rows = db_->query("SELECT * FROM q_items WHERE id = ?", {id});
    if (rows.empty()) {
        return std::nullopt;
    }
    return QuarantinedItem::decode(rows.front());
}

// A sum over no rows is NULL, which IFNULL turns into 0. The function is noexcept, so an exception
// leaving it would end the process; hence the catch of everything.
std::int64_t QuarantineJournal::quarantinedBytes() const noexcept {
    try {
        return db_
            ->scalar("SELECT IFNULL(SUM(allocated), 0) FROM q_items WHERE state = "
                     "'committed'")
            .intValue()
            .value_or(0);
    } catch (...) {
        return 0;
    }
}

std::vector<QuarantinedItem> QuarantineJournal::expiredItems(double retentionDays, Date now) const {
    std::vector<QuarantinedItem> expired;
    // The list is a temporary that belongs to this loop, so its items can be moved out instead of
    // copied.
    for (QuarantinedItem& item : items({QuarantineState::committed})) {
        // With 30 days the limit is 2592000 seconds, and an item of exactly that age is still
        // kept. A quarantine time later than now gives a negative age, which does not expire under
        // a limit of zero or more.
        if (now.secondsSince(item.quarantinedAt) > retentionDays * 86400.0) {
            expired.push_back(std::move(item));
        }
    }
    return expired;
}

} // namespace orvane

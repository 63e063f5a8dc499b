#pragma once

#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneCore/Records/DataCategory.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/FileAccess/FileIdentity.hpp"
#include "OrvaneStorage/Quarantine/QuarantineState.hpp"
#include "OrvaneStorage/Quarantine/QuarantinedItem.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The table q_items of the main database: one row per item moved into the quarantine, with
// everything that later happens to it. The only writer of the table. Rows are never deleted.
//
// Every change of state names the state it expects the row to be in and reports whether the
// row was in it, so that two processes that raced past their lock could never both act on
// one row. Writes that announce a disk operation are made before it by the callers.
class QuarantineJournal {
public:
    // The migration component "quarantine", version 1.
    static const std::vector<std::string>& migrationScripts();

    // Brings the table up to date; throws DatabaseError.
    QuarantineJournal(std::shared_ptr<Database> db, Clock clock);
    // The journal of a database that can only be read (a read-only volume): nothing is
    // migrated, and every write fails with the database's error.
    static QuarantineJournal readOnly(std::shared_ptr<Database> db);

    Database& db() const { return *db_; }

    struct Planned {
        std::string batchID;
        std::string originalPath;
        FileIdentity identity;
        std::int64_t allocatedSize = 0;
        DataCategory category = DataCategory::unknown;
        std::optional<std::string> ruleID;
        std::string title;
    };

    // Inserts a `planned` row and writes its stored name, built from the new row id and
    // `lastName`, in one transaction. Throws DatabaseError and keeps nothing.
    QuarantinedItem plan(const Planned& planned, std::string_view lastName);

    // Moves the row from `from` to `to` and stamps the finishing time; an absent `error` or
    // `restoredPath` keeps the column's value. False when the row was not in `from`.
    // Throws DatabaseError.
    bool finish(std::int64_t id, QuarantineState from, QuarantineState to,
                const std::optional<std::string>& error = std::nullopt,
                const std::optional<std::string>& restoredPath = std::nullopt);
    // committed or restoring -> restoring, announcing the place of the next rename.
    bool markRestoring(std::int64_t id, QuarantineState from, const std::string& candidate);
    // restoring -> committed, forgetting the place of the failed restore.
    bool returnToCommitted(std::int64_t id);
    // committed or purging -> purging.
    bool markPurging(std::int64_t id, QuarantineState from);

    // Takes an entry that lies in the quarantine without a row (its journal was lost) back
    // into the journal as a `committed` row; the new row. Throws DatabaseError.
    struct Adopted {
        std::string batchID;
        std::string storedName;
        std::string originalPath;
        FileIdentity identity;
        std::int64_t allocatedSize = 0;
        std::string title;
        Date quarantinedAt;
    };
    QuarantinedItem adopt(const Adopted& adopted);

    // The rows in `states`, newest first. Throws DatabaseError.
    std::vector<QuarantinedItem> items(const std::vector<QuarantineState>& states) const;
    std::optional<QuarantinedItem> item(std::int64_t id) const;
    // "batch/stored name" of every entry any row names, in whatever state: an entry of a
    // batch folder missing here has no row. Throws DatabaseError.
    std::set<std::string> storedEntries() const;
    // The bytes of the committed rows; 0 on any error.
    std::int64_t quarantinedBytes() const noexcept;
    // Committed rows older than `retentionDays` days at `now`, newest first.
    std::vector<QuarantinedItem> expiredItems(double retentionDays, Date now) const;

private:
    struct Unmigrated {};
    QuarantineJournal(std::shared_ptr<Database> db, Clock clock, Unmigrated);

    bool changeOne(std::string_view sql, std::vector<SQLValue> params);

    std::shared_ptr<Database> db_;
    Clock clock_;
};

} // namespace orvane

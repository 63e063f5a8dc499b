#pragma once

#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneCore/Stores/AuditActor.hpp"
#include "OrvaneCore/Stores/AuditEntry.hpp"
#include "OrvaneCore/Stores/AuditEvent.hpp"
#include "OrvaneCore/Stores/AuditOutcome.hpp"
#include "OrvaneCore/Time/Date.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The durable record of every change the system makes: one row per event in the table
// audit of the main database. A destructive step is audited before it happens: it checks its
// UserAuthorization (recording "refused" when that fails), writes "started" through
// recordOrThrow and does not act when that write fails, then records the result through
// record, whose failure changes nothing.
//
// Holds nothing but the shared database and the clock; the database's lock serialises calls.
class AuditLog {
public:
    // Brings the component "audit" up to date; its failure is thrown and no log exists.
    explicit AuditLog(std::shared_ptr<Database> db, Clock clock = systemClock());

    const std::shared_ptr<Database>& db() const { return db_; }

    // Writes `event` at its `at` (the clock's now when not given) and returns its row id, or
    // -1 when nothing could be written. Never throws. The id is that of this call's row even
    // when other threads insert too.
    std::int64_t record(const AuditEvent& event) noexcept;

    // Writes `event` as record does and returns its row id; throws DatabaseError, in which
    // case nothing was written and the caller must not act.
    std::int64_t recordOrThrow(const AuditEvent& event);

    // Newest first, at most `limit` (0 gives none, a negative limit all), only rows of exactly
    // `action` when one is given. Damaged rows read leniently; throws DatabaseError.
    std::vector<AuditEntry> entries(std::int64_t limit,
                                    const std::optional<std::string>& action = std::nullopt);

    // Empties the log; ids keep growing afterwards. Throws DatabaseError.
    void deleteAll();

private:
    std::int64_t insert(const AuditEvent& event);

    std::shared_ptr<Database> db_;
    Clock clock_;
};

} // namespace orvane

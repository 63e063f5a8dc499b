#pragma once

#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneCore/Records/SystemAlert.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvane {

// The alerts the detectors raised, in the table "alerts" of the main database: repeats of a
// kind within a window are suppressed, the newest are listed, and the user dismisses them.
// Holds nothing but the database; every call goes straight to it.
class AlertStore {
public:
    // Brings the table up to date (component "alerts"); a migration failure is thrown and
    // no store exists.
    explicit AlertStore(std::shared_ptr<Database> db);

    // Stores `alert` unless a row of the same kind lies strictly within `dedupeWindow`
    // seconds before its createdAt, or after it (dismissed rows count too): a repeat exactly
    // one window later is delivered, as without a store. The check and
    // the insert are one transaction, so two raisers never both store the same kind. True
    // when stored. Throws DatabaseError (a duplicate id, for one) and leaves the table as
    // it was.
    bool raise(const SystemAlert& alert, double dedupeWindow);

    // At most `limit` alerts, newest first (a negative limit means no limit); dismissed ones
    // only when `includeDismissed`. Damaged rows read leniently: a missing or mistyped text
    // gives "", an unknown severity "info", unreadable evidence none, a mistyped time 1970.
    std::vector<SystemAlert> recent(std::int64_t limit, bool includeDismissed);

    // Marks the alert dismissed; an id that matches nothing changes nothing.
    void dismiss(const std::string& id);

    void deleteAll();

private:
    std::shared_ptr<Database> db_;
};

} // namespace orvane

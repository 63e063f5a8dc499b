#pragma once

#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"
#include "OrvaneCore/Stores/UserAuthorization.hpp"
#include "OrvaneStorage/FileAccess/SafeFS.hpp"
#include "OrvaneStorage/Quarantine/CleanupItemResult.hpp"
#include "OrvaneStorage/Quarantine/QuarantineJournal.hpp"
#include "OrvaneStorage/Quarantine/QuarantinedItem.hpp"
#include "OrvaneStorage/Safety/ValidatedTarget.hpp"
#include "Platform/EntryCalls.hpp"
#include "Platform/SystemCalls.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orvane::quarantine_detail {

// One validated item's move into a batch folder, in the order that keeps the way back: the
// journal row and the origin note before the rename, the identity checked before and after
// it. Each step either lets the next one run (none) or ends the move with the item's result,
// having undone what the steps before it did.
class QuarantineMove {
public:
    // What the executor lends the move.
    struct Services {
        const SafeFS& fs;
        QuarantineJournal& journal;
        AuditLog& audit;
        Database& db;
        const platform::EntryCalls& entries;
        const platform::SystemCalls& calls;
        // The home the sentences abbreviate paths against.
        std::string_view home;
    };

    QuarantineMove(Services services, const ValidatedTarget& validated, std::string batchID,
                   int batchFD, const UserAuthorization& authorization);

    // 1. The way to the item, once more without following links.
    std::optional<CleanupItemResult> openTheWay();
    // 2. Never from a read-only folder, never across volumes.
    std::optional<CleanupItemResult> refuseAnotherVolume();
    // 3. The journal row, planned ahead of the move.
    std::optional<CleanupItemResult> planTheRow();
    // 3b. Where the item came from, beside it in the batch folder, so that a lost journal
    // does not lose the way back.
    std::optional<CleanupItemResult> writeTheOrigin();
    // 4. The start of the move in the audit trail, or no move at all.
    std::optional<CleanupItemResult> recordTheStart();
    // 5. Still the reviewed object?
    std::optional<CleanupItemResult> confirmTheReviewedObject();
    // 6. The exclusive rename into the batch folder, both folders synced.
    std::optional<CleanupItemResult> rename();

    // The refusal of an item whose folder is read-only.
    CleanupItemResult readOnlyRefusal() const;
    // A refusal, told to the audit trail with `detail` before it is answered.
    CleanupItemResult auditedRefusal(RefusalCode code, const std::string& detail,
                                     const std::string& message) const;

    // 8. Whether what arrived is what was checked.
    bool arrivedAsChecked() const;
    // What arrived is kept: its measured size, the row committed, the audit told.
    CleanupItemResult commit();
    // Something else arrived: it goes back where it came from, or stays tracked at `where`
    // (the row says so) when it cannot.
    CleanupItemResult putBack(const std::string& where);

    const QuarantinedItem& row() const { return row_; }

private:
    // The planned row moved to `to`; a journal that cannot be written leaves it for recovery.
    void finishRow(QuarantineState to, const std::optional<std::string>& error = std::nullopt);

    Services services_;
    const ValidatedTarget& validated_;
    const ActionTarget& target_;
    std::string batchID_;
    int batchFD_;
    const UserAuthorization& authorization_;
    SafeFS::Parent parent_;
    QuarantinedItem row_;
    std::optional<SafeFS::Examined> before_;
};

} // namespace orvane::quarantine_detail

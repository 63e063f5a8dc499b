#pragma once

#include "OrvaneCore/Application/AppPaths.hpp"
#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"
#include "OrvaneCore/Stores/UserAuthorization.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/FileAccess/SafeFS.hpp"
#include "OrvaneStorage/Quarantine/CleanupBatchResult.hpp"
#include "OrvaneStorage/Quarantine/CleanupItemResult.hpp"
#include "OrvaneStorage/Quarantine/DryRunEntry.hpp"
#include "OrvaneStorage/Quarantine/PurgeResult.hpp"
#include "OrvaneStorage/Quarantine/QuarantineJournal.hpp"
#include "OrvaneStorage/Quarantine/QuarantinedItem.hpp"
#include "OrvaneStorage/Quarantine/RecoveryReport.hpp"
#include "OrvaneStorage/Quarantine/RestoreResult.hpp"
#include "OrvaneStorage/Quarantine/UnjournalledItem.hpp"
#include "OrvaneStorage/Safety/ActionTarget.hpp"
#include "OrvaneStorage/Safety/EmergencyStop.hpp"
#include "OrvaneStorage/Safety/SafetyValidator.hpp"
#include "OrvaneStorage/Safety/ValidatedTarget.hpp"
#include "Platform/EntryCalls.hpp"
#include "Platform/FileDescriptor.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

class QuarantineLock;

// What a cleanup executor uses besides its fields; tests replace single parts.
struct CleanupExecutorOptions {
    Clock clock = systemClock();
    std::shared_ptr<const platform::SystemCalls> calls = platform::SystemCalls::shared();
    std::shared_ptr<const platform::EntryCalls> entries = platform::EntryCalls::shared();
    // A random UUID in upper-case text; absent: the kernel's random bytes.
    std::function<std::string()> uuid;
};

// Removes the user's items by moving them into the quarantine, from which they can be put
// back or deleted for good, and settles what a crash left half done. Nothing is deleted
// directly except by `deletePermanently`.
//
// Every destructive operation checks its own confirmation, journals each item before it
// touches the disk (those rows are written with full synchronisation), audits the start and
// refuses to act when that fails, moves by exclusive renames between folder descriptors
// opened without following links, checks the item's identity before and after, and syncs
// the folders involved before the final state is written. One exclusive lock on a file in
// the data folder surrounds every operation, since the application and the command-line tool
// share the quarantine; every change of a row names the state it expects the row to be in.
//
// Operations never fail as a whole: each gives one result per requested item, in request
// order; only the emergency stop ends a batch early, between two items.
class CleanupExecutor {
public:
    using Options = CleanupExecutorOptions;

    // Migrates the journal and creates the quarantine folder; throws DatabaseError or
    // std::filesystem::filesystem_error.
    CleanupExecutor(AppPaths paths, std::shared_ptr<Database> db,
                    std::shared_ptr<const SafetyValidator> validator,
                    std::shared_ptr<AuditLog> audit, std::shared_ptr<EmergencyStop> emergencyStop,
                    Options options = {});

    const AppPaths& paths() const { return paths_; }
    const SafetyValidator& validator() const { return *validator_; }
    const QuarantineJournal& journal() const { return journal_; }

    // Journal reads (see QuarantineJournal).
    std::vector<QuarantinedItem> items(const std::vector<QuarantineState>& states) const;
    std::optional<QuarantinedItem> item(std::int64_t id) const;
    std::int64_t quarantinedBytes() const noexcept;
    // What emptying the quarantine frees: the committed rows' bytes and those of the items
    // found without a row (see `unjournalledItems`); the rows' alone when the folder cannot
    // be listed.
    std::int64_t heldBytes() const noexcept;
    std::vector<QuarantinedItem> expiredItems(double retentionDays, Date now) const;

    // The scopes a user confirms, and their digest.
    static std::string scopeForQuarantine(const std::vector<ActionTarget>& targets);
    static std::string scopeForRestore(const std::vector<std::int64_t>& itemIDs);
    static std::string scopeForPurge(const std::vector<std::int64_t>& itemIDs);
    static std::string scopeForPermanentDelete(const ActionTarget& target);
    static std::string scopeForRestoreUnjournalled(const std::vector<std::string>& keys,
                                                   const std::optional<std::string>& intoFolder);
    static std::string scopeForPurgeUnjournalled(const std::vector<std::string>& keys);
    static std::string digest(std::vector<std::string> lines);
    static std::string storedName(std::int64_t rowID, std::string_view name);

    // What `quarantine` would do with each target; changes nothing on disk or in the journal,
    // writes one audit row per target that would be quarantined.
    std::vector<DryRunEntry> dryRun(const std::vector<ActionTarget>& targets);

    // Moves the confirmed targets into one new batch folder of the quarantine.
    CleanupBatchResult quarantine(const std::vector<ActionTarget>& targets,
                                  const UserAuthorization& authorization);

    // Puts committed items back where they came from, under a "(restored)" name when the
    // place is taken; missing parent folders are made again.
    std::vector<RestoreResult> restore(const std::vector<std::int64_t>& itemIDs,
                                       const UserAuthorization& authorization);

    using PurgeProgress = std::function<void(const PurgeEvent&)>;
    // Deletes committed items (and ones an earlier purge left incomplete) for good.
    PurgeResult purge(const std::vector<std::int64_t>& itemIDs,
                      const UserAuthorization& authorization, const PurgeProgress& progress = {});

    // Deletes one reviewed item in place, without the quarantine, through a hidden working
    // name in its own folder.
    CleanupItemResult deletePermanently(const ActionTarget& target,
                                        const UserAuthorization& authorization);

    // Settles the rows a crash left planned, restoring or purging from what lies on disk;
    // reports quarantine entries no row accounts for. Never deletes anything.
    RecoveryReport recoverInterrupted();

    // What lies in batch folders that no journal row names (see UnjournalledItem); throws the
    // journal's errors.
    std::vector<UnjournalledItem> unjournalledItems() const;

    // Puts items found without a journal row back, by their keys (UnjournalledItem::key):
    // each is first journalled again as a committed row, then restored as any row is, to its
    // recorded place or, when `intoFolder` is given, into that folder. An item whose place
    // is not recorded needs a folder. One result per key, in order; `itemID` is the new row's
    // id once it has one.
    std::vector<RestoreResult> restoreUnjournalled(const std::vector<std::string>& keys,
                                                   const std::optional<std::string>& intoFolder,
                                                   const UserAuthorization& authorization);

    // Deletes items found without a journal row for good, by their keys: each is first
    // journalled again, as an item whose deletion has begun (so that an interrupted purge is
    // finished later, never offered back), then purged as any row is. The failures of keys
    // that could not be journalled carry the id 0 and begin with the key.
    PurgeResult purgeUnjournalled(const std::vector<std::string>& keys,
                                  const UserAuthorization& authorization,
                                  const PurgeProgress& progress = {});

    // The entries of the quarantine folder that no row in `states` accounts for: whatever in
    // it is not a batch folder, and the entries of each batch folder that no such row names.
    // Changes nothing; throws the journal's errors.
    std::vector<std::string> entriesOutside(const std::vector<QuarantineState>& states) const;

    // The folder that records the working names of deletions under way.
    std::filesystem::path pendingDeletions() const { return paths_.root / "PendingDeletions"; }

    // The time by which this executor judges how old a confirmation is.
    Date now() const { return options_.clock(); }

private:
    std::string newUUID() const;
    std::optional<std::int64_t> quarantineDevice() const;
    std::string storedPath(const QuarantinedItem& item) const;
    // Origin notes whose item is gone, and the batch folders left empty, after a purge or
    // restore was interrupted; the lock must be held.
    void removeOrphanedNotes() const;
    CleanupItemResult move(const ValidatedTarget& validated, const std::string& batchID,
                           int batchFD, const UserAuthorization& authorization);
    void finishBatch(CleanupBatchResult& result, std::optional<std::int64_t> freeBefore,
                     std::size_t targetCount);
    std::optional<std::string> restoreOne(const QuarantinedItem& item, RestoreResult& result);
    std::string restoreFailure(const QuarantinedItem& item, const std::string& description);
    // The unjournalled items listed again while `lock` holds the quarantine (another process
    // may have journalled or moved them since the caller's list), or the sentence that says
    // why not: the lock was not taken, or the quarantine folder could not be read.
    struct UnjournalledListing {
        std::vector<UnjournalledItem> items;
        std::optional<std::string> failure;
    };
    UnjournalledListing listedUnderLock(const QuarantineLock& lock) const;
    // Journals a found item again as a committed row naming `originalPath`, and audits it
    // with `purpose` after the row's id; none when the item is no longer there. Throws the
    // journal's and the folder's errors.
    std::optional<QuarantinedItem> adoptFound(const UnjournalledItem& found,
                                              const std::string& originalPath,
                                              std::string_view purpose);
    // The quarantine's folder of `batchID`, opened without following links; throws an Error
    // whose sentence names it and says the item was not `done` ("put back", "deleted").
    platform::FileDescriptor openBatch(const std::string& batchID, std::string_view done) const;

    AppPaths paths_;
    std::shared_ptr<Database> db_;
    std::shared_ptr<const SafetyValidator> validator_;
    std::shared_ptr<AuditLog> audit_;
    std::shared_ptr<EmergencyStop> emergencyStop_;
    Options options_;
    SafeFS fs_;
    QuarantineJournal journal_;
};

} // namespace orvane

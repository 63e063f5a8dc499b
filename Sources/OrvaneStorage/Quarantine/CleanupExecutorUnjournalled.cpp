/*
 * Handles quarantine entries that have no journal row by giving them one, after which they can be
 * restored or purged like other items. listedUnderLock supplies the entries and adoptFound writes
 * the row from what lies on disk. purgeUnjournalled adopts and marks its keys under the lock,
 * releases it, and hands the new ids to purge. heldBytes counts such entries along with the
 * journalled ones.
 */
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneStorage/Quarantine/CleanupExecutor.hpp"
#include "OrvaneStorage/Quarantine/Internal/QuarantineLock.hpp"

#include <algorithm>
#include <set>

namespace orvane {

// Being noexcept, it has to catch everything, or a throw would end the process. The list is
// complete before the first addition, so a failed listing adds nothing. Negative sizes count as 0:
// 500 journalled bytes with entries of 300 and -1 give 800.
std::int64_t CleanupExecutor::heldBytes() const noexcept {
    std::int64_t bytes = quarantinedBytes();
    try {
        for (const UnjournalledItem& item : unjournalledItems()) {
            bytes += std::max<std::int64_t>(item.allocatedSize, 0);
        }
    } catch (...) {
        // A journal that cannot be read tells no entry from an item; the rows' bytes stand.
    }
    return bytes;
}

// Folds a lock not held and a listing that threw into one failure sentence, so callers have a
// single thing to test.
CleanupExecutor::UnjournalledListing
CleanupExecutor::listedUnderLock(const QuarantineLock& lock) const {
    if (!lock.held()) {
        return {.items = {}, .failure = *lock.failure()};
    }
    try {
        return {.items = unjournalledItems(), .failure = std::nullopt};
    } catch (const std::exception& error) {
        return {.items = {}, .failure = error.what()};
    }
}

// Gives nothing when the entry can no longer be identified. The identity is read from disk now,
// since restoreOne later compares the inode with it. An empty purpose means a restore; any other
// text selects the wording for a deletion and ends the audit detail.
std::optional<QuarantinedItem> CleanupExecutor::adoptFound(const UnjournalledItem& found,
                                                           const std::string& originalPath,
                                                           std::string_view purpose) {
    const platform::FileDescriptor batch = openBatch(
        found.batchID, purpose.empty() ? std::string_view("put back") : std::string_view("deleted"));
    const std::optional<SafeFS::Examined> stored = fs_.identity(batch.get(), found.storedName);
    if (!stored) {
        return std::nullopt;
    }
    QuarantinedItem row = journal_.adopt(QuarantineJournal::Adopted{
        .batchID = found.batchID,
        .storedName = found.storedName,
        .originalPath = originalPath,
        .identity = stored->identity,
        .allocatedSize = found.allocatedSize,
        .title = found.title.empty() ? PathUtil::lastComponent(originalPath) : found.title,
        .quarantinedAt = found.quarantinedAt.value_or(now()),
    });
    // Written after the row is made, because the detail names its id.
    audit_->record({.actor = AuditActor::system,
                    .action = "recovery",
                    .target = originalPath,
                    .outcome = AuditOutcome::succeeded,
                    .detail = "Found in the quarantine folder, not in its journal: " + found.key() +
                              "; journalled again as item " + std::to_string(row.id) +
                              std::string(purpose),
                    .bytes = row.allocatedSize});
    return row;
}

PurgeResult CleanupExecutor::purgeUnjournalled(const std::vector<std::string>& keys,
                                               const UserAuthorization& authorization,
                                               const PurgeProgress& progress) {
    PurgeResult result;
    const auto failAll = [&](const std::string& reason) {
        for (const std::string& key : keys) {
            // The id is 0 because these keys have no row yet; the key in the text tells them
            // apart.
            result.failed.push_back({0, key + ": " + reason});
        }
        return result;
    };
    if (!authorization.isValid(scopeForPurgeUnjournalled(keys), UserAuthorization::maximumAge,
                               now())) {
        audit_->record({.actor = AuditActor::user,
                        .action = "purge",
                        .target = Format::counted(keys.size(), "item", "items"),
                        .outcome = AuditOutcome::refused,
                        .detail = "Missing or expired authorization"});
        return failAll("Not confirmed, or the confirmation expired.");
    }
    if (keys.empty()) {
        return result;
    }

    std::vector<std::int64_t> adopted;
    {
        // The lock lives only in this block, so it is released before purge is called.
        const QuarantineLock lock(paths_.root, *options_.entries, *db_);
        const UnjournalledListing listed = listedUnderLock(lock);
        if (listed.failure) {
            return failAll(*listed.failure);
        }
        std::set<std::string> seen;
        for (const std::string& key : keys) {
            const UnjournalledItem* found = UnjournalledItem::take(listed.items, key, seen);
            if (found == nullptr) {
                result.failed.push_back({0, key + ": Not in quarantine"});
                continue;
            }
            // Without a recorded place the row names where the item lies, so that the audit
            // trail says what went.
            const std::string place = found->originalPath.value_or(
                (paths_.quarantine() / found->batchID / found->storedName).string());
            try {
                const std::optional<QuarantinedItem> row =
                    adoptFound(*found, place, " to be deleted");
                if (!row) {
                    result.failed.push_back({0, key + ": Not in quarantine"});
                    continue;
                }
                // Marked while the lock is still held. Should the process end before purge gets to
                // it, recovery finds the row in purging and counts it as incomplete.
                if (!journal_.markPurging(row->id, QuarantineState::committed)) {
                    result.failed.push_back({row->id, key + ": The journal row of this item "
                                                            "changed meanwhile."});
                    continue;
                }
                adopted.push_back(row->id);
            } catch (const std::exception& error) {
                result.failed.push_back({0, key + ": " + error.what()});
            }
        }
    }

    // The user confirmed these keys; their rows are purged under the executor's own
    // confirmation for exactly the rows just made.
    PurgeResult purged =
        purge(adopted, UserAuthorization(scopeForPurge(adopted), false, now()), progress);
    // Failures from the adoption come first. With keys a, b and c where b is not found, purge gets
    // the rows of a and c, and b's failure heads the list.
    purged.failed.insert(purged.failed.begin(), result.failed.begin(), result.failed.end());
    return purged;
}

} // namespace orvane

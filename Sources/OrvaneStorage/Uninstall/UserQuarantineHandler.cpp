/*
 * Carries out the user's choice for what lies in quarantine. It takes one snapshot of the
 * journalled rows and of the items found without a row, then deletes or restores them through the
 * executor and counts what succeeded. Each call that deletes or restores gets a confirmation
 * scoped to the same ids or keys that are passed with it. Failures of single items are gathered in
 * one outcome, as a path and, where there is one, a reason. Two read-only helpers look at the same
 * rows and found items, one to count them and one to list the folder entries they do not explain.
 */
#include "OrvaneStorage/Uninstall/UserQuarantineHandler.hpp"

#include "OrvaneCore/Stores/UserAuthorization.hpp"

#include <set>

namespace orvane::Uninstaller {

namespace {

constexpr std::string_view unrecordedPlace = "Where it came from was not recorded";

} // namespace

// The handler reads its rows by this list and unaccountedEntries excludes by it, so the two stay
// in step. The handler puts any state other than committed into its purging group, which is
// deleted under either choice; a state added here would be deleted too.
const std::vector<QuarantineState>& handledQuarantineStates() {
    static const std::vector<QuarantineState> states = {QuarantineState::committed,
                                                        QuarantineState::purging};
    return states;
}

std::optional<std::int64_t> quarantinedItemCount(const CleanupExecutor& executor) {
    try {
        // Purging rows are left out: two committed rows, one purging row and three found items
        // give 5.
        return std::ssize(executor.items({QuarantineState::committed})) +
               std::ssize(executor.unjournalledItems());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<std::string> unaccountedEntries(const CleanupExecutor& executor) {
    std::set<std::string> found;
    for (const UnjournalledItem& item : executor.unjournalledItems()) {
        // The comparison below is plain text, so this path has to be spelled the way
        // entriesOutside spells its entries.
        found.insert((executor.paths().quarantine() / item.batchID / item.storedName).string());
    }
    std::vector<std::string> entries = executor.entriesOutside(handledQuarantineStates());
    std::erase_if(entries, [&found](const std::string& entry) { return found.contains(entry); });
    return entries;
}

UserQuarantineOutcome handleUserQuarantine(CleanupExecutor& executor, QuarantineChoice choice) {
    std::vector<QuarantinedItem> items;
    std::vector<UnjournalledItem> found;
    try {
        items = executor.items(handledQuarantineStates());
        found = executor.unjournalledItems();
    } catch (const std::exception&) {
        // Both reads come before the first change, so nothing has been touched when this returns.
        return {.unread = true};
    }
    std::vector<std::int64_t> committed;
    std::vector<std::int64_t> purging;
    for (const auto& item : items) {
        (item.state == QuarantineState::committed ? committed : purging).push_back(item.id);
    }
    // Searches the snapshot, which still holds the path whatever has since happened to the row. An
    // id that is not in it gives an empty path.
    const auto originalPath = [&items](std::int64_t id) {
        for (const auto& item : items) {
            if (item.id == id) {
                return item.originalPath;
            }
        }
        return std::string();
    };
    const auto foundPlace = [&executor](const UnjournalledItem& item) {
        return item.originalPath.value_or(
            (executor.paths().quarantine() / item.batchID / item.storedName).string());
    };
    UserQuarantineOutcome outcome;
    // A failure without a reason, or with an empty one, is listed in `failed` only. When two
    // failures share a path, both are listed but the later reason replaces the earlier.
    const auto fail = [&outcome](const std::string& path, std::optional<std::string> reason) {
        outcome.failed.push_back(path);
        if (reason && !reason->empty()) {
            outcome.reasons[path] = std::move(*reason);
        }
    };
    // Records its failures in the outcome but only returns the number purged, so the caller
    // decides whether that number counts as done.
    const auto purge = [&](const std::vector<std::int64_t>& ids) {
        const UserAuthorization confirmation(CleanupExecutor::scopeForPurge(ids), false,
                                             executor.now());
        const PurgeResult result = executor.purge(ids, confirmation);
        for (const auto& failure : result.failed) {
            fail(originalPath(failure.id), failure.error);
        }
        return std::ssize(result.purged);
    };
    if (choice == QuarantineChoice::delete_) {
        std::vector<std::int64_t> ids = committed;
        ids.insert(ids.end(), purging.begin(), purging.end());
        outcome.done = purge(ids);
        if (!found.empty()) {
            std::vector<std::string> keys;
            for (const auto& item : found) {
                keys.push_back(item.key());
            }
            const UserAuthorization confirmation(CleanupExecutor::scopeForPurgeUnjournalled(keys),
                                                 false, executor.now());
            const PurgeResult result = executor.purgeUnjournalled(keys, confirmation);
            outcome.done += std::ssize(result.purged);
            // The result names purged items by id, while found items are known by key, so each row
            // is looked up to rebuild its "batchID/storedName" key. Whatever is not matched this
            // way is reported by its path.
            std::set<std::string> gone;
            for (const std::int64_t id : result.purged) {
                try {
                    if (const auto row = executor.item(id)) {
                        gone.insert(row->batchID + "/" + row->storedName);
                    }
                } catch (const std::exception&) {
                    // Unnamed, it is reported as kept: the folder then stays.
                }
            }
            for (const auto& item : found) {
                if (!gone.contains(item.key())) {
                    fail(foundPlace(item), std::nullopt);
                }
            }
        }
        return outcome;
    }
    const UserAuthorization confirmation(CleanupExecutor::scopeForRestore(committed), false,
                                         executor.now());
    const auto results = executor.restore(committed, confirmation);
    for (const auto& result : results) {
        if (result.error) {
            fail(originalPath(result.itemID), result.error);
        }
    }
    // This has to stay ahead of the steps below, while `failed` holds nothing but restore errors:
    // five results with two errors give 3. Later failures would be subtracted as well.
    outcome.done = std::ssize(results) - std::ssize(outcome.failed);
    // Found items go back to the places their notes recorded; one without is named and kept.
    std::vector<std::string> keys;
    // Runs parallel to `keys`, so that a result's index leads back to its item. The pointers stay
    // valid because `found` is not changed any more.
    std::vector<const UnjournalledItem*> returning;
    for (const auto& item : found) {
        if (item.originalPath) {
            keys.push_back(item.key());
            returning.push_back(&item);
        } else {
            fail(foundPlace(item), std::string(unrecordedPlace));
        }
    }
    if (!keys.empty()) {
        const UserAuthorization foundConfirmation(
            CleanupExecutor::scopeForRestoreUnjournalled(keys, std::nullopt), false,
            executor.now());
        const auto foundResults =
            executor.restoreUnjournalled(keys, std::nullopt, foundConfirmation);
        for (std::size_t index = 0; index < foundResults.size(); ++index) {
            if (foundResults[index].error) {
                fail(foundPlace(*returning[index]), foundResults[index].error);
            } else {
                ++outcome.done;
            }
        }
    }
    // Finishing these deletions is not part of the restore count, so the returned number is
    // dropped; their failures are still listed.
    if (!purging.empty()) {
        purge(purging);
    }
    return outcome;
}

} // namespace orvane::Uninstaller

// Restoring, purging and emptying the user quarantine: each one cleanup action under a
// confirmation for exactly the chosen items; the executor does the file work and journals it.

#include "OrvaneApp/Model/Cleanup/RemovalText.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Shell/ActionGate.hpp"
#include "OrvaneApp/Model/Shell/AppClock.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneCore/Application/SpaceReserve.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"

#include <QPointer>
#include <algorithm>
#include <utility>

namespace orvane {

namespace {

constexpr const char* nothingSelected = "Nothing is selected in the quarantine.";

bool contains(const std::vector<std::int64_t>& ids, std::int64_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

// Puts journalled items back in three stages: checks that change nothing, marking the ids as
// restoring and taking the action gate, then the executor's work on the pool. Success and error
// both end in finishRestore, which undoes the marks and frees the gate.
void QuarantineModel::restore(const std::vector<std::int64_t>& itemIDs) {
    if (itemIDs.empty()) {
        outcomes_.tellProblem(ActionArea::quarantine, nothingSelected);
        return;
    }
    // Stands before any mark, signal or gate change, so returning here leaves nothing to undo.
    if (!executor_ || !actionGate_.notBusy("Restoring", ActionArea::quarantine)) {
        return;
    }
    // The scope is built from the same ids the executor is later given; changing one list without
    // the other would make the confirmation cover different items.
    const UserAuthorization authorization(CleanupExecutor::scopeForRestore(itemIDs), false,
                                          clock_.now());
    // Follows the order of the quarantine list, not of the request, and an id that is not listed
    // adds no path. The result can therefore be shorter than the ids, or empty, in which case the
    // action's text gets no name.
    std::vector<std::string> originalPaths;
    for (const auto& item : quarantine_) {
        if (contains(itemIDs, item.id)) {
            originalPaths.push_back(item.originalPath);
        }
    }
    Q_EMIT restoreStarting(originalPaths);
    mutateRestoring(
        [&itemIDs](std::set<std::int64_t>& ids) { ids.insert(itemIDs.begin(), itemIDs.end()); });
    actionGate_.begin(
        RemovalText::puttingBack(
            itemIDs.size(), originalPaths.empty()
                                ? std::nullopt
                                : std::optional(PathUtil::lastComponent(originalPaths.front()))),
        ActionArea::quarantine);
    // The work captures its own reference to the executor and copies of its inputs, so it reads
    // none of the area's fields from the pool thread; only the two callbacks use the area.
    runThenApply(
        this,
        [executor = executor_, itemIDs, authorization] {
            return executor->restore(itemIDs, authorization);
        },
        [this, itemIDs, originalPaths](std::vector<RestoreResult> results) {
            finishRestore(itemIDs, originalPaths, results);
        },
        [this, itemIDs, originalPaths](const std::string& error) {
            // A failure of the whole call becomes one failed result per id, so three ids give
            // three detail lines and a count of zero restored, through the same ending as a normal
            // run.
            std::vector<RestoreResult> failed;
            for (const auto id : itemIDs) {
                failed.push_back({.itemID = id, .error = error});
            }
            finishRestore(itemIDs, originalPaths, failed);
        },
        pool_);
}

void QuarantineModel::finishRestore(const std::vector<std::int64_t>& itemIDs,
                                    const std::vector<std::string>& originalPaths,
                                    const std::vector<RestoreResult>& results) {
    // With five results, one an error and one a conflict, four count as restored, one as a
    // conflict and one as failed. The conflict is part of the four.
    std::size_t restoredCount = 0;
    std::size_t conflicts = 0;
    std::vector<std::string> details;
    for (const auto& result : results) {
        if (result.error) {
            details.push_back("Could not restore item " + std::to_string(result.itemID) + ": " +
                              *result.error);
            continue;
        }
        ++restoredCount;
        if (result.conflict) {
            ++conflicts;
            details.push_back("Restored beside the original: " + result.restoredPath.value_or(""));
        }
    }
    // An item put back beside its original was restored; only an error is a failure.
    outcomes_.tellOutcome(
        ActionArea::quarantine, RemovalText::restored(restoredCount, results.size(), conflicts),
        std::move(details), outcomeOfItems(restoredCount, results.size() - restoredCount));
    // Removes just this action's ids, failed ones included, since a failed item is no longer being
    // restored either.
    mutateRestoring([&itemIDs](std::set<std::int64_t>& ids) {
        for (const auto id : itemIDs) {
            ids.erase(id);
        }
    });
    // The gate is freed before the signal, so a directly connected slot that starts another action
    // does not find this one still running.
    actionGate_.finish();
    Q_EMIT itemsPutBack(originalPaths);
}

// The counterpart of restore for items without a journal row. They are named by key instead of id,
// so no restoring marks are set and restoreStarting is not emitted.
void QuarantineModel::restoreFound(const std::vector<std::string>& keys,
                                   const std::optional<std::string>& intoFolder) {
    if (keys.empty()) {
        outcomes_.tellProblem(ActionArea::quarantine, nothingSelected);
        return;
    }
    if (!executor_ || !actionGate_.notBusy("Restoring", ActionArea::quarantine)) {
        return;
    }
    const UserAuthorization authorization(
        CleanupExecutor::scopeForRestoreUnjournalled(keys, intoFolder), false, clock_.now());
    std::vector<std::string> places;
    // The expected destinations, for the action's text and the final signal. With a folder given,
    // each is that folder joined with the item's restore name; otherwise it is the original path,
    // or the bare restore name when no original path is known.
    for (const auto& item : foundInQuarantine_) {
        if (std::find(keys.begin(), keys.end(), item.key()) != keys.end()) {
            places.push_back(intoFolder ? PathUtil::join(*intoFolder, item.restoreName())
                                        : item.originalPath.value_or(item.restoreName()));
        }
    }
    actionGate_.begin(
        RemovalText::puttingBack(
            keys.size(),
            places.empty() ? std::nullopt : std::optional(PathUtil::lastComponent(places.front()))),
        ActionArea::quarantine);
    // Captures by value because it runs after this function has returned, and is copied into the
    // error callback so that both endings report and free the gate alike.
    const auto finish = [this, keys, places](const std::vector<RestoreResult>& results) {
        std::size_t restoredCount = 0;
        std::size_t conflicts = 0;
        std::vector<std::string> details;
        // Results are matched to keys by position, so the executor's order matters for the
        // messages; the bounds check covers a result list longer than the keys.
        for (std::size_t index = 0; index < results.size(); ++index) {
            const RestoreResult& result = results[index];
            if (result.error) {
                details.push_back("Could not restore " +
                                  (index < keys.size() ? keys[index] : std::string("an item")) +
                                  ": " + *result.error);
                continue;
            }
            ++restoredCount;
            if (result.conflict) {
                ++conflicts;
                details.push_back("Restored beside the original: " +
                                  result.restoredPath.value_or(""));
            }
        }
        outcomes_.tellOutcome(
            ActionArea::quarantine, RemovalText::restored(restoredCount, results.size(), conflicts),
            std::move(details), outcomeOfItems(restoredCount, results.size() - restoredCount));
        actionGate_.finish();
        Q_EMIT itemsPutBack(places);
    };
    runThenApply(
        this,
        [executor = executor_, keys, intoFolder, authorization] {
            return executor->restoreUnjournalled(keys, intoFolder, authorization);
        },
        finish,
        [finish, count = keys.size()](const std::string& error) {
            finish(std::vector<RestoreResult>(count, RestoreResult{.error = error}));
        },
        pool_);
}

void QuarantineModel::purge(const std::vector<std::int64_t>& itemIDs) {
    purgeItems(itemIDs, {});
}

// Deletes both kinds of item as one action with one gate, one progress and one report. Each kind
// has its own authorization, because journalled items are confirmed by id and found ones by key.
void QuarantineModel::purgeItems(const std::vector<std::int64_t>& itemIDs,
                                 const std::vector<std::string>& foundKeys) {
    if (itemIDs.empty() && foundKeys.empty()) {
        outcomes_.tellProblem(ActionArea::quarantine, nothingSelected);
        return;
    }
    if (!executor_ ||
        !actionGate_.notBusy("Deleting from the quarantine", ActionArea::quarantine)) {
        return;
    }
    const UserAuthorization authorization(CleanupExecutor::scopeForPurge(itemIDs), false,
                                          clock_.now());
    const UserAuthorization foundAuthorization(
        CleanupExecutor::scopeForPurgeUnjournalled(foundKeys), false, clock_.now());
    std::int64_t totalBytes = 0;
    for (const auto& item : quarantine_) {
        if (contains(itemIDs, item.id)) {
            totalBytes += item.allocatedSize;
        }
    }
    // A negative size of a found item counts as zero, so sizes 4096 and -1 add 4096 to the total.
    for (const auto& item : foundInQuarantine_) {
        if (std::find(foundKeys.begin(), foundKeys.end(), item.key()) != foundKeys.end()) {
            totalBytes += std::max<std::int64_t>(item.allocatedSize, 0);
        }
    }
    mutatePurging(
        [&itemIDs](std::set<std::int64_t>& ids) { ids.insert(itemIDs.begin(), itemIDs.end()); });
    // Has to be set before the work starts, since applyPurgeEvent drops events while there is no
    // progress. Three ids and two keys make a total of five.
    setPurgeProgress(PurgeProgress::starting(
        static_cast<std::int64_t>(itemIDs.size() + foundKeys.size()), totalBytes, clock_.now()));
    actionGate_.begin(RemovalText::deletingPermanently(itemIDs.size()), ActionArea::quarantine);
    // Events come from the executor's thread; each reaches the GUI thread on its own and is
    // applied only while the area and the purge's progress still exist.
    QPointer<QuarantineModel> guard(this);
    // The guard is tested inside the posted function, not here, because the area may be destroyed
    // between posting and running.
    auto onEvent = [guard](const PurgeEvent& event) {
        detail::postToApplication([guard, event] {
            if (guard) {
                guard->applyPurgeEvent(event);
            }
        });
    };
    runThenApply(
        this,
        [executor = executor_, root = dataFolder_, itemIDs, foundKeys, authorization,
         foundAuthorization, onEvent] {
            // On a full volume the journal written before any deletion needs the reserve's room.
            if (SpaceReserve::volumeIsFull(root)) {
                SpaceReserve::release(root);
            }
            // Starts empty, so a purge of found items alone is combined with a result that holds
            // nothing.
            PurgeResult result;
            if (!itemIDs.empty()) {
                result = executor->purge(itemIDs, authorization, onEvent);
            }
            // As the command-line tool empties it: what lies there without a row goes too.
            if (!foundKeys.empty()) {
                result =
                    combined(std::move(result),
                             executor->purgeUnjournalled(foundKeys, foundAuthorization, onEvent));
            }
            // Comes after both deletions, when they have had their chance to free room for the
            // reserve.
            SpaceReserve::keep(root);
            return result;
        },
        [this, itemIDs](PurgeResult result) { finishPurge(itemIDs, result); },
        [this, itemIDs, count = itemIDs.size() + foundKeys.size()](const std::string& error) {
            PurgeResult failed;
            // Every entry starts with id 0 and the shared error, then the first ones receive the
            // journalled ids. Ids 7 and 9 plus one found key give entries 7, 9 and 0, and
            // finishPurge words the zero entry without an item number.
            failed.failed.resize(count, {0, error});
            for (std::size_t index = 0; index < itemIDs.size(); ++index) {
                failed.failed[index].id = itemIDs[index];
            }
            finishPurge(itemIDs, failed);
        },
        pool_);
}

void QuarantineModel::applyPurgeEvent(const PurgeEvent& event) {
    // An event can arrive after finishPurge cleared the progress; it is dropped. The check also
    // guarantees that the optional dereferenced below holds a value.
    if (!purgeProgress_) {
        return;
    }
    const Date now = clock_.now();
    mutatePurgeProgress([&event, now](std::optional<PurgeProgress>& state) {
        PurgeProgress& progress = *state;
        if (const auto* started = std::get_if<PurgeEvents::Started>(&event)) {
            progress.current = started->id;
            progress.currentBytes = started->bytes;
            progress.currentSince = now;
        } else if (const auto* finished = std::get_if<PurgeEvents::Finished>(&event)) {
            // A failed item counts as done but adds neither bytes nor an id to the gone set. Two
            // deletions of 10 and 20 bytes and one failure give done 3, doneBytes 30 and two ids
            // gone.
            progress.done += 1;
            progress.current.reset();
            if (finished->ok) {
                progress.doneBytes += finished->bytes;
                progress.gone.insert(finished->id);
            }
        }
    });
}

// Ends a purge for both success and error: reports it, drops the deleted items from the list, then
// clears the progress and the marks before freeing the gate and asking for a refresh.
void QuarantineModel::finishPurge(const std::vector<std::int64_t>& itemIDs,
                                  const PurgeResult& result) {
    std::vector<std::string> details;
    for (const auto& failure : result.failed) {
        // A found item that could not be journalled has no id; its reason begins with its key.
        details.push_back(failure.id == 0 ? "Could not remove " + failure.error
                                          : "Could not remove item " + std::to_string(failure.id) +
                                                ": " + failure.error);
    }
    outcomes_.tellOutcome(
        ActionArea::quarantine, RemovalText::purged(result.purged.size(), result.recovered),
        std::move(details), outcomeOfItems(result.purged.size(), result.failed.size()));
    std::int64_t freed = 0;
    mutateQuarantine([&](std::vector<QuarantinedItem>& items) {
        // Only ids the executor reported as purged leave the list, so failed items stay visible.
        // The freed bytes are summed in the same pass: with items of 100 and 50 bytes and only the
        // first purged, 100 is taken off the total.
        std::erase_if(items, [&](const QuarantinedItem& item) {
            if (!contains(result.purged, item.id)) {
                return false;
            }
            freed += item.allocatedSize;
            return true;
        });
    });
    setQuarantineBytes(quarantineBytes_ - freed);
    setPurgeProgress(std::nullopt);
    mutatePurging([&itemIDs](std::set<std::int64_t>& ids) {
        for (const auto id : itemIDs) {
            ids.erase(id);
        }
    });
    actionGate_.finish();
    Q_EMIT itemsDeleted();
}

// Collects the ids and keys listed at this moment, so an item that appears later is not part of
// the deletion. With both lists empty, purgeItems reports that nothing is selected.
void QuarantineModel::emptyQuarantine() {
    std::vector<std::int64_t> ids;
    for (const auto& item : quarantine_) {
        ids.push_back(item.id);
    }
    std::vector<std::string> foundKeys;
    for (const auto& item : foundInQuarantine_) {
        foundKeys.push_back(item.key());
    }
    purgeItems(ids, foundKeys);
}

} // namespace orvane

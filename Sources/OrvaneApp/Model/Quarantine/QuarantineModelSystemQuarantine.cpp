// The user's actions on the system quarantine: put one entry back, delete one for good, or
// delete every listed entry. Each is one cleanup action, audited before the helper is asked;
// the helper alone changes the system quarantine, and its manifest is read again afterwards.

#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Shell/ActionGate.hpp"
#include "OrvaneApp/Model/Shell/AppClock.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Model/SystemHelper/SystemHelperText.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"
#include "OrvaneStorage/SystemQuarantine/SystemQuarantine.hpp"

#include <set>
#include <utility>

namespace orvane {

// One action's words and its request.
struct QuarantineModel::SystemQuarantineAction {
    // For notBusy.
    std::string word;
    std::string activity;
    // The entry's id, or "*" for the whole quarantine.
    std::string busyKey;
    std::string auditAction;
    std::string auditTarget;
    std::string startedDetail;
    // Recorded with both the started and the succeeded entry; stays empty for a restore, which
    // frees nothing.
    std::optional<std::int64_t> bytes = std::nullopt;
    // A pointer that is not owned, so the text must outlive the action. It is shown when the
    // started entry cannot be written, in which case the helper is not asked.
    const char* auditUnavailable = "";
    // Runs as work on the pool through askSysHelper, so it should hold copies of what it needs and
    // not reach into the model.
    std::function<HelperOutcome(const SysHelperClient&)> request;
    // Composed before the request runs, so it cannot depend on the helper's reply.
    std::string succeeded;
    // The result line of a failure with the helper's sentence.
    std::function<std::string(const std::string&)> failed;
    // Emptying records no failed entry.
    bool auditsFailure = true;
    // Deleting changes the free space the overview shows.
    bool refreshesStorage = false;
};

void QuarantineModel::restoreSystemItem(const SystemData::QuarantinedEntry& entry) {
    runSystemQuarantineAction({
        .word = "Restoring",
        .activity = SystemHelperText::puttingBack(entry.original),
        .busyKey = entry.id(),
        .auditAction = "system-restore",
        .auditTarget = entry.original,
        .startedDetail = {},
        .bytes = std::nullopt,
        .auditUnavailable = SystemHelperText::auditUnavailableForRestore,
        .request =
            [entry](const SysHelperClient& client) {
                // The helper is told the entry by its stamp and original path together, since the
                // same path can be quarantined under different stamps.
                return client.run({"restore", entry.stamp, entry.original}, true);
            },
        .succeeded = SystemHelperText::restored(entry.original),
        .failed =
            [original = entry.original](const std::string& message) {
                return SystemHelperText::restoreFailed(original, message);
            },
    });
}

void QuarantineModel::purgeSystemItem(const SystemData::QuarantinedEntry& entry) {
    runSystemQuarantineAction({
        .word = "Deleting from the quarantine",
        .activity = SystemHelperText::deletingPermanently(entry.original),
        .busyKey = entry.id(),
        .auditAction = "system-purge",
        .auditTarget = entry.original,
        .startedDetail = {},
        .bytes = entry.bytes,
        .auditUnavailable = SystemHelperText::auditUnavailableForDelete,
        .request =
            [entry](const SysHelperClient& client) {
                return client.run({"purge", entry.stamp, entry.original}, true);
            },
        .succeeded = SystemHelperText::purged(entry.original, entry.bytes),
        .failed =
            [original = entry.original](const std::string& message) {
                return SystemHelperText::purgeFailed(original, message);
            },
        .refreshesStorage = true,
    });
}

void QuarantineModel::emptySystemQuarantine() {
    // Passes a copy of the current list, so a later refresh of the field does not change what was
    // confirmed.
    emptySystemEntries(systemQuarantine_);
}

// Deletes exactly the entries the user was shown: the manifest is read again just before, and
// an entry added since is left alone (the helper's own "empty" would take it too).
void QuarantineModel::emptySystemEntries(std::vector<SystemData::QuarantinedEntry> confirmed) {
    // The total and the paths are gathered first because the request below takes the confirmed
    // list by move.
    std::int64_t total = 0;
    std::vector<std::string> originals;
    for (const auto& entry : confirmed) {
        total += entry.bytes;
        originals.push_back(entry.original);
    }
    runSystemQuarantineAction({
        .word = SystemHelperText::emptying,
        .activity = SystemHelperText::emptying,
        .busyKey = "*",
        .auditAction = "system-quarantine-empty",
        .auditTarget = SystemData::quarantineRoot(),
        .startedDetail = SystemHelperText::emptyStarted(originals),
        .bytes = total,
        .auditUnavailable = SystemHelperText::auditUnavailableForDelete,
        .request =
            [confirmed = std::move(confirmed),
             root = helper_.places.systemRoot](const SysHelperClient& client) {
                // Keeps the entries that are both confirmed and still in the manifest. With a and
                // b confirmed and b and c in the manifest, only b is purged: a has already gone,
                // and c was never shown to the user.
                std::set<std::string> ids;
                for (const auto& entry : confirmed) {
                    ids.insert(entry.id());
                }
                std::vector<SystemData::QuarantinedEntry> still;
                // Read inside the request, right before the purge, from a copied root, because
                // this runs on the pool and not in the model.
                for (auto& entry : SystemData::manifest(root, SystemData::quarantineRoot())) {
                    if (ids.contains(entry.id())) {
                        still.push_back(std::move(entry));
                    }
                }
                return client.purgeEach(still);
            },
        .succeeded = SystemHelperText::emptied(total),
        .failed = [](const std::string& message) { return message; },
        .auditsFailure = false,
    });
}

// Replaces the whole list with what the manifest says now, so the list follows the disk and not
// what an action was expected to do.
void QuarantineModel::refreshSystemQuarantine() {
    setSystemQuarantine(
        SystemData::manifest(helper_.places.systemRoot, SystemData::quarantineRoot()));
}

// The common course of restoring, purging and emptying: pass the gate, mark the entry busy, write
// the started entry, ask the helper, report, then read the manifest again. Each way out after
// begin must call finish and clear the busy key, or the gate would stay taken and later actions
// would be turned away.
void QuarantineModel::runSystemQuarantineAction(SystemQuarantineAction action) {
    if (!actionGate_.notBusy(action.word, ActionArea::quarantine)) {
        return;
    }
    setSystemQuarantineBusy(action.busyKey);
    actionGate_.begin(action.activity, ActionArea::quarantine);
    try {
        audit_->recordOrThrow({.actor = AuditActor::user,
                               .action = action.auditAction,
                               .target = action.auditTarget,
                               .outcome = AuditOutcome::started,
                               .detail = action.startedDetail,
                               .bytes = action.bytes});
    } catch (const std::exception&) {
        outcomes_.tellProblem(ActionArea::quarantine, action.auditUnavailable);
        actionGate_.finish();
        setSystemQuarantineBusy(std::nullopt);
        return;
    }
    // Taken out in a statement of its own: as arguments of one call, the request and the lambda
    // that moves the whole action could be evaluated in either order, and the request might
    // already be empty.
    auto request = std::move(action.request);
    askSysHelper(std::move(request), [this, action = std::move(action)](HelperOutcome outcome) {
        if (const auto* failure = std::get_if<HelperFailure>(&outcome)) {
            outcomes_.tellProblem(ActionArea::quarantine, action.failed(failure->message));
            // The user is told of the failure in any case; the flag only governs the audit entry.
            if (action.auditsFailure) {
                audit_->record({.actor = AuditActor::user,
                                .action = action.auditAction,
                                .target = action.auditTarget,
                                .outcome = AuditOutcome::failed,
                                .detail = failure->message});
            }
        } else {
            outcomes_.tell(ActionArea::quarantine, action.succeeded);
            audit_->record({.actor = AuditActor::user,
                            .action = action.auditAction,
                            .target = action.auditTarget,
                            .outcome = AuditOutcome::succeeded,
                            .bytes = action.bytes});
        }
        // Done after a failure too, since the helper may have changed part of the quarantine
        // before failing. The gate is still held here, so the next action starts from the fresh
        // list.
        refreshSystemQuarantine();
        actionGate_.finish();
        if (action.refreshesStorage) {
            Q_EMIT itemsDeleted();
        }
        setSystemQuarantineBusy(std::nullopt);
    });
}

void QuarantineModel::emptyAllQuarantines() {
    // Copied before the user quarantine is emptied, so the entries deleted later are those listed
    // at the time of the request, even if the list changes during the wait.
    std::vector<SystemData::QuarantinedEntry> confirmed = systemQuarantine_;
    if (!quarantine_.empty()) {
        emptyQuarantine();
    }
    if (!confirmed.empty()) {
        emptyAllWhenIdle(std::move(confirmed));
    }
}

// Waits for the running action (the user quarantine's purge, or any other) to end.
void QuarantineModel::emptyAllWhenIdle(std::vector<SystemData::QuarantinedEntry> confirmed) {
    // The wait is needed because runSystemQuarantineAction drops an action that finds the gate
    // busy. When nothing is running, the system entries are emptied at once.
    if (!actionGate_.working()) {
        emptySystemEntries(std::move(confirmed));
        return;
    }
    // Each poll schedules the next and passes the list along. The lambda is mutable so that it can
    // move the list out of its capture.
    clock_.schedule(emptyAllPoll, this, [this, confirmed = std::move(confirmed)]() mutable {
        emptyAllWhenIdle(std::move(confirmed));
    });
}

} // namespace orvane

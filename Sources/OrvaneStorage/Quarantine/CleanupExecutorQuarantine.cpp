/*
 * Moves items into a batch folder of the quarantine, or reports in a dry run what such a move
 * would do. A batch checks its authorization, takes the lock and then takes its targets in turn:
 * validate, open the batch folder when first needed, and pass the validated target to move, which
 * drives a QuarantineMove step by step. A moved item may add a companion to the same work list.
 * finishBatch then derives totals and summary from the collected results, so it has to run after
 * the last one is added.
 */
#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneStorage/Quarantine/CleanupExecutor.hpp"
#include "OrvaneStorage/Quarantine/Internal/ItemOutcome.hpp"
#include "OrvaneStorage/Quarantine/Internal/QuarantineLock.hpp"
#include "OrvaneStorage/Quarantine/Internal/QuarantineMove.hpp"
#include "OrvaneStorage/Quarantine/QuarantineNames.hpp"
#include "OrvaneStorage/Quarantine/TrashCompanion.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace orvane {

namespace {

using quarantine_detail::failed;
using quarantine_detail::refused;

std::string countTarget(std::size_t count) {
    return Format::counted(count, "item", "items");
}

} // namespace

// Needs neither authorization nor lock, since it moves nothing. The result holds one entry per
// target, in the order given.
std::vector<DryRunEntry> CleanupExecutor::dryRun(const std::vector<ActionTarget>& targets) {
    const std::optional<std::int64_t> device = quarantineDevice();
    std::vector<DryRunEntry> entries;
    entries.reserve(targets.size());
    for (const ActionTarget& target : targets) {
        // Starts out as a plain move with no classification and 0 reclaimable bytes. A refused
        // target keeps those last two values and only has its action replaced.
        DryRunEntry entry{target.id,    target.path,          DryRunActions::WouldQuarantine{},
                          std::nullopt, target.allocatedSize, 0};
        const SafetyValidator::Result verdict = validator_->validate(target);
        if (const auto* refusal = std::get_if<Refusal>(&verdict)) {
            entry.action = DryRunActions::WouldRefuse{*refusal};
        } else {
            const auto& validated = std::get<ValidatedTarget>(verdict);
            entry.classification = validated.classification;
            entry.estimatedReclaimable = target.estimatedReclaimable;
            // An unknown quarantine device counts as the same volume here, so the forecast is then
            // optimistic; the real move checks the volume itself. With the quarantine on device 5,
            // an item on device 7 is reported as needing irreversible deletion and gets no dry-run
            // audit entry.
            if (!device || *device == target.identity.key.dev) {
                audit_->record({.actor = AuditActor::user,
                                .action = "quarantine",
                                .target = target.path,
                                .outcome = AuditOutcome::dryRun,
                                .bytes = target.allocatedSize});
            } else {
                entry.action = DryRunActions::NeedsIrreversibleDelete{
                    "On a different volume than the quarantine, so it cannot be moved there."};
            }
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Every target gets its own result, even when the whole batch is turned away. The list can grow
// longer than the targets, because companions of moved items get results too.
CleanupBatchResult CleanupExecutor::quarantine(const std::vector<ActionTarget>& targets,
                                               const UserAuthorization& authorization) {
    CleanupBatchResult result;
    // Chosen before any check, so a refused batch also carries an id.
    result.batchID = QuarantineNames::batchID(now(), newUUID());

    if (!authorization.isValid(scopeForQuarantine(targets), UserAuthorization::maximumAge, now())) {
        audit_->record({.actor = AuditActor::user,
                        .action = "quarantine",
                        .target = countTarget(targets.size()),
                        .outcome = AuditOutcome::refused,
                        .detail = "Missing, mismatched or expired authorization"});
        for (const ActionTarget& target : targets) {
            result.results.push_back(
                refused(target, RefusalCode::notAuthorized,
                        "Not confirmed for exactly this selection, or the confirmation expired."));
        }
        // No starting value is passed, so no free space is measured. For three refused targets the
        // summary begins "0 of 3 items moved to quarantine".
        finishBatch(result, std::nullopt, targets.size());
        result.recovered.reset();
        return result;
    }

    // Stays held until the function returns, past the last move and the closing measurement.
    const QuarantineLock lock(paths_.root, *options_.entries, *db_);
    if (!lock.held()) {
        for (const ActionTarget& target : targets) {
            result.results.push_back(failed(target, *lock.failure()));
        }
        finishBatch(result, std::nullopt, targets.size());
        result.recovered.reset();
        return result;
    }

    const std::optional<std::int64_t> freeBefore = fs_.freeBytes(paths_.quarantine().string());
    // Stays empty until the first target passes validation, so a batch whose targets are all
    // refused creates no batch folder.
    platform::FileDescriptor batchFolder;
    // The targets, followed by what goes along with a moved one (a trash's records).
    std::vector<ActionTarget> work = targets;
    // Runs by index and reads the size anew each round, because the body may append to the list;
    // iterators would not survive that.
    for (std::size_t next = 0; next < work.size(); ++next) {
        // A copy, not a reference: the push_back below may reallocate the list while the target is
        // still in use.
        const ActionTarget target = work[next];
        if (emergencyStop_->isTriggered()) {
            result.results.push_back(CleanupItemResult{
                target.id, target.path, CleanupOutcomes::Skipped{"Emergency stop"}, 0});
            // The loop goes on, so each remaining target is listed as skipped, and the flag leads
            // to a single audit entry for the whole batch afterwards.
            result.stoppedEarly = true;
            continue;
        }
        // Companions added during the loop pass through here as well, so they are validated like
        // the targets that were asked for.
        const SafetyValidator::Result verdict = validator_->validate(target);
        if (const auto* refusal = std::get_if<Refusal>(&verdict)) {
            audit_->record(
                {.actor = AuditActor::user,
                 .action = "quarantine",
                 .target = target.path,
                 .outcome = AuditOutcome::refused,
                 .detail = std::string(rawValue(refusal->code)) + ": " + refusal->message,
                 .suggestedByAssistant = authorization.suggestedByAssistant()});
            result.results.push_back(
                CleanupItemResult{target.id, target.path, CleanupOutcomes::Refused{*refusal}, 0});
            continue;
        }
        // If this fails, the descriptor stays empty and only the current target fails; the next
        // valid target tries again.
        if (!batchFolder) {
            try {
                std::filesystem::create_directories(paths_.quarantine());
                platform::FileDescriptor quarantineFolder =
                    fs_.openDirectory(paths_.quarantine().string());
                // An existing folder is accepted, since an earlier round of this loop may have
                // created it and then failed to open it.
                if (options_.entries->mkdirat(quarantineFolder.get(), result.batchID.c_str(),
                                              0700) != 0 &&
                    errno != EEXIST) {
                    throw SafeFS::Failure((paths_.quarantine() / result.batchID).string(), errno,
                                          "create folder");
                }
                // Makes the new folder entry durable before items are moved into it.
                options_.entries->fsync(quarantineFolder.get());
                batchFolder = fs_.openSubfolder(quarantineFolder.get(), result.batchID.c_str());
                if (!batchFolder) {
                    throw SafeFS::Failure((paths_.quarantine() / result.batchID).string(), errno,
                                          "cannot open the batch folder without following links");
                }
            } catch (const std::exception& error) {
                result.results.push_back(
                    failed(target, std::string("Quarantine folder unavailable: ") + error.what()));
                continue;
            }
        }
        // The refusal case has already left this round, so the verdict holds a ValidatedTarget and
        // std::get does not throw.
        result.results.push_back(move(std::get<ValidatedTarget>(verdict), result.batchID,
                                      batchFolder.get(), authorization));
        // Only a completed move brings its companion along; if the item stayed where it was, its
        // records stay with it.
        if (std::holds_alternative<CleanupOutcomes::Quarantined>(result.results.back().outcome)) {
            if (auto companion = TrashCompanion::of(target)) {
                work.push_back(std::move(*companion));
            }
        }
    }

    if (result.stoppedEarly) {
        audit_->record({.actor = AuditActor::system,
                        .action = "emergency-stop",
                        .target = result.batchID,
                        .outcome = AuditOutcome::succeeded,
                        .detail = "Batch halted between items"});
    }
    // Counts companions too: two targets with one companion, all moved, give "3 of 3 items".
    finishBatch(result, freeBefore, work.size());
    return result;
}

// Derives everything from the results list and the free space before the batch. Without that first
// reading, the second is skipped and recovered is left as it was.
void CleanupExecutor::finishBatch(CleanupBatchResult& result,
                                  std::optional<std::int64_t> freeBefore, std::size_t targetCount) {
    std::size_t moved = 0;
    result.quarantinedBytes = 0;
    for (const CleanupItemResult& item : result.results) {
        if (std::holds_alternative<CleanupOutcomes::Quarantined>(item.outcome)) {
            ++moved;
            result.quarantinedBytes += item.bytes;
        }
    }
    const std::optional<std::int64_t> freeAfter =
        freeBefore ? fs_.freeBytes(paths_.quarantine().string()) : std::nullopt;
    if (freeBefore && freeAfter) {
        // The expected gain is 0, because moving an item within one volume frees nothing; any
        // difference comes from elsewhere.
        result.recovered = RecoveredSpace::measure(*freeBefore, *freeAfter, 0);
    }
    result.summary = std::to_string(moved) + " of " + std::to_string(targetCount) +
                     (targetCount == 1 ? " item" : " items") + " moved to quarantine (" +
                     Format::bytes(std::max<std::int64_t>(result.quarantinedBytes, 0)) +
                     "). No disk space is freed until the quarantine is emptied.";
}

// Each step returns an empty optional to go on or a finished result that ends the move. The order
// matters: journal row, origin note and audit start must exist before the rename, so that an
// interrupted move can be traced.
CleanupItemResult CleanupExecutor::move(const ValidatedTarget& validated,
                                        const std::string& batchID, int batchFD,
                                        const UserAuthorization& authorization) {
    quarantine_detail::QuarantineMove item(
        {fs_, journal_, *audit_, *db_, *options_.entries, *options_.calls,
         validator_->policy().home()},
        validated, batchID,
        batchFD, authorization);
    // 1, 2. The way to the item, once more without following links, and never across volumes.
    if (auto ended = item.openTheWay()) {
        return std::move(*ended);
    }
    // Comes before the journal row is planned, so an item on another volume leaves no row behind.
    if (auto ended = item.refuseAnotherVolume()) {
        return std::move(*ended);
    }
    // 3, 4. The journal row, the origin note and the audit trail's start, ahead of the move.
    if (auto ended = item.planTheRow()) {
        return std::move(*ended);
    }
    if (auto ended = item.writeTheOrigin()) {
        return std::move(*ended);
    }
    if (auto ended = item.recordTheStart()) {
        return std::move(*ended);
    }
    // 5, 6. Still the reviewed object, then the exclusive rename.
    if (auto ended = item.confirmTheReviewedObject()) {
        return std::move(*ended);
    }
    // The object could still be swapped between the check above and this rename. That is why the
    // arrival is compared once more below, and either committed or put back from its stored path.
    if (auto ended = item.rename()) {
        return std::move(*ended);
    }
    // 8. What arrived is what was checked, or it goes back.
    return item.arrivedAsChecked() ? item.commit() : item.putBack(storedPath(item.row()));
}

} // namespace orvane

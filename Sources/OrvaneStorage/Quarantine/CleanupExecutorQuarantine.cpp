#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneStorage/Quarantine/CleanupExecutor.hpp"
#include "OrvaneStorage/Quarantine/FreeableBytes.hpp"
#include "OrvaneStorage/Quarantine/Internal/QuarantineLock.hpp"
#include "OrvaneStorage/Quarantine/MeasuredSize.hpp"
#include "OrvaneStorage/Quarantine/OriginNote.hpp"
#include "OrvaneStorage/Quarantine/QuarantineNames.hpp"
#include "Platform/ErrorMessage.hpp"
#include "Platform/ExclusiveRename.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace orvane {

namespace {

constexpr const char* journalRefusal =
    "The action could not be journalled, so it was not performed.";

CleanupItemResult refused(const ActionTarget& target, RefusalCode code, std::string message) {
    return CleanupItemResult{target.id, target.path,
                             CleanupOutcomes::Refused{Refusal{code, std::move(message)}}, 0};
}

CleanupItemResult failed(const ActionTarget& target, std::string reason) {
    return CleanupItemResult{target.id, target.path, CleanupOutcomes::Failed{std::move(reason)}, 0};
}

std::string countTarget(std::size_t count) {
    return Format::counted(count, "item", "items");
}

} // namespace

std::vector<DryRunEntry> CleanupExecutor::dryRun(const std::vector<ActionTarget>& targets) {
    const std::optional<std::int64_t> device = quarantineDevice();
    std::vector<DryRunEntry> entries;
    entries.reserve(targets.size());
    for (const ActionTarget& target : targets) {
        DryRunEntry entry{target.id,    target.path,          DryRunActions::WouldQuarantine{},
                          std::nullopt, target.allocatedSize, 0};
        const SafetyValidator::Result verdict = validator_->validate(target);
        if (const auto* refusal = std::get_if<Refusal>(&verdict)) {
            entry.action = DryRunActions::WouldRefuse{*refusal};
        } else {
            const auto& validated = std::get<ValidatedTarget>(verdict);
            entry.classification = validated.classification;
            entry.estimatedReclaimable = target.estimatedReclaimable;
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

CleanupBatchResult CleanupExecutor::quarantine(const std::vector<ActionTarget>& targets,
                                               const UserAuthorization& authorization) {
    CleanupBatchResult result;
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
        finishBatch(result, std::nullopt, targets.size());
        result.recovered.reset();
        return result;
    }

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
    platform::FileDescriptor batchFolder;
    for (const ActionTarget& target : targets) {
        if (emergencyStop_->isTriggered()) {
            result.results.push_back(CleanupItemResult{
                target.id, target.path, CleanupOutcomes::Skipped{"Emergency stop"}, 0});
            result.stoppedEarly = true;
            continue;
        }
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
        if (!batchFolder) {
            try {
                std::filesystem::create_directories(paths_.quarantine());
                platform::FileDescriptor quarantineFolder =
                    fs_.openDirectory(paths_.quarantine().string());
                if (options_.entries->mkdirat(quarantineFolder.get(), result.batchID.c_str(),
                                              0700) != 0 &&
                    errno != EEXIST) {
                    throw SafeFS::Failure((paths_.quarantine() / result.batchID).string(), errno,
                                          "create folder");
                }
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
        result.results.push_back(move(std::get<ValidatedTarget>(verdict), result.batchID,
                                      batchFolder.get(), authorization));
    }

    if (result.stoppedEarly) {
        audit_->record({.actor = AuditActor::system,
                        .action = "emergency-stop",
                        .target = result.batchID,
                        .outcome = AuditOutcome::succeeded,
                        .detail = "Batch halted between items"});
    }
    finishBatch(result, freeBefore, targets.size());
    return result;
}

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
        result.recovered = RecoveredSpace::measure(*freeBefore, *freeAfter, 0);
    }
    result.summary = std::to_string(moved) + " of " + std::to_string(targetCount) +
                     (targetCount == 1 ? " item" : " items") + " moved to quarantine (" +
                     Format::bytes(std::max<std::int64_t>(result.quarantinedBytes, 0)) +
                     "). No disk space is freed until the quarantine is emptied.";
}

CleanupItemResult CleanupExecutor::move(const ValidatedTarget& validated,
                                        const std::string& batchID, int batchFD,
                                        const UserAuthorization& authorization) {
    const ActionTarget& target = validated.target;
    const platform::EntryCalls& entries = *options_.entries;

    // 1. The way to the item, once more without following links.
    SafeFS::Parent parent;
    try {
        parent = fs_.openParent(target.path);
    } catch (const SafeFS::Failure& failure) {
        return refused(target, RefusalCode::symlinkInPath, failure.what());
    }

    // 2. Never across volumes.
    struct stat batchStatus {};
    if (options_.calls->fstat(batchFD, &batchStatus) == 0 &&
        static_cast<std::int64_t>(batchStatus.st_dev) != target.identity.key.dev) {
        audit_->record({.actor = AuditActor::user,
                        .action = "quarantine",
                        .target = target.path,
                        .outcome = AuditOutcome::refused,
                        .detail = "Different volume than the quarantine"});
        return refused(target, RefusalCode::crossVolume,
                       "On a different volume than the quarantine. It cannot be quarantined; "
                       "permanent deletion needs a separate confirmation.");
    }

    // 3. The journal row, ahead of the move.
    QuarantinedItem row;
    try {
        row = journal_.plan(
            QuarantineJournal::Planned{
                .batchID = batchID,
                .originalPath = target.path,
                .identity = target.identity,
                .allocatedSize = target.allocatedSize,
                .category = validated.classification.category,
                .ruleID = validated.classification.ruleID,
                .title = validated.classification.title,
            },
            parent.name);
    } catch (const std::exception&) {
        return refused(target, RefusalCode::auditUnavailable, journalRefusal);
    }

    // Where the item came from, beside it in the batch folder, so that a lost journal does not
    // lose the way back.
    const OriginNote note{target.path, target.allocatedSize, validated.classification.title};
    if (!note.write(batchFD, row.storedName)) {
        const std::string message = platform::errorMessage(errno);
        try {
            journal_.finish(row.id, QuarantineState::planned, QuarantineState::rolledBack,
                            "origin note could not be written: " + message);
        } catch (const std::exception&) {
        }
        return refused(target, RefusalCode::auditUnavailable,
                       "Where the item came from could not be recorded in the quarantine (" +
                           message + "), so it was not moved.");
    }

    // 4. The start of the move in the audit trail, or no move at all.
    try {
        audit_->recordOrThrow({.actor = AuditActor::user,
                               .action = "quarantine",
                               .target = target.path,
                               .outcome = AuditOutcome::started,
                               .detail = validated.classification.title,
                               .bytes = target.allocatedSize,
                               .suggestedByAssistant = authorization.suggestedByAssistant()});
    } catch (const std::exception&) {
        // The row stays planned; recovery finds no stored entry and rolls it back.
        OriginNote::remove(batchFD, row.storedName);
        return refused(target, RefusalCode::auditUnavailable, journalRefusal);
    }

    // 5. Still the reviewed object?
    const std::optional<SafeFS::Examined> before = fs_.identity(parent.fd.get(), parent.name);
    if (!before || before->isSymlink || before->identity != target.identity) {
        try {
            journal_.finish(row.id, QuarantineState::planned, QuarantineState::rolledBack,
                            "identity changed before move");
        } catch (const std::exception&) {
        }
        OriginNote::remove(batchFD, row.storedName);
        audit_->record({.actor = AuditActor::user,
                        .action = "quarantine",
                        .target = target.path,
                        .outcome = AuditOutcome::refused,
                        .detail = "Item was replaced between review and execution"});
        return refused(target, RefusalCode::identityChanged,
                       "The item was replaced between review and execution; nothing was moved.");
    }

    // 6. The exclusive rename.
    if (platform::exclusiveRename(entries, parent.fd.get(), parent.name.c_str(), batchFD,
                                  row.storedName.c_str()) != 0) {
        const int error = errno;
        const std::string message = platform::errorMessage(error);
        OriginNote::remove(batchFD, row.storedName);
        try {
            journal_.finish(row.id, QuarantineState::planned, QuarantineState::failed, message);
        } catch (const std::exception&) {
        }
        audit_->record({.actor = AuditActor::user,
                        .action = "quarantine",
                        .target = target.path,
                        .outcome = AuditOutcome::failed,
                        .detail = message});
        if (error == EXDEV) {
            return refused(target, RefusalCode::crossVolume,
                           "On a different volume than the quarantine.");
        }
        return failed(target, message);
    }
    entries.fsync(batchFD);
    entries.fsync(parent.fd.get());

    // 8. What arrived is what was checked, or it goes back.
    const std::optional<SafeFS::Examined> after = fs_.identity(batchFD, row.storedName);
    if (!after || (!after->isSymlink && after->identity == before->identity)) {
        try {
            // The review's size may count a file with another name outside the item, whose
            // blocks stay when the item goes, or a file twice by two names inside it; what is
            // listed and expected is no more than what goes. The review may also have left
            // such a file out already (the list measures what removing frees), so the blocks
            // kept elsewhere are not taken off its size a second time.
            if (const auto measured = freeableBytes(batchFD, row.storedName)) {
                MeasuredSize::record(
                    *db_, row.id,
                    std::max<std::int64_t>(0, std::min(target.allocatedSize, measured->freed)));
            }
        } catch (const std::exception&) {
            // The row keeps the review's size.
        }
        try {
            journal_.finish(row.id, QuarantineState::planned, QuarantineState::committed);
        } catch (const std::exception&) {
        }
        audit_->record({.actor = AuditActor::user,
                        .action = "quarantine",
                        .target = target.path,
                        .outcome = AuditOutcome::succeeded,
                        .detail = "Moved to quarantine item " + std::to_string(row.id),
                        .bytes = target.allocatedSize,
                        .suggestedByAssistant = authorization.suggestedByAssistant()});
        return CleanupItemResult{target.id, target.path, CleanupOutcomes::Quarantined{row.id},
                                 target.allocatedSize};
    }

    const bool movedBack = platform::exclusiveRename(entries, batchFD, row.storedName.c_str(),
                                                     parent.fd.get(), parent.name.c_str()) == 0;
    if (movedBack) {
        OriginNote::remove(batchFD, row.storedName);
        entries.fsync(parent.fd.get());
        entries.fsync(batchFD);
    }
    // A foreign object that could not be put back stays tracked: the row says where it is.
    const std::string where = storedPath(row);
    try {
        journal_.finish(row.id, QuarantineState::planned,
                        movedBack ? QuarantineState::rolledBack : QuarantineState::failed,
                        movedBack ? std::string("identity mismatch after move")
                                  : "identity mismatch after move; the object that arrived lies "
                                    "at " +
                                        where);
    } catch (const std::exception&) {
    }
    audit_->record({.actor = AuditActor::system,
                    .action = "quarantine",
                    .target = target.path,
                    .outcome = movedBack ? AuditOutcome::reverted : AuditOutcome::failed,
                    .detail = "A different object arrived in quarantine; move undone"});
    if (movedBack) {
        return refused(target, RefusalCode::identityChanged,
                       "A different object was at the path at the moment of the move; it was put "
                       "back.");
    }
    return refused(target, RefusalCode::identityChanged,
                   "A different object was at the path at the moment of the move and could not "
                   "be put back; it lies in the quarantine at " +
                       where + ".");
}

} // namespace orvane

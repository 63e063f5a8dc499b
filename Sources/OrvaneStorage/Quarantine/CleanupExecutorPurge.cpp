/*
 * Irreversibly removes items, either from the quarantine by journal id or straight from where they
 * lie. Both ways check the authorization first, then take the quarantine lock, write a "started"
 * audit entry before touching data and hand the tree to TreeRemoval. A purge is tracked by the
 * item's journal row, which goes from committed through purging to purged. A direct deletion reads
 * no journal row: it writes a marker file, renames the item to a working name in its own folder,
 * checks that the renamed object is the one it examined, and only then removes it.
 */
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneStorage/Quarantine/CleanupExecutor.hpp"
#include "OrvaneStorage/Quarantine/Internal/QuarantineLock.hpp"
#include "OrvaneStorage/Quarantine/MeasuredSize.hpp"
#include "OrvaneStorage/Quarantine/OriginNote.hpp"
#include "OrvaneStorage/Quarantine/QuarantineNames.hpp"
#include "OrvaneStorage/Quarantine/TreeRemoval.hpp"
#include "OrvaneStorage/Quarantine/WayProblem.hpp"
#include "Platform/ErrorMessage.hpp"
#include "Platform/ExclusiveRename.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace orvane {

namespace {

// The byte count stays 0 unless the caller passes one; here only a completed deletion does, so
// refused, skipped and failed items add nothing to a total.
CleanupItemResult outcomeFor(const ActionTarget& target, CleanupOutcome outcome,
                             std::int64_t bytes = 0) {
    return CleanupItemResult{target.id, target.path, std::move(outcome), bytes};
}

CleanupOutcome refusedWith(RefusalCode code, std::string message) {
    return CleanupOutcomes::Refused{Refusal{code, std::move(message)}};
}

// Writes `text` to a file that must not exist yet at `path` and syncs it and its folder;
// 0, or the error number of the step that failed.
int writeDurably(const std::filesystem::path& path, const std::string& text) {
    // The result of creating the folder is not looked at: if the folder is still missing, the open
    // below fails and its error number is returned instead.
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    // O_EXCL makes an existing file fail with EEXIST, which the caller tells apart from other
    // errors, and O_NOFOLLOW keeps a link at the last component from being followed.
    const platform::FileDescriptor file(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file) {
        return errno;
    }
    if (::write(file.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::fsync(file.get()) != 0) {
        // Saved at once, because unlink may overwrite errno. A write that stores fewer bytes than
        // asked need not set errno, so a zero is turned into EIO; otherwise the caller would take
        // the failure for success.
        const int failure = errno;
        ::unlink(path.c_str());
        return failure == 0 ? EIO : failure;
    }
    // Syncing the file covers its content, not its name. The folder is synced too, so that the new
    // entry also survives a crash.
    const platform::FileDescriptor folder(
        ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder && ::fsync(folder.get()) == 0 ? 0 : errno;
}

} // namespace

// Works through the ids one at a time, and a failing item does not stop the ones after it. Each id
// ends up in either purged or failed. For an id listed twice, the second round finds a row that is
// already purged, once the journal has stored that, and reports it as not in quarantine.
PurgeResult CleanupExecutor::purge(const std::vector<std::int64_t>& itemIDs,
                                   const UserAuthorization& authorization,
                                   const PurgeProgress& progress) {
    PurgeResult result;
    // The authorization has to fit the scope built from exactly these ids and be young enough.
    // This is checked before the lock is taken, so an unconfirmed request does not hold up other
    // work.
    if (!authorization.isValid(scopeForPurge(itemIDs), UserAuthorization::maximumAge, now())) {
        audit_->record({.actor = AuditActor::user,
                        .action = "purge",
                        .target = Format::counted(itemIDs.size(), "item", "items"),
                        .outcome = AuditOutcome::refused,
                        .detail = "Missing or expired authorization"});
        for (const std::int64_t id : itemIDs) {
            result.failed.push_back({id, "Not confirmed, or the confirmation expired."});
        }
        return result;
    }
    // Held until the function returns, so it covers the journal changes, the removals and the
    // cleanup of empty batch folders. If it is not held, every id is reported with the same
    // reason.
    const QuarantineLock lock(paths_.root, *options_.entries, *db_);
    if (!lock.held()) {
        for (const std::int64_t id : itemIDs) {
            result.failed.push_back({id, *lock.failure()});
        }
        return result;
    }

    const std::string quarantineFolder = paths_.quarantine().string();
    // Read before the first removal, as the baseline for the recovered space worked out at the
    // end.
    const std::optional<std::int64_t> freeBefore = fs_.freeBytes(quarantineFolder);
    std::int64_t expected = 0;
    const TreeRemoval removal(options_.calls, options_.entries);
    for (const std::int64_t id : itemIDs) {
        // Checked before each item, so a stop takes effect between items. The loop continues
        // rather than breaks, so that every remaining id still gets an entry in failed.
        if (emergencyStop_->isTriggered()) {
            result.failed.push_back({id, "Emergency stop"});
            continue;
        }
        // A journal that throws leaves the row empty, which is handled below like an unknown id.
        std::optional<QuarantinedItem> row;
        try {
            row = journal_.item(id);
        } catch (const std::exception&) {
        }
        // A row already in purging is accepted as well, so an item whose earlier removal failed or
        // was cut short can be purged again.
        if (!row ||
            (row->state != QuarantineState::committed && row->state != QuarantineState::purging)) {
            result.failed.push_back({id, "Not in quarantine"});
            continue;
        }
        // Opened anew for each item, since the ids may belong to different batches. Removal,
        // origin note and sync all work relative to this descriptor rather than by full path.
        platform::FileDescriptor batch;
        try {
            batch = openBatch(row->batchID, "deleted");
            // The throwing variant is used on purpose: if the start cannot be recorded, control
            // goes to the catch below and the item stays untouched. It also comes before
            // markPurging, so the row keeps its state in that case.
            audit_->recordOrThrow({.actor = AuditActor::user,
                                   .action = "purge",
                                   .target = row->originalPath,
                                   .outcome = AuditOutcome::started,
                                   .detail = "Irreversible",
                                   .bytes = row->allocatedSize});
            // Passes the state read above as the expected one. A false result means that the row
            // is no longer in that state, and the item is left alone.
            if (!journal_.markPurging(id, row->state)) {
                result.failed.push_back({id, "The journal row of this item changed meanwhile."});
                continue;
            }
        } catch (const std::exception& error) {
            result.failed.push_back({id, error.what()});
            continue;
        }
        // Reported only once the row is marked, so items turned away earlier produce no progress
        // events.
        if (progress) {
            progress(PurgeEvents::Started{id, row->allocatedSize});
        }
        // Filled in by the removal and used further down to lower the space this item is expected
        // to free.
        std::int64_t keptBytes = 0;
        const std::vector<std::string> errors =
            removal.remove(batch.get(), row->storedName, keptBytes);
        // The note goes only after the whole tree is gone; while something is left, it stays
        // beside the remains.
        if (errors.empty()) {
            OriginNote::remove(batch.get(), row->storedName);
        }
        // Done after a partial removal too, so that whatever did go from the batch folder is made
        // durable.
        options_.entries->fsync(batch.get());
        if (progress) {
            progress(PurgeEvents::Finished{id, row->allocatedSize, errors.empty()});
        }
        // The row is left in purging here, which is what lets a later purge pick up the remains.
        if (!errors.empty()) {
            const std::string text = TreeRemoval::summary(errors);
            result.failed.push_back({id, text});
            audit_->record({.actor = AuditActor::user,
                            .action = "purge",
                            .target = row->originalPath,
                            .outcome = AuditOutcome::failed,
                            .detail = text});
            continue;
        }
        // The data is already gone at this point, so a journal error does not turn the item into a
        // failure; it is still listed as purged.
        try {
            journal_.finish(id, QuarantineState::purging, QuarantineState::purged);
        } catch (const std::exception&) {
        }
        result.purged.push_back(id);
        // A file whose other names stay outside the quarantine frees nothing here, so it is
        // not expected to, and a shortfall it would cause is not put down to the volume. A
        // size measured after the move already leaves such files out.
        bool measured = false;
        // If the lookup throws, measured stays false and the more cautious estimate below is used.
        try {
            measured = MeasuredSize::wasRecorded(*db_, id);
        } catch (const std::exception&) {
        }
        // With an allocated size of 100 and 30 bytes kept, an item without a recorded measurement
        // adds 70, while a measured one adds the full 100. If the kept bytes exceed the size, the
        // result is clamped to 0, so one item cannot reduce what the others add.
        expected += measured ? row->allocatedSize
                             : std::max<std::int64_t>(0, row->allocatedSize - keptBytes);
        audit_->record({.actor = AuditActor::user,
                        .action = "purge",
                        .target = row->originalPath,
                        .outcome = AuditOutcome::succeeded,
                        .bytes = row->allocatedSize});
    }

    // Empty batch folders go; rmdir leaves everything that still holds something.
    std::error_code ignored;
    // With the error code overload, a folder that cannot be opened yields an empty range, and
    // nothing is removed.
    for (const auto& entry : std::filesystem::directory_iterator(quarantineFolder, ignored)) {
        ::rmdir(entry.path().c_str());
    }
    // Read after the batch folders are gone, so their space counts too. If either reading is
    // missing, recovered is not set, since there is nothing to compare.
    const std::optional<std::int64_t> freeAfter = fs_.freeBytes(quarantineFolder);
    if (freeBefore && freeAfter) {
        result.recovered = RecoveredSpace::measure(*freeBefore, *freeAfter, expected);
    }
    return result;
}

// Deletes one item without passing through the quarantine. Whatever fails before the rename leaves
// the item under its own name; from the rename on, it lies under the working name until it is
// removed or put back.
CleanupItemResult CleanupExecutor::deletePermanently(const ActionTarget& target,
                                                     const UserAuthorization& authorization) {
    // Shared by the closing audit entries of this function. Only the success path passes a byte
    // count; the others leave it empty.
    const auto auditDeletion = [&](AuditActor actor, AuditOutcome outcome, std::string detail,
                                   std::optional<std::int64_t> bytes = std::nullopt) {
        audit_->record({.actor = actor,
                        .action = "delete-permanent",
                        .target = target.path,
                        .outcome = outcome,
                        .detail = std::move(detail),
                        .bytes = bytes});
    };
    if (!authorization.isValid(scopeForPermanentDelete(target), UserAuthorization::maximumAge,
                               now())) {
        auditDeletion(AuditActor::user, AuditOutcome::refused, "Missing or expired authorization");
        return outcomeFor(target,
                          refusedWith(RefusalCode::notAuthorized,
                                      "Permanent deletion was not confirmed for this item."));
    }
    if (emergencyStop_->isTriggered()) {
        return outcomeFor(target, CleanupOutcomes::Skipped{"Emergency stop"});
    }
    const QuarantineLock lock(paths_.root, *options_.entries, *db_);
    if (!lock.held()) {
        return outcomeFor(target, CleanupOutcomes::Failed{*lock.failure()});
    }
    // Validated under the lock and right before acting, so the verdict reflects the present state
    // and not the one at the time of confirmation.
    const SafetyValidator::Result verdict = validator_->validate(target);
    if (const auto* refusal = std::get_if<Refusal>(&verdict)) {
        auditDeletion(AuditActor::user, AuditOutcome::refused,
                      std::string(rawValue(refusal->code)) + ": " + refusal->message);
        return outcomeFor(target, CleanupOutcomes::Refused{*refusal});
    }
    // The open parent folder anchors the identity checks, both renames and the removal. They use
    // names relative to it, so a later change to the path above does not redirect them.
    SafeFS::Parent parent;
    try {
        parent = fs_.openParent(target.path);
    } catch (const SafeFS::Failure& failure) {
        return outcomeFor(target,
                          refusedWith(RefusalCode::symlinkInPath,
                                      wayProblem(fs_, ItemWay::to,
                                                 PathUtil::parent(target.path).value_or("/"),
                                                 target.path, failure,
                                                 validator_->policy().home())));
    }
    const std::string journalRefusal =
        "The action could not be journalled, so it was not performed.";
    // Nothing irreversible may begin without a trace, so a failed audit write ends the deletion as
    // a refusal.
    try {
        audit_->recordOrThrow({.actor = AuditActor::user,
                               .action = "delete-permanent",
                               .target = target.path,
                               .outcome = AuditOutcome::started,
                               .detail = "Irreversible",
                               .bytes = target.allocatedSize,
                               .suggestedByAssistant = authorization.suggestedByAssistant()});
    } catch (const std::exception&) {
        return outcomeFor(target, refusedWith(RefusalCode::auditUnavailable, journalRefusal));
    }
    // Compares the object now at the name with the one the target describes. A missing object, a
    // link or a different identity ends here, before the marker or any rename.
    const std::optional<SafeFS::Examined> first = fs_.identity(parent.fd.get(), parent.name);
    if (!first || first->isSymlink || first->identity != target.identity) {
        return outcomeFor(target, refusedWith(RefusalCode::identityChanged,
                                              "The item was replaced between review and execution; "
                                              "nothing was deleted."));
    }

    // One fresh name serves twice: as the item's temporary name in its own folder and as the
    // marker's file name. For a target /a/b and working name W, leftover is /a/W, and the marker
    // is W inside pendingDeletions() with the text /a/W.
    const std::string working = QuarantineNames::workingName(newUUID());
    const std::string parentPath = PathUtil::parent(target.path).value_or("/");
    const std::string leftover = PathUtil::join(parentPath, working);
    // Recorded before anything moves, so that a crash halfway leaves a note of where.
    const std::filesystem::path marker = pendingDeletions() / working;
    // An existing marker is not removed here, because it belongs to someone else. Any other error
    // means the location could not be noted, so the item is not moved.
    if (const int error = writeDurably(marker, leftover); error == EEXIST) {
        // Another deletion under way holds this working name.
        const std::string message = platform::errorMessage(error);
        auditDeletion(AuditActor::user, AuditOutcome::failed, message);
        return outcomeFor(target, CleanupOutcomes::Failed{message});
    } else if (error != 0) {
        return outcomeFor(target, refusedWith(RefusalCode::auditUnavailable, journalRefusal));
    }
    const auto forgetMarker = [&marker] {
        std::error_code ignored;
        std::filesystem::remove(marker, ignored);
    };

    const platform::EntryCalls& entries = *options_.entries;
    // Both names are relative to the same parent descriptor, so the item stays in its folder and
    // on its volume. After this step, whatever appears at the original name is not touched by the
    // removal.
    if (platform::exclusiveRename(entries, parent.fd.get(), parent.name.c_str(), parent.fd.get(),
                                  working.c_str()) != 0) {
        // The message is built before forgetMarker, whose own file calls could change errno.
        const std::string message = platform::errorMessage(errno);
        forgetMarker();
        auditDeletion(AuditActor::user, AuditOutcome::failed, message);
        return outcomeFor(target, CleanupOutcomes::Failed{message});
    }
    entries.fsync(parent.fd.get());

    // The item could have been swapped between the first check and the rename, so the object that
    // really moved is examined again. If the first check saw inode 50 and the working name now
    // holds inode 51, the wrong object was taken and is put back.
    const std::optional<SafeFS::Examined> second = fs_.identity(parent.fd.get(), working);
    if (second &&
        (second->identity.key.dev != first->identity.key.dev ||
         second->identity.key.inode != first->identity.key.inode ||
         second->identity.isDirectory != target.identity.isDirectory || second->isSymlink)) {
        // Exclusive again, so that something which has meanwhile taken the original name is not
        // overwritten. The marker is dropped only after the object is back and the folder synced.
        if (platform::exclusiveRename(entries, parent.fd.get(), working.c_str(), parent.fd.get(),
                                      parent.name.c_str()) == 0) {
            entries.fsync(parent.fd.get());
            forgetMarker();
            auditDeletion(AuditActor::system, AuditOutcome::reverted, "Identity mismatch; undone");
            return outcomeFor(target, refusedWith(RefusalCode::identityChanged,
                                                  "A different object was at the path at the "
                                                  "moment of deletion; it was put back."));
        }
        // The marker stays: the foreign object is still under the working name.
        auditDeletion(AuditActor::system, AuditOutcome::failed,
                      "Identity mismatch; the object could not be put back from " + leftover);
        return outcomeFor(target, refusedWith(RefusalCode::identityChanged,
                                              "A different object was at the path at the moment of "
                                              "deletion and could not be put back; it lies at " +
                                                  leftover + "."));
    }

    const std::vector<std::string> errors =
        TreeRemoval(options_.calls, options_.entries).remove(parent.fd.get(), working);
    entries.fsync(parent.fd.get());
    if (errors.empty()) {
        forgetMarker();
        auditDeletion(AuditActor::user, AuditOutcome::succeeded, "", target.allocatedSize);
        return outcomeFor(target, CleanupOutcomes::Deleted{}, target.allocatedSize);
    }
    // The marker is kept in this case, so the note still says where the remains lie.
    const std::string text = TreeRemoval::summary(errors);
    auditDeletion(AuditActor::user, AuditOutcome::failed, text);
    return outcomeFor(target, CleanupOutcomes::Failed{"Partly removed; leftovers are in " +
                                                      leftover + ": " + text});
}

} // namespace orvane

/*
 * Brings journal rows left in planned, restoring or purging back in line with what is on disk
 * after an interrupted run. recoverInterrupted takes the quarantine lock, looks at each such row's
 * stored path with examine and moves the row to the state the disk bears out; a row whose path
 * cannot be examined keeps its state. With the lock still held, removeOrphanedNotes then tidies
 * the batch folders and entriesOutside lists what no row explains. The report gathers the counts,
 * the unresolved paths and the leftovers.
 */
#include "OrvaneStorage/Quarantine/CleanupExecutor.hpp"
#include "OrvaneStorage/Quarantine/Internal/QuarantineLock.hpp"
#include "OrvaneStorage/Quarantine/OriginNote.hpp"
#include "Platform/ErrorMessage.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/SystemFiles.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

enum class Presence { present, absent, unknown };

// A note of a deletion under way holds one path.
constexpr std::size_t pendingNoteLimit = 64 * 1024;

// The inode means something only when presence is present; otherwise it is 0 and error holds the
// errno that says why nothing was seen.
struct EntryEvidence {
    Presence presence = Presence::unknown;
    std::uint64_t inode = 0;
    int error = 0;
};

// lstat looks at the entry itself, so a link whose target is gone still counts as present. ENOENT
// gives absent, while EACCES, for instance, gives unknown with the errno kept for the report.
EntryEvidence examine(const platform::SystemCalls& calls, const std::string& path) {
    struct stat status {};
    if (calls.lstat(path.c_str(), &status) == 0) {
        return {Presence::present, static_cast<std::uint64_t>(status.st_ino), 0};
    }
    // Only "no such entry" proves absence; anything else proves nothing.
    const int error = errno;
    return {error == ENOENT ? Presence::absent : Presence::unknown, 0, error};
}

} // namespace

// A quarantine folder that cannot be opened gives an end iterator and so an empty list. The
// journal and the advance of the iterators can still throw, so a caller has to be ready for
// exceptions.
std::vector<std::string>
CleanupExecutor::entriesOutside(const std::vector<QuarantineState>& states) const {
    std::set<std::string> accounted;
    for (const QuarantinedItem& row : journal_.items(states)) {
        accounted.insert(storedPath(row));
    }
    std::vector<std::string> outside;
    std::error_code error;
    for (const auto& batch : std::filesystem::directory_iterator(paths_.quarantine(), error)) {
        std::error_code kind;
        // is_directory follows links, so a link to a folder would pass it; the second test keeps
        // the walk from leaving the quarantine. A link or a plain file at this level is reported
        // as a whole.
        if (!batch.is_directory(kind) || batch.is_symlink(kind)) {
            outside.push_back(batch.path().string());
            continue;
        }
        std::error_code listing;
        for (const auto& entry : std::filesystem::directory_iterator(batch.path(), listing)) {
            if (!OriginNote::isNote(entry.path().filename().string()) &&
                !accounted.contains(entry.path().string())) {
                outside.push_back(entry.path().string());
            }
        }
    }
    return outside;
}

void CleanupExecutor::removeOrphanedNotes() const {
    const platform::FileDescriptor quarantine(
        ::open(paths_.quarantine().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!quarantine) {
        return;
    }
    for (const std::string& batchID :
         platform::SystemFiles::entries(quarantine.get()).value_or(std::vector<std::string>())) {
        {
            // Opened relative to the quarantine descriptor and without following a link, so a
            // plain file or a link fails here and is passed over. The inner block ends the
            // descriptor's life before the folder itself is removed.
            const platform::FileDescriptor batch(
                ::openat(quarantine.get(), batchID.c_str(),
                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!batch) {
                continue;
            }
            OriginNote::removeOrphans(batch.get());
        }
        // A purge ended before its last step leaves the batch empty; one that still holds
        // something stays.
        ::unlinkat(quarantine.get(), batchID.c_str(), AT_REMOVEDIR);
    }
}

RecoveryReport CleanupExecutor::recoverInterrupted() {
    RecoveryReport report;
    const QuarantineLock lock(paths_.root, *options_.entries, *db_);
    // Without the lock no row or file is touched, and the reason goes out as the one unresolved
    // entry.
    if (!lock.held()) {
        report.unresolved.push_back(*lock.failure());
        return report;
    }
    std::vector<QuarantinedItem> rows;
    try {
        rows = journal_.items(
            {QuarantineState::planned, QuarantineState::restoring, QuarantineState::purging});
    } catch (const std::exception&) {
        // Without the rows, entries cannot be told from leftovers, so the tidying and the listing
        // below are skipped as well.
        return report;
    }

    const auto auditRecovery = [&](const QuarantinedItem& row, AuditOutcome outcome,
                                   const char* detail) {
        audit_->record({.actor = AuditActor::system,
                        .action = "recovery",
                        .target = row.originalPath,
                        .outcome = outcome,
                        .detail = detail});
    };
    // A failed update leaves the row for the next start; it is counted all the same.
    const auto settle = [&](const QuarantinedItem& row, QuarantineState to,
                            std::optional<std::string> error = std::nullopt) {
        try {
            journal_.finish(row.id, row.state, to, std::move(error));
        } catch (const std::exception&) {
        }
    };

    for (const QuarantinedItem& row : rows) {
        const std::string stored = storedPath(row);
        const EntryEvidence entry = examine(*options_.calls, stored);
        // The row is not settled on a guess: it stays in its state, and a later run can decide it
        // once the path can be examined.
        if (entry.presence == Presence::unknown) {
            report.unresolved.push_back(stored + ": " + platform::errorMessage(entry.error));
            continue;
        }
        const bool present = entry.presence == Presence::present;
        switch (row.state) {
        case QuarantineState::planned:
            // The inode tells whether the move took place. With 512 in the row, a stored entry
            // with inode 512 makes the row committed; no entry, or one with inode 700, makes it
            // rolledBack.
            if (present && entry.inode == row.identity.key.inode) {
                settle(row, QuarantineState::committed);
                ++report.completed;
                auditRecovery(row, AuditOutcome::succeeded,
                              "Interrupted move had completed; item is in quarantine");
            } else {
                settle(row, QuarantineState::rolledBack, "interrupted before the move");
                ++report.rolledBack;
                auditRecovery(row, AuditOutcome::reverted, "Interrupted before anything was moved");
            }
            break;
        case QuarantineState::restoring:
            // restoreOne marks the row before it renames, so an entry still at the stored path
            // means the rename did not take effect.
            if (present) {
                settle(row, QuarantineState::committed);
                ++report.restoreResolved;
                auditRecovery(row, AuditOutcome::succeeded,
                              "Interrupted restore had not happened; item is still in quarantine");
                break;
            }
            {
                // Gone from the quarantine: restored only when it is found where the row says.
                const EntryEvidence restored = row.restoredPath
                                                   ? examine(*options_.calls, *row.restoredPath)
                                                   : EntryEvidence{Presence::absent, 0, ENOENT};
                // Unknown can only come from examining a recorded path, since a row without one
                // was given absent above; that is why restoredPath can be dereferenced here. The
                // continue leaves the switch and goes on to the next row.
                if (restored.presence == Presence::unknown) {
                    report.unresolved.push_back(*row.restoredPath + ": " +
                                                platform::errorMessage(restored.error));
                    continue;
                }
                // restoreOne journals the target name before each rename, so this is the last name
                // it tried. The inode must match too, because another object may be occupying that
                // name.
                if (restored.presence == Presence::present &&
                    restored.inode == row.identity.key.inode) {
                    settle(row, QuarantineState::restored);
                    ++report.restoreResolved;
                    auditRecovery(row, AuditOutcome::succeeded,
                                  "Interrupted restore had completed");
                } else {
                    settle(row, QuarantineState::failed, "quarantined object missing or altered");
                    ++report.restoreResolved;
                    auditRecovery(row, AuditOutcome::failed,
                                  "Interrupted restore: the item is neither in quarantine nor at "
                                  "its restored place");
                }
            }
            break;
        case QuarantineState::purging:
            // An item still there is counted and its row stays in purging; one that is gone needs
            // just the final state.
            if (present) {
                ++report.purgeIncomplete;
            } else {
                settle(row, QuarantineState::purged);
            }
            break;
        default:
            break;
        }
    }

    removeOrphanedNotes();

    // What lies in the quarantine that no row accounts for, left as it is.
    try {
        // Failed rows count as accounting for their entry, since restoreOne also fails a row when
        // another object lies at its stored path. Rows rolled back, restored or purged explain
        // nothing, so an entry at such a path is reported.
        report.unaccounted = entriesOutside({QuarantineState::planned, QuarantineState::committed,
                                             QuarantineState::restoring, QuarantineState::purging,
                                             QuarantineState::failed});
        std::error_code error;
        // Deletions for good that were interrupted: their working names, where still there.
        for (const auto& note : std::filesystem::directory_iterator(pendingDeletions(), error)) {
            // A note is a path; what is no regular file is no note, is never waited on and is
            // left alone.
            const std::optional<std::string> read = platform::SystemFiles::read(
                note.path().string(), platform::SystemFiles::placedFile(pendingNoteLimit));
            if (!read) {
                continue;
            }
            const std::string& leftover = *read;
            // Unknown is treated like present: the path is reported and its note kept for the next
            // run. The note is removed only when it is empty or its path is proven gone.
            if (!leftover.empty() &&
                examine(*options_.calls, leftover).presence != Presence::absent) {
                report.unaccounted.push_back(leftover);
            } else {
                std::filesystem::remove(note.path(), error);
            }
        }
    } catch (const std::exception&) {
        // Reporting leftovers is a courtesy; the settled rows stand.
    }
    return report;
}

} // namespace orvane

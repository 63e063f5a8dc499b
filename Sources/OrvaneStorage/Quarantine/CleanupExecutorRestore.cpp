/*
 * Puts quarantined items back, either by journal id or, for entries the journal does not know, by
 * key. restore and restoreUnjournalled share one course: check the authorization, take the
 * quarantine lock, vet each destination against the allowed roots and hand the row to restoreOne;
 * an unjournalled entry first gets a row through adoptFound. restoreOne journals the name it is
 * about to use before renaming, so that recoverInterrupted can settle the row if the process ends
 * in between. Failures on the way mostly pass through restoreFailure, which returns a restoring
 * row to committed.
 */
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneStorage/Quarantine/CleanupExecutor.hpp"
#include "OrvaneStorage/Quarantine/Internal/QuarantineLock.hpp"
#include "OrvaneStorage/Quarantine/OriginNote.hpp"
#include "OrvaneStorage/Quarantine/QuarantineNames.hpp"
#include "OrvaneStorage/Quarantine/ReadOnlyFolder.hpp"
#include "OrvaneStorage/Quarantine/WayProblem.hpp"
#include "OrvaneStorage/Safety/VolumeTrash.hpp"
#include "Platform/ErrorMessage.hpp"
#include "Platform/ExclusiveRename.hpp"

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

// Counts the first try under the item's own name, so at most 99 conflict names follow.
constexpr int restoreAttempts = 100;

// Opens `path`, the folder of `place`, one component at a time without following links,
// making each missing folder with mkdirat in the folder opened before it, so a link planted on
// the way is never used. Throws an Error whose sentence names the folder that stopped it.
platform::FileDescriptor openCreatingFolders(const SafeFS& fs, const platform::EntryCalls& entries,
                                             const std::string& path, const std::string& place,
                                             std::string_view home) {
    // The walk below splits at slashes and relies on a leading one, so a path that cannot be
    // normalised is turned down before anything is opened or made.
    const std::optional<std::string> normal = PathUtil::normalize(path);
    if (!normal) {
        throw SafeFS::Failure(path, EINVAL, "not an absolute normalised path");
    }
    platform::FileDescriptor current = fs.openDirectory("/");
    // Starts past the leading slash. For "/a/bc" the first pass takes "a" (start 1, end 2), the
    // second finds no further slash and takes "bc" (start 3, end 5), and start 6 ends the loop.
    // For "/" the loop does not run and the root itself is returned.
    std::size_t start = 1;
    while (start < normal->size()) {
        std::size_t end = normal->find('/', start);
        if (end == std::string::npos) {
            end = normal->size();
        }
        const std::string component = normal->substr(start, end - start);
        platform::FileDescriptor next = fs.openSubfolder(current.get(), component.c_str());
        if (!next && errno == ENOENT) {
            // EEXIST is no failure: someone else made the folder after the open above missed it.
            // The entry is opened again below in either case, so a link that appeared meanwhile is
            // still not followed.
            if (entries.mkdirat(current.get(), component.c_str(), 0777) != 0 && errno != EEXIST) {
                throw Error("The folder “" + PathUtil::abbreviate(normal->substr(0, end), home) +
                            "” for the item could not be made (" + platform::errorMessage(errno) +
                            "), so the item stays in the quarantine.");
            }
            // Flushes the new folder's entry in its parent, so that an item moved below it does
            // not depend on an entry not yet on disk.
            entries.fsync(current.get());
            next = fs.openSubfolder(current.get(), component.c_str());
        }
        if (!next) {
            // Saved at once, because the calls that build the sentence may change errno.
            const int error = errno;
            throw Error(wayBackProblem(fs, current.get(), component, normal->substr(0, end), place,
                                       error, home));
        }
        current = std::move(next);
        start = end + 1;
    }
    return current;
}

bool insideAllowedRoot(const std::string& path, const std::vector<std::string>& roots) {
    for (const std::string& root : roots) {
        if (root == "/" || SafetyPolicy::isSameOrInside(path, root)) {
            return true;
        }
    }
    // What was taken from the user's trash on a volume goes back there, as it was admitted.
    return VolumeTrash::holding(path, ::getuid()).has_value();
}

} // namespace

// Gives one result per id, in the order asked. An id given twice is restored at most once: after a
// success its row is no longer committed, so the second turn answers "Not in quarantine".
std::vector<RestoreResult> CleanupExecutor::restore(const std::vector<std::int64_t>& itemIDs,
                                                    const UserAuthorization& authorization) {
    std::vector<RestoreResult> results;
    const auto failAll = [&](const std::string& reason) {
        for (const std::int64_t id : itemIDs) {
            results.push_back(RestoreResult{.itemID = id, .error = reason});
        }
        return results;
    };
    // The authorization is tied to a scope made from these very ids, and it is checked before the
    // empty list and the lock, so an unconfirmed call is audited even when it names nothing.
    if (!authorization.isValid(scopeForRestore(itemIDs), UserAuthorization::maximumAge, now())) {
        audit_->record({.actor = AuditActor::user,
                        .action = "restore",
                        .target = Format::counted(itemIDs.size(), "item", "items"),
                        .outcome = AuditOutcome::refused,
                        .detail = "Missing or expired authorization"});
        return failAll("Not confirmed, or the confirmation expired.");
    }
    if (itemIDs.empty()) {
        return results;
    }
    const QuarantineLock lock(paths_.root, *options_.entries, *db_);
    if (!lock.held()) {
        return failAll(*lock.failure());
    }

    for (const std::int64_t id : itemIDs) {
        // The reference holds until the next emplace_back may move the elements, so it must not be
        // kept beyond this pass.
        RestoreResult& result = results.emplace_back(RestoreResult{.itemID = id});
        // Asked anew for each item: those already put back stay so, and each remaining one gets
        // its own error.
        if (emergencyStop_->isTriggered()) {
            result.error = "Emergency stop";
            continue;
        }
        std::optional<QuarantinedItem> row;
        try {
            row = journal_.item(id);
        } catch (const std::exception&) {
        }
        // A journal that could not be read leaves row empty and gets the same answer as an id that
        // is unknown or in another state.
        if (!row || row->state != QuarantineState::committed) {
            result.error = "Not in quarantine";
            continue;
        }
        // Journalled through the link to the home: it goes back through the resolved home,
        // since the way back never follows a link.
        row->originalPath = validator_->policy().spelling().resolved(std::move(row->originalPath));
        if (!insideAllowedRoot(row->originalPath, validator_->policy().allowedRoots())) {
            result.error = "Original location is outside the allowed folders";
            continue;
        }
        result.error = restoreOne(*row, result);
    }
    return results;
}

// Subtracts what the journal knows from what lies in the quarantine. Exceptions pass through;
// heldBytes and listedUnderLock catch them.
std::vector<UnjournalledItem> CleanupExecutor::unjournalledItems() const {
    return UnjournalledItem::list(paths_.quarantine(), journal_.storedEntries());
}

// Results follow the order of the keys, which matters because a result that fails before adoption
// carries no item id. A given folder takes precedence over the recorded origin for all keys.
std::vector<RestoreResult>
CleanupExecutor::restoreUnjournalled(const std::vector<std::string>& keys,
                                     const std::optional<std::string>& intoFolder,
                                     const UserAuthorization& authorization) {
    std::vector<RestoreResult> results;
    const auto failAll = [&](const std::string& reason) {
        for (std::size_t index = 0; index < keys.size(); ++index) {
            results.push_back(RestoreResult{.error = reason});
        }
        return results;
    };
    if (!authorization.isValid(scopeForRestoreUnjournalled(keys, intoFolder),
                               UserAuthorization::maximumAge, now())) {
        audit_->record({.actor = AuditActor::user,
                        .action = "restore",
                        .target = Format::counted(keys.size(), "item", "items"),
                        .outcome = AuditOutcome::refused,
                        .detail = "Missing or expired authorization"});
        return failAll("Not confirmed, or the confirmation expired.");
    }
    std::optional<std::string> folder;
    // Checked before the lock is taken, so a folder that is not absolute fails the whole call with
    // nothing adopted.
    if (intoFolder) {
        folder = PathUtil::normalize(*intoFolder);
        if (!folder) {
            return failAll("The folder to put items back in must be an absolute path.");
        }
    }
    if (keys.empty()) {
        return results;
    }
    const QuarantineLock lock(paths_.root, *options_.entries, *db_);
    // Listed once: each item taken back joins its batch to the journal.
    const UnjournalledListing listed = listedUnderLock(lock);
    // A lock that could not be taken arrives here as well, since listedUnderLock turns it into a
    // failure.
    if (listed.failure) {
        return failAll(*listed.failure);
    }
    std::set<std::string> adopted;
    for (const std::string& key : keys) {
        RestoreResult& result = results.emplace_back();
        if (emergencyStop_->isTriggered()) {
            result.error = "Emergency stop";
            continue;
        }
        const UnjournalledItem* found = UnjournalledItem::take(listed.items, key, adopted);
        if (found == nullptr) {
            result.error = "Not in quarantine";
            continue;
        }
        if (!folder && !found->originalPath) {
            result.error = "Where this item came from was not recorded; choose a folder to put "
                           "it back in.";
            continue;
        }
        // A folder chosen, or a place noted, through the link to the home goes back through
        // the resolved home, since the way back never follows a link.
        const std::string destination = validator_->policy().spelling().resolved(
            folder ? PathUtil::join(*folder, found->restoreName()) : *found->originalPath);
        // Must come before adoptFound: a destination that is turned down leaves the journal as it
        // was.
        if (!insideAllowedRoot(destination, validator_->policy().allowedRoots())) {
            result.error = folder ? "The chosen folder is outside the allowed folders"
                                  : "Original location is outside the allowed folders";
            continue;
        }

        std::optional<QuarantinedItem> row;
        try {
            row = adoptFound(*found, destination, "");
        } catch (const std::exception& error) {
            result.error = error.what();
            continue;
        }
        if (!row) {
            result.error = "Not in quarantine";
            continue;
        }
        // Set before the attempt, so that a failed restore still names the new row. The item stays
        // journalled then and can be restored by this id.
        result.itemID = row->id;
        result.error = restoreOne(*row, result);
    }
    return results;
}

// Returns nothing on success and the error sentence otherwise, filling in restoredPath and
// conflict only on success. Both callers hold the quarantine lock and have checked the
// destination, which is not checked again here. The row is expected to be committed.
std::optional<std::string> CleanupExecutor::restoreOne(const QuarantinedItem& item,
                                                       RestoreResult& result) {
    const platform::EntryCalls& entries = *options_.entries;
    const std::string parentPath = PathUtil::parent(item.originalPath).value_or("/");
    platform::FileDescriptor parent;
    platform::FileDescriptor batch;
    try {
        // Missing parent folders are made at this point, and they stay even if a later step fails.
        parent = openCreatingFolders(fs_, entries, parentPath, item.originalPath,
                                     validator_->policy().home());
        batch = openBatch(item.batchID, "put back");
    } catch (const std::exception& error) {
        return restoreFailure(item, error.what());
    }

    // Zeroed so that st_ino is still 0 when the look fails, which the test for settled below
    // relies on.
    struct stat stored {};
    if (options_.calls->fstatat(batch.get(), item.storedName.c_str(), &stored,
                                AT_SYMLINK_NOFOLLOW) != 0 ||
        stored.st_ino != item.identity.key.inode) {
        // Only an entry that is gone or another object settles the row; any other failure
        // to look leaves it in the quarantine for a later attempt.
        const bool settled = errno == ENOENT || stored.st_ino != 0;
        if (!settled) {
            return restoreFailure(
                item, SafeFS::Failure(storedPath(item), errno, "examine quarantined item").what());
        }
        try {
            journal_.finish(item.id, QuarantineState::committed, QuarantineState::failed,
                            "quarantined object missing or altered");
        } catch (const std::exception&) {
        }
        return "The quarantined object is missing or was altered";
    }

    try {
        // The throwing form is used on purpose here: if the start cannot be put in the audit
        // trail, the item is not moved.
        audit_->recordOrThrow({.actor = AuditActor::user,
                               .action = "restore",
                               .target = item.originalPath,
                               .outcome = AuditOutcome::started,
                               .bytes = item.allocatedSize});
    } catch (const std::exception& error) {
        return restoreFailure(item, error.what());
    }

    // Asked before the row is marked, so a folder that cannot take the item costs no journal
    // change.
    if (isReadOnlyFolder(parent.get())) {
        return restoreFailure(item, readOnlyFolderSentence(parentPath) +
                                        " The item was kept in the quarantine.");
    }
    const std::string name = PathUtil::lastComponent(item.originalPath);
    for (int attempt = 0; attempt < restoreAttempts; ++attempt) {
        const std::string candidateName =
            attempt == 0 ? name : QuarantineNames::conflictName(name, attempt);
        const std::string candidate = PathUtil::join(parentPath, candidateName);
        try {
            // The candidate has to be in the journal before the rename, since recovery looks for
            // the item there. The first pass leaves committed; later ones find the row in
            // restoring, where the pass before left it. If the first two names are taken, the
            // third pass goes from restoring to restoring with a new candidate.
            if (!journal_.markRestoring(
                    item.id, attempt == 0 ? QuarantineState::committed : QuarantineState::restoring,
                    candidate)) {
                return restoreFailure(item, "The journal row of this item changed meanwhile.");
            }
        } catch (const std::exception& error) {
            return restoreFailure(item, error.what());
        }
        if (platform::exclusiveRename(entries, batch.get(), item.storedName.c_str(), parent.get(),
                                      candidateName.c_str()) == 0) {
            // The item's new entry is flushed before its origin note is removed, so the record of
            // where it came from outlives the move until then.
            entries.fsync(parent.get());
            OriginNote::remove(batch.get(), item.storedName);
            entries.fsync(batch.get());
            // The item is already back, so a failed update does not undo the success. The row
            // stays in restoring with its candidate, and recoverInterrupted settles it by finding
            // the inode there.
            try {
                journal_.finish(item.id, QuarantineState::restoring, QuarantineState::restored,
                                std::nullopt, candidate);
            } catch (const std::exception&) {
            }
            audit_->record({.actor = AuditActor::user,
                            .action = "restore",
                            .target = item.originalPath,
                            .outcome = AuditOutcome::succeeded,
                            .detail = attempt == 0
                                          ? std::string("Restored to original location")
                                          : "Original location occupied; restored as " + candidate,
                            .bytes = item.allocatedSize});
            result.restoredPath = candidate;
            result.conflict = attempt > 0;
            return std::nullopt;
        }
        // Only a name already taken leads to another attempt; other errors would meet the next
        // name too. EXDEV and EROFS are checked against the folder again, to give the plain
        // sentence instead of a bare system error.
        if (errno != EEXIST && errno != ENOTEMPTY) {
            if ((errno == EXDEV || errno == EROFS) && isReadOnlyFolder(parent.get())) {
                return restoreFailure(item, readOnlyFolderSentence(parentPath) +
                                                " The item was kept in the quarantine.");
            }
            return restoreFailure(item, SafeFS::Failure(candidate, errno, "restore").what());
        }
    }
    // Reached only when all the names tried were taken. The row is in restoring by now, and
    // restoreFailure brings it back to committed.
    return restoreFailure(
        item, SafeFS::Failure(item.originalPath, EEXIST, "restore (too many conflicts)").what());
}

// Turns a failure to open the batch folder into a sentence for the user; the word in done, such as
// "put back" or "deleted", says what was to happen to the item.
platform::FileDescriptor CleanupExecutor::openBatch(const std::string& batchID,
                                                    std::string_view done) const {
    const std::string batch = (paths_.quarantine() / batchID).string();
    try {
        return fs_.openDirectory(batch);
    } catch (const SafeFS::Failure& failure) {
        throw Error(batchFolderProblem(fs_, batch, failure, validator_->policy().home(), done));
    }
}

// Hands the description back so that restoreOne can return it directly. A row still committed is
// left alone, as the failure came before it was marked. If the journal cannot be updated the row
// stays in restoring, and recovery commits it on finding the item still stored.
std::string CleanupExecutor::restoreFailure(const QuarantinedItem& item,
                                            const std::string& description) {
    try {
        if (const auto row = journal_.item(item.id);
            row && row->state == QuarantineState::restoring) {
            journal_.returnToCommitted(item.id);
        }
    } catch (const std::exception&) {
    }
    audit_->record({.actor = AuditActor::user,
                    .action = "restore",
                    .target = item.originalPath,
                    .outcome = AuditOutcome::failed,
                    .detail = description});
    return description;
}

} // namespace orvane

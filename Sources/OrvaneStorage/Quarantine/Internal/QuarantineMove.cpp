/*
 * Carries one item from its folder into the batch folder, with a journal row, an origin note and
 * audit entries around the rename. The steps hand on state through members: openTheWay() fills
 * parent_, planTheRow() fills row_, and confirmTheReviewedObject() fills before_, so they must run
 * in the order the header numbers them. After a successful rename() the caller asks
 * arrivedAsChecked() and ends with commit() or putBack(). Disk access goes through the two folder
 * descriptors and single names, so a path changed later cannot redirect the move.
 */
#include "OrvaneStorage/Quarantine/Internal/QuarantineMove.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Quarantine/FreeableBytes.hpp"
#include "OrvaneStorage/Quarantine/Internal/ItemOutcome.hpp"
#include "OrvaneStorage/Quarantine/MeasuredSize.hpp"
#include "OrvaneStorage/Quarantine/OriginNote.hpp"
#include "OrvaneStorage/Quarantine/ReadOnlyFolder.hpp"
#include "OrvaneStorage/Quarantine/WayProblem.hpp"
#include "Platform/ErrorMessage.hpp"
#include "Platform/ExclusiveRename.hpp"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <utility>

namespace orvane::quarantine_detail {

// validated and authorization are held by reference, and target_ points into validated, so both
// must outlive the move. The batch descriptor is borrowed and is not closed here.
QuarantineMove::QuarantineMove(Services services, const ValidatedTarget& validated,
                               std::string batchID, int batchFD,
                               const UserAuthorization& authorization)
    : services_(services), validated_(validated), target_(validated.target),
      batchID_(std::move(batchID)), batchFD_(batchFD), authorization_(authorization) {}

std::optional<CleanupItemResult> QuarantineMove::openTheWay() {
    try {
        // The opened parent is kept for the identity check, the rename and a possible way back, so
        // all of them work on the same folder.
        parent_ = services_.fs.openParent(target_.path);
    } catch (const SafeFS::Failure& failure) {
        // The check found the way open; a folder swapped since is named in words.
        return refused(target_, RefusalCode::symlinkInPath,
                       wayProblem(services_.fs, ItemWay::to,
                                  PathUtil::parent(target_.path).value_or("/"), target_.path,
                                  failure, services_.home));
    }
    return std::nullopt;
}

std::optional<CleanupItemResult> QuarantineMove::refuseAnotherVolume() {
    // Asked before the volume comparison, so that an item in a read-only folder gets that reason
    // even when it also lies on another device.
    if (isReadOnlyFolder(parent_.fd.get())) {
        return readOnlyRefusal();
    }
    struct stat batchStatus {};
    // The batch folder's device is compared with the one in the reviewed identity. When the batch
    // folder cannot be examined the move goes on, and rename() still answers EXDEV for a different
    // volume.
    if (services_.calls.fstat(batchFD_, &batchStatus) != 0 ||
        static_cast<std::int64_t>(batchStatus.st_dev) == target_.identity.key.dev) {
        return std::nullopt;
    }
    return auditedRefusal(RefusalCode::crossVolume, "Different volume than the quarantine",
                          "On a different volume than the quarantine. It cannot be quarantined; "
                          "permanent deletion needs a separate confirmation.");
}

std::optional<CleanupItemResult> QuarantineMove::planTheRow() {
    try {
        // The returned row supplies the id and the storedName that the later steps use. Nothing on
        // disk has changed yet, so a failure here needs no undoing.
        row_ = services_.journal.plan(
            QuarantineJournal::Planned{
                .batchID = batchID_,
                .originalPath = target_.path,
                .identity = target_.identity,
                .allocatedSize = target_.allocatedSize,
                .category = validated_.classification.category,
                .ruleID = validated_.classification.ruleID,
                .title = validated_.classification.title,
            },
            parent_.name);
    } catch (const std::exception&) {
        return refused(target_, RefusalCode::auditUnavailable, journalRefusal);
    }
    return std::nullopt;
}

std::optional<CleanupItemResult> QuarantineMove::writeTheOrigin() {
    const OriginNote note{target_.path, target_.allocatedSize, validated_.classification.title};
    if (note.write(batchFD_, row_.storedName)) {
        return std::nullopt;
    }
    // errno is read at once, because closing the row may make calls that overwrite it.
    const std::string message = platform::errorMessage(errno);
    finishRow(QuarantineState::rolledBack, "origin note could not be written: " + message);
    return refused(target_, RefusalCode::auditUnavailable,
                   "Where the item came from could not be recorded in the quarantine (" + message +
                       "), so it was not moved.");
}

// Uses recordOrThrow, unlike the entries for later outcomes: a start that cannot be written must
// stop the move while the item is still in its place.
std::optional<CleanupItemResult> QuarantineMove::recordTheStart() {
    try {
        services_.audit.recordOrThrow(
            {.actor = AuditActor::user,
             .action = "quarantine",
             .target = target_.path,
             .outcome = AuditOutcome::started,
             .detail = validated_.classification.title,
             .bytes = target_.allocatedSize,
             .suggestedByAssistant = authorization_.suggestedByAssistant()});
    } catch (const std::exception&) {
        // The row stays planned; recovery finds no stored entry and rolls it back.
        OriginNote::remove(batchFD_, row_.storedName);
        return refused(target_, RefusalCode::auditUnavailable, journalRefusal);
    }
    return std::nullopt;
}

// The validation looked at the item earlier, so it is examined again right before the rename. A
// missing item, a symbolic link and another identity all end the move. The examined state stays in
// before_ for the comparison after the rename.
std::optional<CleanupItemResult> QuarantineMove::confirmTheReviewedObject() {
    before_ = services_.fs.identity(parent_.fd.get(), parent_.name);
    if (before_ && !before_->isSymlink && before_->identity == target_.identity) {
        return std::nullopt;
    }
    finishRow(QuarantineState::rolledBack, "identity changed before move");
    OriginNote::remove(batchFD_, row_.storedName);
    return auditedRefusal(RefusalCode::identityChanged,
                          "Item was replaced between review and execution",
                          "The item was replaced between review and execution; nothing was moved.");
}

std::optional<CleanupItemResult> QuarantineMove::rename() {
    if (platform::exclusiveRename(services_.entries, parent_.fd.get(), parent_.name.c_str(),
                                  batchFD_, row_.storedName.c_str()) == 0) {
        // The receiving folder is synced first, so that the new name is on disk before the loss of
        // the old one is; the other order could leave a power loss with neither name.
        services_.entries.fsync(batchFD_);
        services_.entries.fsync(parent_.fd.get());
        return std::nullopt;
    }
    // Saved before the clean-up, whose unlink, journal and audit calls can change errno; both the
    // message and the choice of answer below need the rename's own error.
    const int error = errno;
    const std::string message = platform::errorMessage(error);
    OriginNote::remove(batchFD_, row_.storedName);
    finishRow(QuarantineState::failed, message);
    services_.audit.record({.actor = AuditActor::user,
                            .action = "quarantine",
                            .target = target_.path,
                            .outcome = AuditOutcome::failed,
                            .detail = message});
    // The read-only reason goes before the volume reason, since EXDEV alone does not tell them
    // apart. EROFS in a folder that is not read-only falls through to failed(), as do errors such
    // as EACCES. The read-only answer adds a refused entry to the trail after the failed one.
    if ((error == EXDEV || error == EROFS) && isReadOnlyFolder(parent_.fd.get())) {
        return readOnlyRefusal();
    }
    if (error == EXDEV) {
        return refused(target_, RefusalCode::crossVolume,
                       "On a different volume than the quarantine.");
    }
    return failed(target_, message);
}

CleanupItemResult QuarantineMove::readOnlyRefusal() const {
    const std::string folder = PathUtil::parent(target_.path).value_or("/");
    return auditedRefusal(RefusalCode::readOnlyFolder, "The folder is read-only",
                          readOnlyFolderSentence(folder) +
                              " Nothing was moved: it stays where it is.");
}

// `detail` goes to the audit trail and `message` into the result, so the two may be worded
// differently for the same refusal.
CleanupItemResult QuarantineMove::auditedRefusal(RefusalCode code, const std::string& detail,
                                                 const std::string& message) const {
    services_.audit.record({.actor = AuditActor::user,
                            .action = "quarantine",
                            .target = target_.path,
                            .outcome = AuditOutcome::refused,
                            .detail = detail});
    return refused(target_, code, message);
}

// Needs before_, which confirmTheReviewedObject() has set by the time it lets the move go on. The
// name could still have been swapped between that check and the rename, and only a look at the
// stored entry shows what was really moved.
bool QuarantineMove::arrivedAsChecked() const {
    const std::optional<SafeFS::Examined> after = services_.fs.identity(batchFD_, row_.storedName);
    return !after || (!after->isSymlink && after->identity == before_->identity);
}

// The size is measured on the stored entry, so this must follow the rename. Measuring is optional:
// without a result, or when the update throws, the row is committed all the same.
CleanupItemResult QuarantineMove::commit() {
    try {
        // The review's size may count a file with another name outside the item, whose
        // blocks stay when the item goes, or a file twice by two names inside it; what is
        // listed and expected is no more than what goes. The review may also have left
        // such a file out already (the list measures what removing frees), so the blocks
        // kept elsewhere are not taken off its size a second time.
        if (const auto measured = freeableBytes(batchFD_, row_.storedName)) {
            // The smaller size wins and is never below zero: 12288 reviewed and 8192 measured
            // gives 8192, while 4096 reviewed and 8192 measured stays 4096.
            MeasuredSize::record(
                services_.db, row_.id,
                std::max<std::int64_t>(0, std::min(target_.allocatedSize, measured->freed)));
        }
    } catch (const std::exception&) {
        // The row keeps the review's size.
    }
    finishRow(QuarantineState::committed);
    services_.audit.record({.actor = AuditActor::user,
                            .action = "quarantine",
                            .target = target_.path,
                            .outcome = AuditOutcome::succeeded,
                            .detail = "Moved to quarantine item " + std::to_string(row_.id),
                            .bytes = target_.allocatedSize,
                            .suggestedByAssistant = authorization_.suggestedByAssistant()});
    // The result and the audit entry carry the reviewed size, while the row may now hold the
    // smaller measured one.
    return CleanupItemResult{target_.id, target_.path, CleanupOutcomes::Quarantined{row_.id},
                             target_.allocatedSize};
}

// Reverses the rename through the same descriptors and names, so the object returns to the folder
// it was taken from even if the path now leads elsewhere.
CleanupItemResult QuarantineMove::putBack(const std::string& where) {
    const bool movedBack =
        platform::exclusiveRename(services_.entries, batchFD_, row_.storedName.c_str(),
                                  parent_.fd.get(), parent_.name.c_str()) == 0;
    // The note goes only once the object has left the batch folder; otherwise it stays beside the
    // object. As in rename(), the receiving folder is synced first, which here is the parent.
    if (movedBack) {
        OriginNote::remove(batchFD_, row_.storedName);
        services_.entries.fsync(parent_.fd.get());
        services_.entries.fsync(batchFD_);
    }
    // rolledBack means the object is at its old path again; failed keeps the place it lies at in
    // the row's error text, so that it can still be found.
    finishRow(movedBack ? QuarantineState::rolledBack : QuarantineState::failed,
              movedBack ? std::string("identity mismatch after move")
                        : "identity mismatch after move; the object that arrived lies at " + where);
    services_.audit.record({.actor = AuditActor::system,
                            .action = "quarantine",
                            .target = target_.path,
                            .outcome = movedBack ? AuditOutcome::reverted : AuditOutcome::failed,
                            .detail = "A different object arrived in quarantine; move undone"});
    if (movedBack) {
        return refused(target_, RefusalCode::identityChanged,
                       "A different object was at the path at the moment of the move; it was "
                       "put back.");
    }
    return refused(target_, RefusalCode::identityChanged,
                   "A different object was at the path at the moment of the move and could not "
                   "be put back; it lies in the quarantine at " +
                       where + ".");
}

// Names planned as the state the row is leaving. Exceptions stop here because the disk has already
// reached its outcome, and the caller must still report that outcome for the item.
void QuarantineMove::finishRow(QuarantineState to, const std::optional<std::string>& error) {
    try {
        services_.journal.finish(row_.id, QuarantineState::planned, to, error);
    } catch (const std::exception&) {
    }
}

} // namespace orvane::quarantine_detail

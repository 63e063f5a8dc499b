// The rescans of StorageScanner: the smaller steps that keep the index current between walks.

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Scanner/DirectoryReader.hpp"
#include "OrvaneStorage/Scanner/Internal/FolderRescan.hpp"
#include "OrvaneStorage/Scanner/Internal/IndexedFolderOpening.hpp"
#include "OrvaneStorage/Scanner/Internal/LinkSightings.hpp"
#include "OrvaneStorage/Scanner/Internal/Reconciler.hpp"
#include "OrvaneStorage/Scanner/Internal/RescanRequest.hpp"
#include "OrvaneStorage/Scanner/StorageScanner.hpp"
#include "OrvaneStorage/StorageError.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <set>
#include <sys/stat.h>

namespace orvane {

namespace {

constexpr std::int64_t unreadableRowLimit = 5000;

// Whether the open folder is the root of a volume other than the one its row was indexed
// on: another device, or a mount root on the same one (a bind mount). A walk's own root may
// be a mount root; only a folder with a parent row is asked.
bool isMountRoot(const platform::SystemCalls& calls, int fd, const struct stat& status,
                 const IndexedItem& folder) {
    if (static_cast<std::int64_t>(status.st_dev) != folder.dev) {
        return true;
    }
    struct statx attributes {};
    return calls.statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_INO, &attributes) == 0 &&
           (attributes.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
           (attributes.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// The paths marked for a walk of everything below them.
std::set<std::string> recursivelyMarked(const StorageIndex& index) {
    std::set<std::string> marked;
    for (const DirtyMark& mark : index.dirtyPaths()) {
        if (mark.recursive) {
            marked.insert(mark.path);
        }
    }
    return marked;
}

} // namespace

// Contract: walks again, outermost first, each denied folder that opens and lists now; the
// walk's commit replaces its rows and carries the difference up, and the `incomplete`
// flags above it are cleared where nothing denied is left below. Folders still unreadable
// are skipped unchanged. A cancelled walk ends the call without counting its folder.
std::int64_t StorageScanner::retryUnreadable(std::int64_t minIndexedFileSize,
                                             const CancelPredicate& isCancelled) const {
    std::vector<std::string> paths;
    for (IndexedItem& row : index_->items(ItemFlags::denied, unreadableRowLimit)) {
        paths.push_back(std::move(row.path));
    }
    std::sort(paths.begin(), paths.end());

    std::vector<std::string> walked;
    std::vector<RawEntry> entries;
    for (const std::string& path : paths) {
        const bool covered =
            std::any_of(walked.begin(), walked.end(), [&](const std::string& folder) {
                return PathUtil::isSameOrInside(path, folder);
            });
        if (covered) {
            continue;
        }
        if (isCancelled && isCancelled()) {
            break;
        }
        try {
            platform::FileDescriptor fd = SafeFS(calls_).openDirectory(path);
            if (DirectoryReader(backend_, privateMode(), calls_).read(fd.get(), entries) != 0) {
                continue;
            }
        } catch (const SafeFS::Failure&) {
            continue;
        }
        if (scanSync(rescanRequest({path}, minIndexedFileSize), isCancelled).cancelled) {
            break;
        }
        {
            const std::lock_guard<ScanGate> gate(index_->scanGate());
            try {
                index_->clearIncomplete(path);
            } catch (const std::exception&) {
                // The flags are only stale: the next walk above this folder writes them anew.
            }
        }
        walked.push_back(path);
    }
    return static_cast<std::int64_t>(walked.size());
}

// What a rescan leaves for after its commit: folders whose relisting for a file's other names
// could not be done in place (they hold new subfolders, are gone or were replaced), and roots
// to walk again. Each is marked dirty in the rescan's own transaction, so a process stopped
// before they are done leaves the marks for the next reconcile.
struct StorageScanner::LinkWork {
    std::set<std::string> relisted;
    std::vector<std::string> folders;
    std::set<std::string> roots;
};

// Contract: reads one listing of the folder and touches only its direct rows, the rows of
// vanished subfolders, its own row and its ancestors' totals, in one transaction under the
// gate; new or replaced subfolders are walked afterwards, each in a commit of its own. A
// folder that is gone leaves the index with its subtree; one that is there but cannot be
// opened or listed is left exactly as it was, and the caller is told.
std::int64_t StorageScanner::rescanDirectory(std::string_view path,
                                             std::int64_t minIndexedFileSize) const {
    LinkWork work;
    // A rescan stopped before the walk of the roots it marked may have left a file's blocks
    // counted at a second name: that walk is what settles them, so it is done now.
    const std::set<std::string> marked = recursivelyMarked(*index_);
    for (const ScanRootRecord& record : index_->roots()) {
        if (marked.contains(record.path)) {
            work.roots.insert(record.path);
        }
    }
    const std::int64_t unread = rescanFolder(path, minIndexedFileSize, work);
    finishLinkWork(work, minIndexedFileSize, {});
    return unread;
}

std::int64_t StorageScanner::rescanFolder(std::string_view path, std::int64_t minIndexedFileSize,
                                          LinkWork& work) const {
    std::optional<IndexedItem> folder = index_->item(path);
    if (!folder || !isContainer(folder->kind)) {
        throw StorageError::notIndexed(std::string(path));
    }
    // Another volume's contents never count here: the folder above decides afresh whether
    // the volume is still mounted.
    if (folder->flags.contains(ItemFlags::mountPoint) && folder->parentID) {
        folder = index_->item(*folder->parentID);
        if (!folder) {
            throw StorageError::notIndexed(std::string(path));
        }
    }
    // From here on the row's own bytes name the folder: the lookup may have matched
    // another Unicode form of `path`.
    std::optional<platform::FileDescriptor> fd = openIndexedFolder(SafeFS(calls_), folder->path);
    if (!fd) {
        const std::string gone = outermostGoneFolder(SafeFS(calls_), *index_, *folder);
        inLinkTransaction(minIndexedFileSize, work, [&](LinkSightings& sightings) {
            sightings.noteKnown(index_->hardLinkNames(gone));
            index_->removeSubtree(gone);
        });
        return 0;
    }
    struct stat status {};
    if (calls_->fstat(fd->get(), &status) != 0) {
        throw StorageError::cannotOpen(folder->path, errno);
    }
    if (folder->parentID && isMountRoot(*calls_, fd->get(), status, *folder)) {
        // Another volume is mounted here since the folder was indexed: the folder above
        // records it as a mount point instead of counting its contents.
        fd->reset();
        if (const std::optional<IndexedItem> parent = index_->item(*folder->parentID)) {
            return rescanFolder(parent->path, minIndexedFileSize, work);
        }
        throw StorageError::notIndexed(std::string(path));
    }
    if (status.st_ino != folder->inode || static_cast<std::int64_t>(status.st_dev) != folder->dev) {
        fd->reset();
        LinkSightings sightings;
        sightings.noteKnown(index_->hardLinkNames(folder->path));
        walk(rescanRequest({folder->path}, minIndexedFileSize), {}, {}, &sightings);
        inLinkTransaction(minIndexedFileSize, work,
                          [&](LinkSightings& met) { met.merge(sightings); });
        return 0;
    }
    std::vector<RawEntry> entries;
    const int listingError =
        DirectoryReader(backend_, privateMode(), calls_).read(fd->get(), entries);
    fd->reset();
    if (listingError != 0) {
        throw StorageError::cannotOpen(folder->path, listingError);
    }

    const std::int64_t device = folder->dev;
    FolderRescan rescan(*index_, std::move(*folder), minIndexedFileSize, clocks_.wall());
    std::vector<std::string> subfolders;
    work.relisted.insert(rescan.path());
    std::vector<std::string> provisional;
    inLinkTransaction(minIndexedFileSize, work, [&](LinkSightings& sightings) {
        subfolders = rescan.apply(entries, status.st_mtim.tv_sec);
        sightings.merge(rescan.sightings());
        if (!subfolders.empty()) {
            provisional = markRootsOf(device, work);
        }
    });
    if (subfolders.empty()) {
        return 0;
    }
    LinkSightings walked;
    std::vector<std::string> committed;
    walk(rescanRequest(subfolders, minIndexedFileSize), {}, {}, &walked, &committed);
    inLinkTransaction(minIndexedFileSize, work, [&](LinkSightings& sightings) {
        sightings.merge(walked);
        // What the new subfolders held is settled now; the roots they gave no work to need
        // no walk, and lose the marks made for them.
        for (const std::string& root : provisional) {
            if (!work.roots.contains(root)) {
                index_->deleteDirtyMark(root);
            }
        }
    });
    // A walk commits every root it can open, denied or not; one it could not open is still
    // there (a vanished one is simply gone) and is recorded as the walk records a folder it
    // cannot enter.
    std::vector<std::string> unread;
    const SafeFS fs(calls_);
    for (const std::string& subfolder : subfolders) {
        if (std::find(committed.begin(), committed.end(), subfolder) != committed.end()) {
            continue;
        }
        try {
            if (!openIndexedFolder(fs, subfolder)) {
                continue;
            }
        } catch (const StorageError&) {
            // closed to the process: unread
        }
        unread.push_back(subfolder);
    }
    rescan.recordUnreadable(unread);
    // Only now is everything the mark stood for written: a process stopped before this
    // leaves the mark, and the next reconcile finds the new subfolders again.
    index_->deleteDirtyMark(rescan.path());
    return static_cast<std::int64_t>(unread.size());
}

// Contract: with the gate and a transaction held by the caller. A new subfolder's walk commits
// on its own, before what it met of files with several links is settled: a file it counts may
// also count at a name elsewhere that only a walk of the roots finds. Until that is settled the
// roots stay marked, so that a process stopped in between leaves the walk to the next rescan.
// Answers the roots marked here that were not marked before.
std::vector<std::string> StorageScanner::markRootsOf(std::int64_t device, LinkWork& work) const {
    const std::set<std::string> marked = recursivelyMarked(*index_);
    std::vector<std::string> made;
    const Date now = clocks_.wall();
    for (const ScanRootRecord& record : index_->roots()) {
        const std::optional<IndexedItem> row = index_->itemAtExactPath(record.path);
        if (row && row->dev == device && !work.roots.contains(record.path) &&
            !marked.contains(record.path)) {
            index_->markDirty(record.path, true, now);
            made.push_back(record.path);
        }
    }
    return made;
}

// Contract: never leaves a file counted twice where the index could not tell: a file whose
// other names may count unrecorded has every recorded root on its volume walked again, which
// writes only what changed. The rows of the other recorded names of every file noted show its
// links and its hard-link flag as they are now; a name gone or replaced meanwhile is left to the
// rescan of its own folder. Throws the index's database errors, with the rows then as before.
std::set<std::string> StorageScanner::foldersOfStaleNames(const LinkSightings& sightings) const {
    std::set<std::string> folders;
    const SafeFS fs(calls_);
    for (const LinkSightings::File& file : sightings.files()) {
        for (const HardLinkName& name : index_->hardLinkNamesOf(file.dev, file.inode)) {
            struct stat status {};
            try {
                const SafeFS::Parent parent = fs.openParent(name.path);
                if (calls_->fstatat(parent.fd.get(), parent.name.c_str(), &status,
                                    AT_SYMLINK_NOFOLLOW) != 0) {
                    continue;
                }
            } catch (const SafeFS::Failure&) {
                continue;
            }
            if (static_cast<std::int64_t>(status.st_dev) != name.dev ||
                status.st_ino != name.inode || !S_ISREG(status.st_mode)) {
                continue; // gone or replaced: its own folder's rescan settles it
            }
            // Its folder counts the file's length as well as its blocks: a change within the
            // last block leaves the blocks as they were.
            const std::optional<IndexedItem> row = index_->itemAtExactPath(name.path);
            const bool stale =
                row ? row->logicalSize != static_cast<std::int64_t>(status.st_size) ||
                          row->modified.wholeSeconds() != status.st_mtim.tv_sec
                    : name.logical != static_cast<std::int64_t>(status.st_size) ||
                          name.allocated != static_cast<std::int64_t>(status.st_blocks) * 512;
            if (stale) {
                if (const auto folder = PathUtil::parent(name.path)) {
                    folders.insert(*folder);
                }
            }
        }
    }
    return folders;
}

void StorageScanner::inLinkTransaction(std::int64_t minIndexedFileSize, LinkWork& work,
                                       const std::function<void(LinkSightings&)>& change) const {
    const std::lock_guard<ScanGate> gate(index_->scanGate());
    index_->inTransaction([&] {
        LinkSightings sightings;
        change(sightings);
        settleLinks(sightings, minIndexedFileSize, work);
    });
}

// Contract: with the gate and a transaction held by the caller. A file that changed through
// one name leaves its other names, and the totals of their folders, as they were: those
// folders are listed again, in the same transaction, which writes them as a walk would. What
// they meet may point to further folders, each listed once.
void StorageScanner::settleLinks(const LinkSightings& metSightings, std::int64_t minIndexedFileSize,
                                 LinkWork& work) const {
    if (metSightings.files().empty()) {
        return;
    }
    const Date now = clocks_.wall();
    LinkSightings sightings = metSightings;
    for (std::set<std::string> stale = foldersOfStaleNames(sightings); !stale.empty();) {
        LinkSightings met;
        for (const std::string& folder : stale) {
            if (!work.relisted.insert(folder).second) {
                continue;
            }
            if (!relistInPlace(folder, minIndexedFileSize, met)) {
                index_->markDirty(folder, false, now);
                work.folders.push_back(folder);
            }
        }
        sightings.merge(met);
        stale.clear();
        for (const std::string& folder : foldersOfStaleNames(met)) {
            if (!work.relisted.contains(folder)) {
                stale.insert(folder);
            }
        }
    }

    const std::vector<LinkSightings::File> unplaced = sightings.unplaced();
    if (!unplaced.empty()) {
        std::set<std::int64_t> devices;
        for (const LinkSightings::File& file : unplaced) {
            devices.insert(file.dev);
        }
        for (const ScanRootRecord& record : index_->roots()) {
            const std::optional<IndexedItem> row = index_->itemAtExactPath(record.path);
            if (row && devices.contains(row->dev) && work.roots.insert(record.path).second) {
                index_->markDirty(record.path, true, now);
            }
        }
    }
    const SafeFS fs(calls_);
    for (const LinkSightings::File& file : sightings.files()) {
        for (IndexedItem row : index_->hardLinkedRows(file.dev, file.inode)) {
            struct stat status {};
            try {
                const SafeFS::Parent parent = fs.openParent(row.path);
                if (calls_->fstatat(parent.fd.get(), parent.name.c_str(), &status,
                                    AT_SYMLINK_NOFOLLOW) != 0) {
                    continue;
                }
            } catch (const SafeFS::Failure&) {
                continue;
            }
            if (static_cast<std::int64_t>(status.st_dev) != row.dev || status.st_ino != row.inode ||
                !S_ISREG(status.st_mode)) {
                continue;
            }
            const IndexedItem before = row;
            row.linkCount = static_cast<std::int64_t>(status.st_nlink);
            if (status.st_nlink >= 2) {
                row.flags.insert(ItemFlags::hardLinked);
            } else {
                row.flags.subtract(ItemFlags::hardLinked);
            }
            if (row != before) {
                index_->upsert(row);
            }
        }
    }
}

// Contract: with the gate and a transaction held by the caller; true when the folder's rows
// and totals now stand as its listing says, or it is not indexed (nothing counts there), false
// when its rescan needs more than one listing: a walk of new subfolders, or a folder gone,
// replaced or mounted over since it was indexed.
bool StorageScanner::relistInPlace(const std::string& path, std::int64_t minIndexedFileSize,
                                   LinkSightings& met) const {
    std::optional<IndexedItem> folder = index_->itemAtExactPath(path);
    if (!folder || !isContainer(folder->kind)) {
        return true;
    }
    if (folder->flags.contains(ItemFlags::mountPoint)) {
        return false;
    }
    std::optional<platform::FileDescriptor> fd;
    try {
        fd = openIndexedFolder(SafeFS(calls_), folder->path);
    } catch (const StorageError&) {
        return false;
    }
    struct stat status {};
    if (!fd || calls_->fstat(fd->get(), &status) != 0 ||
        (folder->parentID && isMountRoot(*calls_, fd->get(), status, *folder)) ||
        status.st_ino != folder->inode || static_cast<std::int64_t>(status.st_dev) != folder->dev) {
        return false;
    }
    std::vector<RawEntry> entries;
    if (DirectoryReader(backend_, privateMode(), calls_).read(fd->get(), entries) != 0) {
        return false;
    }
    fd->reset();
    FolderRescan rescan(*index_, std::move(*folder), minIndexedFileSize, clocks_.wall());
    const bool whole = rescan.apply(entries, status.st_mtim.tv_sec).empty();
    met.merge(rescan.sightings());
    return whole;
}

// Contract: each folder left over is rescanned on its own, and the roots left over are walked
// again; each clears its mark once done, and one that fails or is cancelled keeps it.
void StorageScanner::finishLinkWork(LinkWork& work, std::int64_t minIndexedFileSize,
                                    const CancelPredicate& isCancelled) const {
    while (!work.folders.empty()) {
        const std::string folder = std::move(work.folders.back());
        work.folders.pop_back();
        if (isCancelled && isCancelled()) {
            return;
        }
        try {
            rescanFolder(folder, minIndexedFileSize, work);
            index_->deleteDirtyMark(folder); // a folder gone, or rescanned through its parent
        } catch (const std::exception&) {
            // Not indexed or not readable now: its mark stays for the next reconcile.
        }
    }
    if (!work.roots.empty()) {
        scanSync(rescanRequest({work.roots.begin(), work.roots.end()}, minIndexedFileSize),
                 isCancelled);
    }
}

ReconcileResult StorageScanner::reconcile(std::int64_t minIndexedFileSize,
                                          std::int64_t fullRescanThreshold,
                                          const CancelPredicate& isCancelled) const {
    // Files with several links whose names a subtree's walk or removal met or took out; the
    // folder rescans settle their own.
    LinkSightings sightings;
    Reconciler::Scanning scanning;
    scanning.walk = [&](std::vector<std::string> roots) {
        Reconciler::Walked walked;
        walked.summary = walk(rescanRequest(std::move(roots), minIndexedFileSize), isCancelled, {},
                              nullptr, &walked.committedRoots);
        return walked;
    };
    scanning.walkSubtree = [&](const std::string& folder) {
        sightings.noteKnown(index_->hardLinkNames(folder));
        Reconciler::Walked walked;
        walked.summary = walk(rescanRequest({folder}, minIndexedFileSize), isCancelled, {},
                              &sightings, &walked.committedRoots);
        return walked;
    };
    scanning.removeSubtree = [&](const std::string& folder) {
        sightings.noteKnown(index_->hardLinkNames(folder));
        index_->removeSubtree(folder);
    };
    scanning.rescanFolder = [&](const std::string& folder) {
        return rescanDirectory(folder, minIndexedFileSize);
    };
    const ReconcileResult result =
        Reconciler(*index_, std::move(scanning), SafeFS(calls_), isCancelled)
            .run(fullRescanThreshold);
    LinkWork work;
    if (!sightings.files().empty()) {
        inLinkTransaction(minIndexedFileSize, work,
                          [&](LinkSightings& met) { met.merge(sightings); });
    }
    finishLinkWork(work, minIndexedFileSize, isCancelled);
    return result;
}

} // namespace orvane

#include "OrvaneStorage/Scanner/Internal/ScanWalk.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/NumericConversion.hpp"
#include "OrvaneStorage/FileAccess/SafeFS.hpp"
#include "OrvaneStorage/Index/FullScanMark.hpp"
#include "Platform/DescriptorBudget.hpp"
#include "Platform/FileAttributes.hpp"
#include "Platform/ProcessorCores.hpp"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace orvane {

namespace {

// Room for the read-ahead window's descriptors beside the rest of the process: the window
// takes two fifths of what is spare.
constexpr std::uint64_t wantedDescriptors = 4 * ReadAhead::parkLimit;
constexpr std::int64_t idBlock = 20000;
// A batch goes to the writer at whichever bound it meets first. Each of the batches alive at
// once (filling, queued, being written, spare) keeps its texts' room, so in a tree of long
// paths the bytes bound them, where 4,000 rows would hold over 2 MiB each.
constexpr std::size_t stagingBatch = 4000;
constexpr std::size_t stagingBatchTextBytes = 1 << 20;
constexpr std::size_t stagingCapacity = 4096;
constexpr auto progressInterval = std::chrono::milliseconds(200);

// The request's root resolved through links, when it names a directory.
std::optional<std::string> resolvedDirectory(const SafeFS& fs, const std::string& root) {
    const platform::SystemCalls& calls = fs.calls();
    const std::unique_ptr<char, decltype(&std::free)> resolved(calls.realpath(root.c_str()),
                                                               &std::free);
    if (resolved == nullptr) {
        if (errno != ENAMETOOLONG) {
            return std::nullopt;
        }
        // Too long for the kernel's path calls, which is no limit of the tree: a path that
        // opens one component at a time without following a link has none to resolve.
        const std::optional<std::string> normal = PathUtil::normalize(root);
        if (!normal) {
            return std::nullopt;
        }
        try {
            const platform::FileDescriptor fd = fs.openDirectory(*normal);
            return normal;
        } catch (const SafeFS::Failure&) {
            return std::nullopt;
        }
    }
    struct stat status {};
    if (calls.lstat(resolved.get(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return std::nullopt;
    }
    return std::string(resolved.get());
}

// Whether a walk of `enclosing`, which never leaves its device, reaches `nested` below it: no
// folder on the way, `nested` included, lies on another device or is the root of a mount.
// Unknown counts as reached, as it did before devices were looked at.
bool reachedFrom(const platform::SystemCalls& calls, const std::string& enclosing,
                 const std::string& nested) {
    platform::FileAttributes top;
    if (platform::examineAt(calls, AT_FDCWD, enclosing.c_str(), top) != 0) {
        return true;
    }
    for (std::optional<std::string> path = nested; path && *path != enclosing;
         path = PathUtil::parent(*path)) {
        platform::FileAttributes step;
        if (platform::examineAt(calls, AT_FDCWD, path->c_str(), step) != 0) {
            return true;
        }
        if (step.device != top.device || step.mountRoot) {
            return false;
        }
    }
    return true;
}

} // namespace

ScanWalk::ScanWalk(StorageIndex& index, const ScanRequest& request, const Settings& settings,
                   const std::function<bool()>& isCancelled,
                   const std::function<void(ScanProgress)>& progress)
    : index_(index), request_(request), settings_(settings), isCancelled_(isCancelled),
      progress_(progress), fs_(settings.calls),
      reader_(settings.backend, settings.privateMode, settings.calls), hardLinks_(index),
      writer_(index) {
    // Each part is filed as it comes (readAndProcess), so a wide folder's listing is never
    // held whole.
    reader_.setPartSize(ReadAhead::filedPart);
}

namespace {

// The processors this process may run on: a cpuset or taskset can allow fewer than are
// online, and helpers beyond them only take turns.
std::size_t allowedProcessorCount() {
    std::size_t cores = std::max(1U, std::thread::hardware_concurrency());
    if (const std::optional<int> allowed = platform::allowedProcessors()) {
        cores = std::min(cores, static_cast<std::size_t>(std::max(1, *allowed)));
    }
    return cores;
}

} // namespace

std::size_t ScanWalk::defaultReadAheadThreads() {
    return readAheadThreadsFor(allowedProcessorCount());
}

std::size_t ScanWalk::defaultDiskReadAheadThreads() {
    return diskReadAheadThreadsFor(allowedProcessorCount());
}

std::size_t ScanWalk::readAheadThreadsFor(std::size_t allowedProcessors) {
    constexpr std::size_t most = 8;
    // With a single processor a helper would only take turns with the walk.
    return allowedProcessors < 2 ? 0 : std::min(most, allowedProcessors * 3 / 4);
}

std::size_t ScanWalk::diskReadAheadThreadsFor(std::size_t allowedProcessors) {
    constexpr std::size_t most = 24;
    return allowedProcessors < 2 ? 0 : std::min(most, allowedProcessors * 3);
}

// Contract: holds the scan gate from the first step to the last, on every path. Each root
// that can be opened is committed as one transaction, or not at all when the walk is
// cancelled or fails inside it; roots committed before stay. On return or throw no
// directory handle of the walk is open and, after a cancellation or failure, `staging`
// is empty.
ScanSummary ScanWalk::run() {
    startedAt_ = settings_.clocks.wall();
    startInstant_ = settings_.clocks.monotonic();
    summary_.kind = request_.kind;
    summary_.backend = std::string(rawValue(settings_.backend));
    summary_.startedAt = startedAt_;
    // A scan of the same index in another process (or thread) is let finish first; a
    // cancellation while waiting ends this one before anything is read or written.
    if (!index_.scanGate().lockUnlessCancelled(isCancelled_)) {
        summary_.cancelled = true;
        finish();
        return summary_;
    }
    const std::lock_guard<ScanGate> gate(index_.scanGate(), std::adopt_lock);
    // What is staged now was left by a scan that died holding the gate: the holder owns
    // staging, so it goes before this walk stages its own rows; and so do the indexes a
    // commit it was in left waiting, which a later commit would not know to build.
    index_.clearStaging();
    index_.buildDeferredIndexes();
    fs_.raiseDescriptorLimit(wantedDescriptors);

    accounting_.emplace(request_.minIndexedFileSize, startedAt_, hardLinks_);
    lastReport_ = startInstant_;

    resolveRoots();
    staging_.reserve(stagingCapacity);
    const bool full = FullScanMark::isFull(request_.kind);
    if (full) {
        FullScanMark::begin(index_, startedAt_);
    }

    try {
        if (settings_.readAheadThreads > 0) {
            readAhead_.emplace(
                settings_.readAheadThreads, settings_.backend, settings_.privateMode,
                settings_.calls,
                [this](const RawEntry& entry, const std::string& path, std::int64_t parentLevel,
                       std::int64_t rootDevice) {
                    return entersDirectly(entry, path, parentLevel, rootDevice);
                },
                &*accounting_, settings_.diskReadAheadThreads);
            reader_.setShare(readAhead_->share());
        }
        for (std::size_t k = 0; k < summary_.roots.size() && !summary_.cancelled; ++k) {
            walkRoot(summary_.roots[k], k);
        }
        stopReadAhead();
        childReads_.reset();
        // Only a walk of every root counts as a full scan; its roots alone do not say so. The
        // writer marks it after the last commit, before the connection checkpoints by itself
        // again (a mark written from here then could copy the whole log on this thread).
        if (full && !summary_.cancelled) {
            writer_.completeFullScan(settings_.clocks.wall());
        }
        writer_.finish();
        // The rows are committed and current: the indexes by parent, size and name follow
        // on their own, so the summary need not wait for them. Last, as every use of the
        // index's connection waits for them from here on.
        index_.buildDeferredIndexesInTheBackground();
    } catch (...) {
        abandon();
        throw;
    }
    finish();
    return summary_;
}

void ScanWalk::resolveRoots() {
    std::vector<std::string> resolved;
    for (const std::string& root : request_.roots) {
        if (auto directory = resolvedDirectory(fs_, root)) {
            resolved.push_back(std::move(*directory));
        } else {
            summary_.missingRoots.push_back(root);
        }
    }
    std::sort(resolved.begin(), resolved.end());
    resolved.erase(std::unique(resolved.begin(), resolved.end()), resolved.end());
    // A root on a volume of its own below another root stays a root: the walk of the other
    // does not enter it.
    for (const std::string& path : resolved) {
        const bool nested =
            std::any_of(summary_.roots.begin(), summary_.roots.end(), [&](const std::string& kept) {
                return PathUtil::isSameOrInside(path, kept) && reachedFrom(fs_.calls(), kept, path);
            });
        if (!nested) {
            summary_.roots.push_back(path);
        }
    }
    report_.rootCount = static_cast<std::int64_t>(summary_.roots.size());

    for (const std::string& path : request_.excluded) {
        if (auto normal = PathUtil::normalize(path)) {
            excluded_.push_back(std::move(*normal));
        }
    }
    try {
        for (const ScanRootRecord& record : index_.roots()) {
            recordedRoots_.push_back(record.path);
        }
    } catch (const std::exception&) {
        recordedRoots_.clear(); // as if none were recorded
    }
}

void ScanWalk::walkRoot(const std::string& root, std::size_t rootIndex) {
    report_.rootIndex = static_cast<std::int64_t>(rootIndex);
    rootStarted_ = settings_.clocks.monotonic();
    itemsAtRootStart_ = summary_.itemsScanned;
    deniedAtRootStart_ = summary_.deniedDirectories;

    platform::FileDescriptor fd;
    try {
        fd = fs_.openDirectory(root);
    } catch (const SafeFS::Failure&) {
        noteDenied(root);
        return;
    }
    struct stat status {};
    if (fs_.calls().fstat(fd.get(), &status) != 0) {
        // Without its device the root's mount boundary is unknown; walking it could cross
        // into every other volume, so it is treated as unopenable.
        noteDenied(root);
        return;
    }
    rootDevice_ = static_cast<std::int64_t>(status.st_dev);
    ownRootsKept_ = FolderTotals();
    hardLinks_.start(root);
    // A root indexed before is compared row by row instead of written anew: a rescan of an
    // unchanged tree then writes next to nothing.
    const std::optional<IndexedItem> previous = index_.itemAtExactPath(root);
    changesOnly_ = previous.has_value();

    Frame& frame = pushFrame(root, PathUtil::lastComponent(root),
                             std::make_shared<const platform::FileDescriptor>(std::move(fd)),
                             status.st_ino, status.st_mtim.tv_sec, previous ? &*previous : nullptr);
    if (readAhead_) {
        frame.order = ReadAhead::Order();
        frame.order.push_back(static_cast<std::uint32_t>(rootIndex));
    }
    readAndProcess(frame);
    const bool walked = walkLoop();
    // The next root's rows are read as they stand after this one's.
    if (childReads_) {
        childReads_->renew();
    }
    if (!walked) {
        abandon();
        summary_.cancelled = true;
        return;
    }
}

bool ScanWalk::walkLoop() {
    while (depth_ > 0) {
        if (isCancelled_ && isCancelled_()) {
            return false;
        }
        Frame& top = frames_[depth_ - 1];
        if (top.next < top.pending.size()) {
            visitSubdirectory(top, top.pending[top.next++]);
        } else if (std::optional<IndexedItem> rootRow = finishTop()) {
            commitRoot(*rootRow);
        }
    }
    return true;
}

bool ScanWalk::entersDirectly(const RawEntry& entry, const std::string& childPath,
                              std::int64_t parentLevel, std::int64_t rootDevice) const {
    return !isExcluded(childPath) && entersUnlessExcluded(entry, parentLevel, rootDevice);
}

bool ScanWalk::entersUnlessExcluded(const RawEntry& entry, std::int64_t parentLevel,
                                    std::int64_t rootDevice) const {
    return parentLevel + 1 < request_.maxDepth && (entry.bsdFlags & RawEntry::flagDataless) == 0 &&
           (request_.crossMountPoints || (entry.dev == rootDevice && !entry.mountRoot));
}

bool ScanWalk::enterReadAhead(RawEntry& entry) {
    std::optional<ReadAhead::Folder> folder = readAhead_->take(order_);
    // A folder replaced since the listing, or read after the reader stopped asking for
    // file flags differently from ours, is read again here exactly as without helpers.
    if (!folder || static_cast<std::int64_t>(folder->status.st_dev) != entry.dev ||
        folder->status.st_ino != entry.inode || folder->extended != reader_.extendedSupported() ||
        (folder->sealed && changesOnly_)) {
        return false;
    }
    if (folder->sealed) {
        takeSealed(frames_[depth_ - 1], entry, *folder->sealed);
        readAhead_->dispose(*folder);
        return true;
    }
    // The path the helper made and the listed name become the frame's, and then its row's:
    // the walk allocates nothing for a folder read ahead.
    const IndexedItem* before = takeIndexedChild(entry.name);
    Frame& frame = pushFrame(std::move(folder->path), std::move(entry.name), std::move(folder->fd),
                             folder->status.st_ino, entry.mtime, before);
    std::swap(frame.order, order_);
    if (folder->filed) {
        takeFiled(frame, *folder->filed, folder->entries);
        readAhead_->recycle(folder->entries);
        // With a row for every entry these are most of what a helper read: their names are
        // freed by the helper that reads into the list next, in the heaps of the threads
        // that made them, rather than here.
        readAhead_->recycle(folder->filed->later);
        if (folder->unfinished) {
            readOn(frame);
        }
    } else {
        entries_.swap(folder->entries);
        readAhead_->recycle(folder->entries);
        process(frame, false);
    }
    frame.children.forgetTaken();
    reportProgress(frame.path);
    return true;
}

void ScanWalk::visitSubdirectory(Frame& parent, RawEntry& entry) {
    if (readAhead_) {
        // Copied into the room the last place had, rather than into a new string.
        order_ = parent.order;
        order_.push_back(static_cast<std::uint32_t>(parent.next - 1));
        if (entersUnlessExcluded(entry, static_cast<std::int64_t>(depth_) - 1, rootDevice_) &&
            (excluded_.empty() || !isExcluded(childPathOf(parent, entry.name))) &&
            enterReadAhead(entry)) {
            return;
        }
    }
    std::string childPath = childPathOf(parent, entry.name);
    if (isExcluded(childPath) || static_cast<std::int64_t>(depth_) >= request_.maxDepth) {
        emitMarker(parent, entry, ItemFlags::skipped);
        return;
    }
    if ((entry.bsdFlags & RawEntry::flagDataless) != 0) {
        emitMarker(parent, entry, ItemFlags::dataless);
        return;
    }
    // A mount root keeps its device under a bind mount, so it counts as another volume too.
    if (!request_.crossMountPoints && (entry.dev != rootDevice_ || entry.mountRoot)) {
        noteMountPoint(childPath);
        emitMarker(parent, entry, ItemFlags::mountPoint);
        return;
    }
    platform::FileDescriptor fd = fs_.openSubfolder(parent.fd->get(), entry.name.c_str());
    if (!fd && platform::meansNoDescriptors(errno) && readAhead_) {
        // Out of descriptors says nothing about the folder: the helpers give back all they
        // hold and the rest of the walk reads on its own.
        stopReadAhead();
        fd = fs_.openSubfolder(parent.fd->get(), entry.name.c_str());
    }
    if (!fd) {
        if (SafeFS::meansGone(errno)) {
            return; // vanished or replaced since the listing
        }
        if (platform::meansNoDescriptors(errno)) {
            // Not read, but not refused either: a lower bound, for the next walk to fill.
            parent.flags.insert(ItemFlags::incomplete);
            emitMarker(parent, entry, ItemFlags::incomplete);
            return;
        }
        noteDenied(childPath);
        parent.flags.insert(ItemFlags::incomplete);
        emitMarker(parent, entry, ItemFlags::denied);
        return;
    }
    struct stat status {};
    const bool known = fs_.calls().fstat(fd.get(), &status) == 0;
    if (known && !request_.crossMountPoints &&
        static_cast<std::int64_t>(status.st_dev) != rootDevice_) {
        fd.reset();
        noteMountPoint(childPath);
        emitMarker(parent, entry, ItemFlags::mountPoint);
        return;
    }
    Frame& frame = pushFrame(std::move(childPath), entry.name,
                             std::make_shared<const platform::FileDescriptor>(std::move(fd)),
                             known ? status.st_ino : 0, entry.mtime, takeIndexedChild(entry.name));
    if (readAhead_) {
        std::swap(frame.order, order_);
    }
    readAndProcess(frame);
    reportProgress(frame.path);
}

ScanWalk::Frame& ScanWalk::pushFrame(std::string path, std::string name,
                                     ReadAhead::SharedDescriptor fd, std::uint64_t inode,
                                     std::int64_t mtime, const IndexedItem* before) {
    if (depth_ == frames_.size()) {
        frames_.emplace_back();
    }
    Frame& frame = frames_[depth_++];
    frame.children.clear();
    if (before != nullptr) {
        frame.id = before->id;
        frame.before = *before;
        if (isContainer(before->kind)) {
            if (!childReads_) {
                childReads_.emplace(index_);
            }
            frame.children.load(*childReads_, before->id, path);
        }
    } else {
        frame.id = newID();
        frame.before.reset();
    }
    frame.kind = FolderAccounting::containerKind(name);
    frame.path = std::move(path);
    frame.name = std::move(name);
    frame.fd = std::move(fd);
    frame.inode = inode;
    frame.mtime = mtime;
    frame.flags = ItemFlags();
    frame.pending.clear(); // keeps its capacity for the next directory at this depth
    frame.next = 0;
    frame.totals = FolderTotals();
    return frame;
}

void ScanWalk::readAndProcess(Frame& frame) {
    // A directory of very many names is filed part by part as it is read.
    bool partsTaken = false;
    const DirectoryReader::PartTaker takePart = [&] {
        process(frame, false);
        partsTaken = true;
        return true;
    };
    filed_.clear();
    FiledListing::Tally tally(*accounting_, filed_);
    int error = reader_.read(frame.fd->get(), entries_, takePart, &tally);
    if (platform::meansNoDescriptors(error) && readAhead_ && !partsTaken) {
        stopReadAhead(); // as for an open: the helpers give back what they hold
        if (fs_.calls().lseek(frame.fd->get(), 0, SEEK_SET) == 0) {
            tally.restart();
            error = reader_.read(frame.fd->get(), entries_, takePart, &tally);
        }
    }
    if (error != 0) {
        filed_.clear(); // counted of a part never taken, like the entries of it
    }
    if (platform::meansNoDescriptors(error) || (error != 0 && partsTaken)) {
        // What was filed stays, as a lower bound.
        frame.flags.insert(ItemFlags::incomplete);
        return;
    }
    if (error != 0) {
        frame.flags.insert(ItemFlags::denied);
        noteDenied(frame.path);
        return;
    }
    process(frame, true);
    // Of the rows the folder had, only those of subfolders still to enter and of entries gone
    // are wanted from here on.
    frame.children.forgetTaken();
}

void ScanWalk::readOn(Frame& frame) {
    const std::size_t queued = frame.pending.size();
    const DirectoryReader::PartTaker takePart = [&] {
        process(frame, false);
        return true;
    };
    filed_.clear();
    FiledListing::Tally tally(*accounting_, filed_);
    if (reader_.readOn(frame.fd->get(), entries_, takePart, &tally) != 0) {
        filed_.clear();
        // What was filed stays, as a lower bound, as after any part taken.
        frame.flags.insert(ItemFlags::incomplete);
        return;
    }
    process(frame, true, queued);
}

void ScanWalk::process(Frame& frame, bool handOver, std::size_t queued) {
    // Adds to what the reader counted away of this part.
    filed_.file(*accounting_, entries_);
    takeFiled(frame, filed_, entries_);
    filed_.clear();
    if (!readAhead_ || !handOver) {
        return;
    }
    // The first folder entered is needed at once, before a helper could be ahead of the
    // walk; reading it here spares a hand-over and a wait.
    handOver_.clear();
    bool first = queued == 0;
    const auto level = static_cast<std::int64_t>(depth_) - 1;
    for (std::size_t k = queued; k < frame.pending.size(); ++k) {
        const RawEntry& entry = frame.pending[k];
        std::string path = childPathOf(frame, entry.name);
        if (entersDirectly(entry, path, level, rootDevice_) && !std::exchange(first, false)) {
            ReadAhead::Child child{frame.order, std::move(path), entry.name, level + 1,
                                   !changesOnly_};
            child.order.push_back(static_cast<std::uint32_t>(k));
            handOver_.push_back(std::move(child));
        }
    }
    readAhead_->request(frame.fd, rootDevice_, handOver_);
}

void ScanWalk::takeFiled(Frame& frame, FiledListing& filed, std::vector<RawEntry>& subfolders) {
    summary_.itemsScanned += filed.items;
    frame.flags.insert(filed.flags);
    frame.totals.add(filed.totals);
    report_.bytesAllocated = saturatingAdd(report_.bytesAllocated, filed.totals.allocated);
    for (const RawEntry& entry : filed.later) {
        if (FolderAccounting::countsInWalkOrder(entry)) {
            account(frame, entry);
        } else {
            emitEntry(frame, accounting_->unorderedRow(
                                 FolderAccounting::Folder{frame.id, frame.path}, entry));
        }
    }
    for (RawEntry& entry : subfolders) {
        frame.pending.push_back(std::move(entry));
    }
    subfolders.clear();
}

void ScanWalk::account(Frame& frame, const RawEntry& entry) {
    const std::int64_t allocatedBefore = frame.totals.allocated;
    std::optional<IndexedItem> row =
        accounting_->addEntry(frame.totals, FolderAccounting::Folder{frame.id, frame.path}, entry);
    report_.bytesAllocated =
        saturatingAdd(report_.bytesAllocated, frame.totals.allocated - allocatedBefore);
    if (row) {
        emitEntry(frame, std::move(*row));
    }
    if (hardLinks_.namesHeld() >= linkNamesHeld) {
        // A tree of very many linked files would otherwise hold all their names until the
        // commit; the index keeps them for it.
        std::vector<HardLinkName> names = hardLinks_.takeNames();
        writer_.stageLinks(names);
    }
}

const IndexedItem* ScanWalk::takeIndexedChild(const std::string& name) {
    if (!changesOnly_ || depth_ == 0) {
        return nullptr;
    }
    return frames_[depth_ - 1].children.take(name);
}

void ScanWalk::emitEntry(Frame& folder, IndexedItem row) {
    const IndexedItem* before = changesOnly_ ? folder.children.take(row.name) : nullptr;
    if (before == nullptr) {
        row.id = newID();
        emit(std::move(row));
        return;
    }
    row.id = before->id;
    if (row.flags.contains(ItemFlags::mountPoint) &&
        FolderAccounting::keepsOwnRoot(folder.totals, row, *before)) {
        keepOwnRoot(row.path, FolderTotals::of(*before));
        return;
    }
    if (IndexedChildren::unchanged(*before, row)) {
        ++summary_.rowsIndexed;
        return;
    }
    if (isContainer(before->kind)) {
        // A folder that is not entered any more: what was indexed below it leaves first.
        noteGone(row.path);
    }
    emit(std::move(row));
}

void ScanWalk::keepOwnRoot(const std::string& path, const FolderTotals& totals) {
    ++summary_.rowsIndexed;
    ownRootsKept_.add(totals);
    hardLinks_.keepRecorded(index_.hardLinkNames(path));
    if (hardLinks_.namesHeld() >= linkNamesHeld) {
        std::vector<HardLinkName> names = hardLinks_.takeNames();
        writer_.stageLinks(names);
    }
}

void ScanWalk::noteGone(std::string path) {
    gone_.push_back(std::move(path));
    if (gone_.size() >= stagingBatch) {
        writer_.stageGone(gone_);
    }
}

std::optional<IndexedItem> ScanWalk::finishTop() {
    assert(depth_ > 0);
    Frame& frame = frames_[--depth_];
    frame.children.forEachLeft(
        [&](const std::string& name) { noteGone(childPathOf(frame, name)); });
    frame.children.clear();
    if (readAhead_) {
        finished_.push_back(std::move(frame.fd));
        if (finished_.size() >= readAhead_->closingBatch()) {
            readAhead_->close(finished_);
        }
    }
    frame.fd.reset();

    IndexedItem row;
    row.id = frame.id;
    row.path = std::move(frame.path);
    row.name = std::move(frame.name);
    row.kind = frame.kind;
    row.logicalSize = frame.totals.logical;
    row.allocatedSize = frame.totals.allocated;
    row.privateSize = frame.totals.privateSize();
    row.fileCount = frame.totals.files;
    row.dev = rootDevice_;
    row.inode = frame.inode;
    row.linkCount = 1;
    row.modified = Date(static_cast<double>(frame.mtime));
    row.flags = frame.flags;
    row.scannedAt = startedAt_;
    if (depth_ == 0) {
        return row;
    }

    Frame& parent = frames_[depth_ - 1];
    row.parentID = parent.id;
    parent.totals.add(frame.totals);
    parent.flags.insert(FolderAccounting::inheritedFlags(frame.flags));
    if (frame.before && IndexedChildren::unchanged(*frame.before, row)) {
        ++summary_.rowsIndexed;
    } else {
        emit(std::move(row));
    }
    return std::nullopt;
}

void ScanWalk::commitRoot(const IndexedItem& rootRow) {
    writer_.stage(staging_);
    writer_.stageGone(gone_);
    ++summary_.rowsIndexed;
    // Roots on volumes of their own below this one count in their own walks.
    summary_.logicalBytes = saturatingAdd(
        summary_.logicalBytes, saturatingSubtract(rootRow.logicalSize, ownRootsKept_.logical));
    summary_.allocatedBytes =
        saturatingAdd(summary_.allocatedBytes,
                      saturatingSubtract(rootRow.allocatedSize, ownRootsKept_.allocated));

    const bool insideRecorded =
        std::any_of(recordedRoots_.begin(), recordedRoots_.end(), [&](const std::string& path) {
            return path != rootRow.path && PathUtil::isSameOrInside(rootRow.path, path) &&
                   reachedFrom(fs_.calls(), path, rootRow.path);
        });
    std::optional<ScanRootRecord> record;
    if (!insideRecorded) {
        record = ScanRootRecord{rootRow.path,
                                request_.kind,
                                startedAt_,
                                secondsSince(rootStarted_),
                                summary_.itemsScanned - itemsAtRootStart_,
                                summary_.deniedDirectories - deniedAtRootStart_};
    }
    writer_.commit(rootRow, std::move(record), hardLinks_.takeNames(), changesOnly_);
    if (committedRoots_ != nullptr) {
        committedRoots_->push_back(rootRow.path);
    }
}

void ScanWalk::emitMarker(Frame& parent, const RawEntry& entry, ItemFlags flag) {
    emitEntry(parent, accounting_->addMarker(parent.totals,
                                             FolderAccounting::Folder{parent.id, parent.path},
                                             entry, flag));
}

void ScanWalk::stopReadAhead() noexcept {
    finished_.clear();
    reader_.setShare({});
    readAhead_.reset();
}

void ScanWalk::abandon() noexcept {
    stopReadAhead();
    childReads_.reset();
    while (depth_ > 0) {
        frames_[--depth_].fd.reset();
    }
    staging_.clear();
    gone_.clear();
    // Whatever the writer still holds runs first: roots queued for commit before this one
    // stay committed, and rows it stages are emptied below.
    writer_.drain();
    try {
        index_.clearStaging();
    } catch (...) {
        // The next opening of the index empties it as well.
    }
}

void ScanWalk::reportProgress(const std::string& currentPath) {
    if (!progress_) {
        return;
    }
    const Instant now = settings_.clocks.monotonic();
    if (now - lastReport_ <= progressInterval) {
        return;
    }
    lastReport_ = now;
    report_.currentPath = currentPath;
    report_.itemsScanned = summary_.itemsScanned;
    report_.deniedDirectories = summary_.deniedDirectories;
    report_.elapsed = settings_.clocks.wall().secondsSince(startedAt_);
    progress_(report_);
}

void ScanWalk::finish() {
    summary_.duration = secondsSince(startInstant_);
    summary_.hardLinkTableSaturated = hardLinks_.saturated();
    if (!progress_) {
        return;
    }
    report_.currentPath.clear();
    report_.rootIndex = report_.rootCount;
    report_.itemsScanned = summary_.itemsScanned;
    report_.deniedDirectories = summary_.deniedDirectories;
    report_.elapsed = summary_.duration;
    progress_(report_);
}

std::int64_t ScanWalk::newID() {
    if (nextID_ == idLimit_) {
        nextID_ = index_.reserveIDs(idBlock);
        idLimit_ = nextID_ + idBlock;
    }
    return nextID_++;
}

void ScanWalk::emit(IndexedItem row) {
    staging_.add(std::move(row));
    emitted();
}

void ScanWalk::emitCopyOf(const IndexedItem& row) {
    staging_.copy(row);
    emitted();
}

void ScanWalk::emitted() {
    ++summary_.rowsIndexed;
    if (staging_.size() >= stagingBatch || staging_.textBytes() >= stagingBatchTextBytes) {
        writer_.stage(staging_);
    }
}

void ScanWalk::noteMountPoint(const std::string& path) {
    // A root of this walk on that volume is walked all the same.
    if (!std::binary_search(summary_.roots.begin(), summary_.roots.end(), path)) {
        summary_.skippedMountPoints.push_back(path);
    }
}

void ScanWalk::noteDenied(const std::string& path) {
    summary_.noteDenied(path);
}

bool ScanWalk::isExcluded(const std::string& path) const {
    return std::any_of(excluded_.begin(), excluded_.end(), [&](const std::string& folder) {
        return PathUtil::isSameOrInside(path, folder);
    });
}

std::string ScanWalk::childPathOf(const Frame& frame, const std::string& name) const {
    return PathUtil::join(frame.path, name);
}

double ScanWalk::secondsSince(Instant start) const {
    return std::chrono::duration<double>(settings_.clocks.monotonic() - start).count();
}

} // namespace orvane

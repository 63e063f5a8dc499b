#pragma once

#include "OrvaneStorage/FileAccess/SafeFS.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Model/IndexedItem.hpp"
#include "OrvaneStorage/Model/ScanProgress.hpp"
#include "OrvaneStorage/Model/ScanRequest.hpp"
#include "OrvaneStorage/Model/ScanSummary.hpp"
#include "OrvaneStorage/Scanner/DirectoryReader.hpp"
#include "OrvaneStorage/Scanner/Internal/FiledListing.hpp"
#include "OrvaneStorage/Scanner/Internal/FolderAccounting.hpp"
#include "OrvaneStorage/Scanner/Internal/HardLinkLedger.hpp"
#include "OrvaneStorage/Scanner/Internal/IndexWriter.hpp"
#include "OrvaneStorage/Scanner/Internal/IndexedChildren.hpp"
#include "OrvaneStorage/Scanner/Internal/ReadAhead.hpp"
#include "OrvaneStorage/Scanner/Internal/RowBatch.hpp"
#include "OrvaneStorage/Scanner/PrivateSizeMode.hpp"
#include "OrvaneStorage/Scanner/RawEntry.hpp"
#include "OrvaneStorage/Scanner/ScanBackend.hpp"
#include "OrvaneStorage/Scanner/ScanClocks.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/SystemCalls.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The state of one walk, from taking the scan gate to returning the summary; the
// scanner creates one per call and drops it afterwards.
//
// Invariants while it runs: every open directory handle belongs to a frame on the stack,
// at most one per level, or to the read-ahead helpers, at most `ReadAhead::parkLimit`
// folders and their parents, `ReadAhead::sealedDepth` for each helper walking a subtree
// whole, and a quarter as many finished folders waiting to be closed (plus the walk's batch
// of them); at most `linkNamesHeld` names of linked files wait in memory
// for a commit; rows reach the index's `staging` table 4,000 at a time and its
// `items` table only through one commit per root, both through the writer thread in the
// walk's order; the indexes a first commit leaves to follow the rows are built by the index
// once the walk is done; whatever ends the walk early (a cancellation or a database error) closes
// every handle, lets the writer finish, and empties `staging` before the gate is released.
class ScanWalk {
public:
    struct Settings {
        ScanBackend backend;
        PrivateSizeMode privateMode;
        std::shared_ptr<const platform::SystemCalls> calls;
        const ScanClocks& clocks;
        // Helper threads that open and list folders ahead of the walk; 0 reads every
        // folder on the walking thread. Either way the rows are the same.
        std::size_t readAheadThreads = 0;
        // The helpers in all while their reads wait for the disk, when more than those.
        std::size_t diskReadAheadThreads = 0;
    };

    // The names of files with several links the walk holds for its root's commit at most; it
    // hands more to the index, which keeps them for that commit.
    static constexpr std::size_t linkNamesHeld = 4000;

    // The helper threads a real scan uses, by `readAheadThreadsFor` from the processors this
    // process may run on.
    static std::size_t defaultReadAheadThreads();
    static std::size_t defaultDiskReadAheadThreads();
    // Three for every four processors the scan may run on, at most eight, whatever else keeps
    // them busy: helpers spend most of their time waiting for the kernel, and on a cold cache
    // for the disk, so what bounds a cold walk is the reads in flight, not processor time. On
    // a busy machine they also keep the scan's fair share of the processors, as other
    // parallel tools take theirs; a walk reading alone there took twice the time of one that
    // did not. Eight on eight free cores read a cold tree about a third faster than four. The
    // quarter left over is for the walk itself and the index writer: with a helper on every
    // processor the walk, which every folder passes through, is put off its processor while
    // the helpers wait for it, and six helpers on eight processors scanned a warm tree in
    // seven eighths of the time eight took, three on four and one on two did likewise, and
    // a cold one in the same time. With one processor the walk reads alone.
    static std::size_t readAheadThreadsFor(std::size_t allowedProcessors);
    // The helpers in all while their reads wait for the disk, as on a cold cache: three for
    // every processor, at most 24, and none with a single processor, as above. Blocked on the
    // disk they hardly use a processor, and it is the reads in flight that bound the walk then:
    // cold home-like trees of 330,000 and a million names took 0.70 and 0.73 of the time with
    // 24 that they took with 8, at 6 % more processor time.
    static std::size_t diskReadAheadThreadsFor(std::size_t allowedProcessors);

    ScanWalk(StorageIndex& index, const ScanRequest& request, const Settings& settings,
             const std::function<bool()>& isCancelled,
             const std::function<void(ScanProgress)>& progress);

    ScanWalk(const ScanWalk&) = delete;
    ScanWalk& operator=(const ScanWalk&) = delete;

    // Notes every name of a file with several links the walk meets in `sightings`, which
    // must outlive run(); before run().
    void noteSightingsIn(LinkSightings* sightings) { hardLinks_.noteSightingsIn(sightings); }
    // Adds the path of every root committed to `roots`, which must outlive run(); before
    // run(). An unchanged root writes no row, so its row's scan time cannot tell.
    void noteCommittedRootsIn(std::vector<std::string>* roots) { committedRoots_ = roots; }

    // Runs the walk once. Throws the index's database errors (id reservation, staging,
    // commit) unchanged; a cancellation returns normally with `cancelled` set.
    ScanSummary run();

private:
    using Instant = std::chrono::steady_clock::time_point;

    // One directory opened and not yet finished.
    struct Frame {
        std::int64_t id = 0;
        std::string path;
        std::string name;
        ReadAhead::SharedDescriptor fd;
        ItemKind kind = ItemKind::directory;
        std::uint64_t inode = 0;
        std::int64_t mtime = 0;
        ItemFlags flags;
        // Subdirectory entries still to visit, in reader order.
        std::vector<RawEntry> pending;
        std::size_t next = 0;
        FolderTotals totals;
        // When the root was indexed before: the folder's own row then, if it had one, and
        // the rows below it, which the walk writes again only where they changed.
        std::optional<IndexedItem> before;
        IndexedChildren children;
        // Its place in the walk's order, kept only while helpers read ahead.
        ReadAhead::Order order;
    };

    void resolveRoots();
    void walkRoot(const std::string& root, std::size_t rootIndex);
    // False when the walk was cancelled inside this root.
    bool walkLoop();
    // Takes the entry's name when it enters the folder.
    void visitSubdirectory(Frame& parent, RawEntry& entry);
    // `before` is the row the folder had, when the index holds the root already.
    Frame& pushFrame(std::string path, std::string name, ReadAhead::SharedDescriptor fd,
                     std::uint64_t inode, std::int64_t mtime, const IndexedItem* before);
    // The indexed row of `name` in the folder on top of the stack, taken as met; null on a
    // first walk of the root.
    const IndexedItem* takeIndexedChild(const std::string& name);
    void readAndProcess(Frame& frame);
    // Reads on the listing of `frame` from where the helper that read the first part of it
    // stopped; the subfolders it listed are queued already.
    void readOn(Frame& frame);
    // Files `entries_` into `frame`; after the walk's own read, hands the subfolders it will
    // enter to the helpers, those from `queued` on when the rest are queued already.
    void process(Frame& frame, bool handOver, std::size_t queued = 0);
    // Whether the walk enters this subdirectory of a folder at `parentLevel` rather than
    // marking it; the tests of visitSubdirectory that need no system call. Reads only what
    // stays unchanged during the walk, as helpers call it too.
    bool entersDirectly(const RawEntry& entry, const std::string& childPath,
                        std::int64_t parentLevel, std::int64_t rootDevice) const;
    // The same tests but the exclusions, which alone need the child's path.
    bool entersUnlessExcluded(const RawEntry& entry, std::int64_t parentLevel,
                              std::int64_t rootDevice) const;
    // Enters the folder at `order_` a helper read ahead, when it is the one listed, taking
    // the entry's name; false otherwise, the entry left as it was.
    bool enterReadAhead(RawEntry& entry);
    // Takes what the thread that read a part of `frame` filed, and its subfolders, left in
    // `subfolders`, which it empties: the rows get ids and the files with several links are
    // counted here, in the order they were listed, so the rows are those of a walk that
    // files every entry itself.
    void takeFiled(Frame& frame, FiledListing& filed, std::vector<RawEntry>& subfolders);
    // Takes the subtree a helper walked whole of the subfolder listed as `entry` of `parent`
    // (ScanWalkSealed.cpp): its rows get their ids and the files with several links below it
    // count here, in the walk's order, so the rows are those of a walk that read it itself.
    void takeSealed(Frame& parent, const RawEntry& entry, SealedSubtree& sealed);
    void account(Frame& frame, const RawEntry& entry);
    // Pops the top frame and hands its row to its parent and the staging buffer; the
    // root's row is returned instead, held for the commit.
    std::optional<IndexedItem> finishTop();
    void commitRoot(const IndexedItem& rootRow);
    // The row of a directory the walk does not enter, under `parent`.
    void emitMarker(Frame& parent, const RawEntry& entry, ItemFlags flag);
    // Closes every descriptor the helpers hold or were to close, and ends them.
    void stopReadAhead() noexcept;
    void abandon() noexcept;
    void reportProgress(const std::string& currentPath);
    void finish();

    std::int64_t newID();
    void emit(IndexedItem row);
    // emit for a row that stays its maker's to free.
    void emitCopyOf(const IndexedItem& row);
    // Counts the row just staged and hands the batch over once it is full.
    void emitted();
    // A row of an entry of `folder` that is not a folder entered: emitted with a new id on a
    // first walk; otherwise with the id of the row it replaces, and only when it changed.
    void emitEntry(Frame& folder, IndexedItem row);
    // The row of `path` and everything below it leave at the commit.
    void noteGone(std::string path);
    // The folder at `path`, a root on a volume of its own holding `totals`, stays as its own
    // walk left it, with the names of linked files recorded below it.
    void keepOwnRoot(const std::string& path, const FolderTotals& totals);
    void noteDenied(const std::string& path);
    void noteMountPoint(const std::string& path);
    bool isExcluded(const std::string& path) const;
    std::string childPathOf(const Frame& frame, const std::string& name) const;
    double secondsSince(Instant start) const;

    StorageIndex& index_;
    const ScanRequest& request_;
    const Settings& settings_;
    const std::function<bool()>& isCancelled_;
    const std::function<void(ScanProgress)>& progress_;

    ScanSummary summary_;
    ScanProgress report_;
    Date startedAt_;
    Instant startInstant_;
    Instant lastReport_;

    std::vector<std::string> excluded_;
    std::vector<std::string> recordedRoots_;

    SafeFS fs_;
    // Present from the walk's start, which dates every row.
    std::optional<FolderAccounting> accounting_;
    DirectoryReader reader_;
    std::vector<RawEntry> entries_;
    // What the walk files of the folders it reads itself.
    FiledListing filed_;
    HardLinkLedger hardLinks_;
    std::vector<std::string>* committedRoots_ = nullptr;
    RowBatch staging_;
    std::vector<std::string> gone_;
    // The root being walked has a row already, so rows keep their ids and only the rows
    // that changed are written.
    bool changesOnly_ = false;
    // Reads the rows below each folder entered in such a root; made at the first.
    std::optional<StorageIndex::ChildReads> childReads_;
    std::int64_t nextID_ = 0;
    std::int64_t idLimit_ = 0;
    // Of the root being walked.
    std::int64_t rootDevice_ = 0;
    Instant rootStarted_;
    // What the roots on volumes of their own below it, kept as they were, hold.
    FolderTotals ownRootsKept_;
    std::int64_t itemsAtRootStart_ = 0;
    std::int64_t deniedAtRootStart_ = 0;

    // The stack: frames_[0, depth_) are live; the rest keep their buffers for reuse. A
    // deque, so that growing it leaves references to live frames valid.
    std::deque<Frame> frames_;
    std::size_t depth_ = 0;

    // Present while a walk with helpers runs; dropped (closing all it holds) when it ends.
    std::optional<ReadAhead> readAhead_;
    std::vector<ReadAhead::Child> handOver_;
    // The place of the folder being visited, kept with its room between folders.
    ReadAhead::Order order_;
    // Folders finished, to be closed by the helpers a few at a time.
    std::vector<ReadAhead::SharedDescriptor> finished_;
    // The ids of a sealed subtree's positions, kept with their room between subtrees.
    std::vector<std::int64_t> sealedIDs_;

    // Last: its thread finishes every queued job before anything above goes away.
    IndexWriter writer_;
};

} // namespace orvane

#pragma once

#include "OrvaneStorage/FileAccess/SafeFS.hpp"
#include "OrvaneStorage/Scanner/DirectoryReader.hpp"
#include "OrvaneStorage/Scanner/Internal/BriefLock.hpp"
#include "OrvaneStorage/Scanner/Internal/FiledListing.hpp"
#include "OrvaneStorage/Scanner/Internal/FolderAccounting.hpp"
#include "OrvaneStorage/Scanner/Internal/SealedSubtree.hpp"
#include "OrvaneStorage/Scanner/Internal/WalkOrder.hpp"
#include "OrvaneStorage/Scanner/PrivateSizeMode.hpp"
#include "OrvaneStorage/Scanner/RawEntry.hpp"
#include "OrvaneStorage/Scanner/ScanBackend.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/SystemCalls.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

namespace orvane {

// Opens and lists, on a few helper threads, the folders a walk is about to enter, so that
// the kernel work of many folders runs side by side while the walk itself stays on one
// thread and decides everything in its own order. A helper that has listed a folder goes on
// into the first subfolder the walk will enter, which the walk reaches next, and queues the
// others; a helper looking for work starts the queued folder the walk will reach first. The
// lock is held for little more than moving a folder from one stage to the next. Each folder is
// opened relative to its parent's descriptor, shared with the walk, without following links and
// examined with the walk's own system calls, then parked until the walk takes it. A walk that
// reaches a folder still being read reads the next queued folders itself meanwhile, as one more
// helper, and sleeps only when none may start. At most `parkLimit` folders are parked or being
// read, fewer when the process has fewer descriptors to spare, and none is started over
// `entryBudget` parked entries' room, so memory and descriptors stay bounded however large the
// tree. A helper that runs out of descriptors leaves the folder to the walk, which reads it itself.
// While the reads wait for the disk, as on a cold cache, more helpers read beside them: what
// bounds a walk then is the reads in flight, not the processors, where a warm walk keeps to the
// few that leave the walk and the index writer their processors. Where the walk writes every row
// anew (a first walk of its root), a helper goes on into the subfolders of what it read itself,
// depth first, and parks the whole subtree as one (SealedSubtree), which the walk takes in one
// step: the walk's work then grows with the subtrees, not the folders. The names of a wide folder's
// listing are examined in slices by every helper free to take one, beside the reader that listed
// them: the walk cannot pass the folder before its listing is whole, and helpers that have read
// everything else the walk has shown them would otherwise wait for that one reader. Destroying it
// stops the helpers and closes everything parked.
class ReadAhead {
public:
    // A wide window keeps many folders opening at once, which is what a cold cache needs:
    // 4,096 folders in flight read a cold tree of 196,000 entries in three quarters of the
    // time 1,024 take, at about 5 MiB more on a million entries. The entry budget (room for
    // about 4 MiB of entries, more with long names) bounds the rest, however large the tree;
    // it counts the room each parked list holds, not only the names in it, since a list
    // given back by the walk keeps the room of the larger folder it held before.
    static constexpr std::size_t parkLimit = 4096;
    static constexpr std::size_t entryBudget = 32768;
    // The names a reader that files what it reads holds at most before filing them.
    static constexpr std::size_t filedPart = 1024;
    // A helper that reads a folder it may seal goes on into its subfolders itself and hands
    // the walk the whole subtree at once, while it stays within these: the names listed, the
    // rows and names of linked files held, and the folders open at once. Past them what it
    // read is parked folder by folder, the subtrees it finished whole, and the rest queued, so
    // nothing is read twice; a large tree is shared out in pieces of about this size. Small
    // pieces keep the one the walk needs next short: on a home-like tree of 330,000 names
    // pieces of 256 names took five sixths of the time pieces of 4,096 took, and of 128 alike.
    static constexpr std::int64_t sealedNames = 256;
    static constexpr std::size_t sealedRoom = 128;
    static constexpr std::size_t sealedDepth = 48;
    // A folder with more entries than this left to the walk (files that get rows, or have
    // several links) is parked as far as it was read and read on by the walk itself, part by
    // part: filed ahead, the entries of a few wide folders read side by side would wait whole,
    // tens of MiB with a row per entry.
    static constexpr std::size_t mostLeftToWalk = filedPart;

    // A folder's place in the walk; sorted, these are the order the walk enters folders.
    using Order = WalkOrder;

    // Whether the walk enters this subfolder of a folder at `parentLevel` (the root is at
    // 0) under a root on `rootDevice`. Called on helper threads: it must read only what
    // stays unchanged for the whole walk.
    using Enters = std::function<bool(const RawEntry& entry, const std::string& path,
                                      std::int64_t parentLevel, std::int64_t rootDevice)>;

    // An open folder shared by the walk and the helpers still to open its subfolders; it
    // closes when the last of them lets go.
    using SharedDescriptor = std::shared_ptr<const platform::FileDescriptor>;

    // A folder read ahead: its open descriptor, its status and its entries; when the
    // helpers file what they read, `entries` holds only the subfolders and `filed` the rest.
    struct Folder {
        // Its path, as it was asked for: made by the helper that queued it, so that the walk,
        // which every folder passes through, neither joins nor copies it.
        std::string path;
        SharedDescriptor fd;
        struct stat status {};
        std::vector<RawEntry> entries;
        std::optional<FiledListing> filed;
        // Whether the reader still asked for the file flags after this read.
        bool extended = true;
        // Whether the listing goes on past what was filed: the walk reads the rest itself, from
        // the descriptor's position, rather than all of it again.
        bool unfinished = false;
        // Everything below the folder, when a helper walked it whole; the folder is then not
        // open, and its listing is in the subtree.
        std::unique_ptr<SealedSubtree> sealed;
        // The reader that read it, which frees the subtree once the walk has taken it: a block
        // freed on another thread takes the lock of its maker's heap, and the maker's own
        // allocations wait for it meanwhile.
        std::size_t maker = 0;
    };

    // One subfolder to read.
    struct Child {
        Order order;
        std::string path;
        std::string name;
        std::int64_t level = 0;
        // Whether a helper may hand it over sealed, with everything below it: only where the
        // walk writes every row anew, as a first walk of its root does.
        bool seals = false;
    };

    // With `accounting`, which must outlive it, each folder's listing is filed by the
    // thread that read it (FiledListing), so that the walk's work per folder does not grow
    // with its entries; without, the walk gets every entry. While reads wait for the disk,
    // `diskThreads` helpers read in all, when that is more than `threads`.
    ReadAhead(std::size_t threads, ScanBackend backend, PrivateSizeMode privateMode,
              std::shared_ptr<const platform::SystemCalls> calls, Enters enters,
              const FolderAccounting* accounting = nullptr, std::size_t diskThreads = 0);

    // How often a thread that reads asks whether its reads waited for the disk, and how long
    // after the last that did the helpers beyond `threads` go on reading.
    static constexpr std::chrono::milliseconds diskCheckInterval{10};
    static constexpr std::chrono::milliseconds diskReadsLast{50};
    ~ReadAhead();

    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Queues subfolders of the folder open as `parent`, which the walk listed itself.
    void request(const SharedDescriptor& parent, std::int64_t rootDevice,
                 std::vector<Child>& children);

    // Hands folders the walk has finished to the helpers to close, leaving `finished`
    // empty: closing a directory costs a system call that the walk, which every folder
    // passes through, is better spared.
    void close(std::vector<SharedDescriptor>& finished);
    // How many finished folders the walk gathers before it hands them over.
    std::size_t closingBatch() const { return std::max<std::size_t>(1, closingLimit_ / 4); }

    // Takes back an entry list the walk has finished with, for a helper to read the next
    // folder into, leaving `entries` empty. Fresh lists would have each helper's allocator
    // grow and give back pages all the time, and every page it takes again is a fault. What
    // the list still holds is freed by the helper that empties it, in the heaps of the threads
    // that read it.
    void recycle(std::vector<RawEntry>& entries);
    // Takes the sealed subtree of a folder the walk has taken, for the helper that made it to
    // free: its rows were made there, and freeing them on any other thread would wait for
    // that helper's heap.
    void dispose(Folder& folder);

    // Examines the large batches of names a reader lists beside the helpers, for the walk's own
    // reader; valid while this lives.
    DirectoryReader::Share share();

    // The folder at `order`, waiting while a helper reads it; nothing when it was not
    // read ahead, is still queued (the walk reads it sooner itself) or could not be read,
    // in which case the walk reads it as it would without helpers. Everything before
    // `order` is dropped: the walk never goes back.
    std::optional<Folder> take(const Order& order);

private:
    enum class Stage { queued, reading, parked, failed };
    struct Slot {
        Stage stage = Stage::queued;
        // Set when the walk passed the folder while a helper read it: the helper that
        // reads it then frees it.
        bool passed = false;
        SharedDescriptor parent;
        std::string path;
        std::string name;
        std::int64_t level = 0;
        std::int64_t rootDevice = 0;
        bool seals = false;
        // Once parked: a queued slot, of which the window may hold tens of thousands, keeps
        // only what reading it needs.
        std::unique_ptr<Folder> folder;
        // The room `folder` holds, in entries, while it is parked.
        std::size_t room = 0;
    };
    using Slots = std::map<Order, Slot>;
    using SlotNode = Slots::node_type;
    // The queued folders, first in the walk's order first, each with its slot, so that a
    // helper starts one without searching for it.
    using Queue = std::map<Order, Slots::iterator>;

    // A reader with the list it reads into before filing, one per thread that reads, and
    // the slots it frees for the walk.
    struct Reader {
        Reader(DirectoryReader directoryReader, std::size_t number)
            : reader(std::move(directoryReader)), index(number) {}

        DirectoryReader reader;
        // Its place among the readers: the helpers' first, the walk's last.
        std::size_t index;
        std::vector<RawEntry> scratch;
        // When it next asks whether its thread's reads waited for the disk, the blocks its
        // thread had read from the disk when it last asked, and whether it had read any since
        // the time before.
        std::chrono::steady_clock::time_point diskCheck{};
        long blocksRead = -1;
        bool readAtLastLook = false;
        std::vector<SlotNode> unfreed;
        std::vector<std::unique_ptr<SealedSubtree>> unfreedSealed;
        // Lists the folders of a subtree being sealed were read into, for the next ones.
        std::vector<std::vector<RawEntry>> lists;

        // One of `lists`, or an empty list when none is kept.
        std::vector<RawEntry> takeList();
        // Keeps `list`, emptied, in `lists` unless enough are kept or it grew wide.
        void keepList(std::vector<RawEntry>& list);
    };
    // One helper's walk of a subtree it seals (ReadAheadSealing.cpp).
    class Sealing;

    // A batch of names being examined in slices, by the reader that listed it and the helpers
    // that take a slice (ReadAheadExamination.cpp).
    struct Examination;
    static constexpr std::size_t examinedSlice = 256;

    // Starts the next helper, which first makes room for `descriptorRoom` descriptors when
    // that is not 0; under the lock once the walk has begun.
    void startHelper(std::size_t descriptorRoom);
    void work(const std::stop_token& stop, std::size_t index);
    // Notes, now and then, whether the reads of `reader`'s thread waited for the disk, and lets
    // the helpers beyond `threads` read while reads did lately; called with the lock free.
    void noteDiskReads(Reader& reader);
    // Whether helper `index` may read now: those beyond `threads` only while reads wait for the
    // disk. Under the lock.
    bool reads(std::size_t index) const { return index < baseThreads_ || diskBound_; }
    // The helpers that may read now; under the lock.
    std::size_t reading() const { return diskBound_ ? threads_.size() : baseThreads_; }
    // Examines `records` as `reader` would, in slices that idle helpers share; called with the
    // lock free.
    int examineShared(DirectoryReader& reader, int fd,
                      std::span<const platform::DirectoryRecord> records, bool extended,
                      std::vector<RawEntry>& entries);
    // Whether a batch has slices no one has taken; under the lock.
    bool examinationWaiting() const { return !examinations_.empty(); }
    // Takes slices of the first batch with slices left while any are, with `reader`, releasing
    // the lock meanwhile; called and returns under the lock.
    void helpExamine(std::unique_lock<BriefLock>& guard, Reader& reader);
    // Forgets a batch whose slices are all taken; under the lock.
    void retire(const std::shared_ptr<Examination>& examination);
    // Whether a helper may start the first queued folder now; under the lock.
    bool mayStart() const;
    // Whether a helper that ran into the bounds and sleeps may start again: only once the
    // walk has taken a quarter of what is held, so that helpers read in runs instead of
    // being woken for every folder the walk takes, each wake-up a trip through the kernel.
    bool mayResume() const;
    // Puts folders parked farthest ahead in the walk's order back in the queue, their
    // contents into `evicted` to be freed outside the lock, until helpers may resume;
    // returns how many. The walk calls it, under the lock, when it meets a folder no helper
    // has started while the bounds keep every helper waiting: the window is full of folders
    // read far ahead (the subfolders of a wide folder, say), and the walk would otherwise
    // read everything before them alone.
    std::size_t makeRoom(std::vector<std::unique_ptr<Folder>>& evicted);
    // Reads the first queued folder with `reader`, releasing the lock meanwhile, and parks
    // it with its subfolders queued; called and returns under the lock. A helper, which
    // passes its `stop`, goes on into the first subfolder of each folder it read while the
    // bounds allow; the walk, which passes none, reads one folder only.
    void readNext(std::unique_lock<BriefLock>& guard, Reader& reader, const std::stop_token* stop);
    // Reads and parks the folder at `place`; returns the subfolder to read next when a
    // helper, which passes its `stop`, goes on. A helper seals what it may.
    std::optional<Slots::iterator> readAt(std::unique_lock<BriefLock>& guard, Reader& reader,
                                          Slots::iterator place, const std::stop_token* stop);
    // Reads the subfolder `name` of the folder open as `parent` into `entries`, a list to reuse,
    // or, when filing, into the reader's own list, filing into `later`, another list to reuse.
    std::optional<Folder> readOne(int parent, const std::string& name, Reader& reader,
                                  std::vector<RawEntry> entries, std::vector<RawEntry> later) const;
    // A list given back by the walk, or an empty one; under the lock.
    std::vector<RawEntry> takeSpare();
    // Queues the subfolders the walk will enter of a folder a helper has read.
    std::vector<Child> childrenOf(const Order& order, const Slot& job, const Folder& folder) const;
    // Subfolders to queue, made ready outside the lock so that queueing them under it
    // allocates nothing; what `enqueue` leaves in it had been queued already. Both hold
    // the same folders.
    struct Batch {
        Slots slots;
        Queue queued;
    };
    static Batch prepare(const SharedDescriptor& parent, std::int64_t rootDevice,
                         std::vector<Child>& children);
    // Goes on from `folder`, which a helper read for `job` at `order`, into everything below
    // it while the bounds for a sealed subtree hold (ReadAheadSealing.cpp). Returns the whole
    // subtree when it was walked whole; otherwise fills `published` with what was read below the
    // folder, parked, and its subfolders not read, queued, and leaves `folder` as it was read.
    std::unique_ptr<SealedSubtree> seal(Reader& reader, const Order& order, const Slot& job,
                                        Folder& folder, Batch& published,
                                        const std::stop_token& stop) const;
    // Adds what `seal` published under the lock, after `next`, which comes after all of it;
    // returns how many helpers to wake.
    std::size_t publish(Batch& published, Slots::iterator next);
    // Adds the batch to the queue under the lock; returns how many helpers to wake. The
    // subfolders of one folder follow one another in the walk's order, so one search
    // places them all; `next` is the slot they go before when the caller knows it.
    std::size_t enqueue(Batch& batch, std::optional<Slots::iterator> next = std::nullopt);
    // Forgets a slot under the lock; the caller frees it once the lock is let go.
    void drop(Slots::iterator slot, std::vector<SlotNode>& dropped);

    SafeFS fs_;
    Enters enters_;
    const FolderAccounting* accounting_;
    const ScanBackend backend_;
    const PrivateSizeMode privateMode_;
    BriefLock lock_;
    // Helpers wait on `work_`, the walk on `done_`; each side is woken only when the other
    // has something for it, since every wake-up costs a switch into the kernel.
    std::condition_variable_any work_;
    std::condition_variable_any done_;
    // Helpers waiting on `work_`.
    std::size_t idle_ = 0;
    // The helpers that read whatever the reads wait for, and those in all: the others start the
    // first time reads wait for the disk, and then wait on `disk_` while no read did lately.
    const std::size_t baseThreads_;
    const std::size_t allThreads_;
    bool diskBound_ = false;
    // Set once the helpers are being stopped: none starts after it.
    bool stopping_ = false;
    std::condition_variable_any disk_;
    // When a read last waited for the disk, in steady clock ticks.
    std::atomic<std::chrono::steady_clock::rep> lastDiskRead_{0};
    Slots slots_;
    Queue queued_;
    // Slots the walk passed while they were read, until their helper is done.
    std::vector<SlotNode> passed_;
    // Descriptors the walk is done with, for the next helper to close.
    std::vector<SharedDescriptor> closing_;
    // Slots the walk is done with, their descriptors let go, for the next helper to free:
    // most were made on helpers, and freeing another thread's blocks waits for that
    // thread's heap, which the walk, that every folder passes through, is better spared.
    std::vector<SlotNode> unfreed_;
    // Those the walk dropped since it last took the lock; the walk's alone.
    std::vector<SlotNode> dropped_;
    // Entry lists to read into, as the walk gave them back, with room for at most
    // `spareEntries` in all; and those it gave back since it last took the lock (the walk's
    // alone).
    static constexpr std::size_t spareEntries = entryBudget / 2;
    std::vector<std::vector<RawEntry>> spare_;
    std::size_t spareRoom_ = 0;
    std::vector<std::vector<RawEntry>> returned_;
    // Sealed subtrees the walk has taken, for the helper that made each to free, by its
    // reader's index; and those it took since it last took the lock (the walk's alone).
    // Their room in all at most, in rows: about what one batch of staged rows holds.
    static constexpr std::size_t unfreedSealedHeld = 4096;
    std::vector<std::vector<std::unique_ptr<SealedSubtree>>> unfreedSealed_;
    std::size_t unfreedSealedRoom_ = 0;
    std::vector<std::pair<std::size_t, std::unique_ptr<SealedSubtree>>> disposed_;
    // Batches with slices no one has taken yet, first come first; the readers that listed them
    // wait on `examined_` for the slices others took.
    std::vector<std::shared_ptr<Examination>> examinations_;
    std::condition_variable_any examined_;
    // The folder the walk is waiting for, when it is waiting.
    std::optional<Order> awaited_;
    // Folders being read or parked, and the entries parked.
    std::size_t held_ = 0;
    std::size_t parkedEntries_ = 0;
    // At most parkLimit, and half the descriptors the process had to spare at the start.
    std::size_t heldLimit_ = parkLimit;
    // The folders a helper walking a subtree whole holds open at most: sealedDepth, fewer
    // when the process has few descriptors to spare.
    std::size_t sealingDepth_ = sealedDepth;
    // Descriptors waiting in `closing_`, at most; beyond that the walk closes them itself.
    std::size_t closingLimit_ = parkLimit / 4;
    // Reads the folders the walk reads ahead while it waits. Not the walk's own reader: one
    // that stops asking for file flags would then stop sooner than without helpers.
    Reader walkReader_;
    std::vector<std::jthread> threads_; // last: stopped and joined before the rest goes away
};

} // namespace orvane

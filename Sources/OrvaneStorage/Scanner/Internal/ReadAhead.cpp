#include "OrvaneStorage/Scanner/Internal/ReadAhead.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "Platform/DescriptorBudget.hpp"
#include "Platform/ThreadName.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <system_error>
#include <utility>

namespace orvane {

ReadAhead::ReadAhead(std::size_t threads, ScanBackend backend, PrivateSizeMode privateMode,
                     std::shared_ptr<const platform::SystemCalls> calls, Enters enters,
                     const FolderAccounting* accounting, std::size_t diskThreads)
    : fs_(std::move(calls)), enters_(std::move(enters)), accounting_(accounting), backend_(backend),
      privateMode_(privateMode), baseThreads_(threads), allThreads_(std::max(threads, diskThreads)),
      unfreedSealed_(allThreads_ + 1),
      walkReader_(DirectoryReader(backend, privateMode, fs_.sharedCalls()), allThreads_) {
    if (accounting_ != nullptr) {
        walkReader_.reader.setPartSize(filedPart);
    }
    walkReader_.reader.setShare(share());
    // A folder held here keeps its own descriptor and, while its subfolders wait, its
    // parent's; finished folders wait to be closed, up to a quarter of that many and the
    // walk's batch; the walk needs one per level and the index and reader a few more, so
    // the helpers' share stays below what is left after that reserve and the folders the
    // helpers walking subtrees whole hold open, a fifth of what is spare at most. Those that
    // read only while the reads wait for the disk count too.
    constexpr std::size_t reserve = 32;
    const std::size_t helpers = std::max<std::size_t>(allThreads_, 1);
    const std::size_t spare = platform::descriptorsAvailable(
        fs_.calls(), 3 * parkLimit + reserve + helpers * sealedDepth);
    sealingDepth_ = std::min(sealedDepth, spare / 5 / helpers);
    const std::size_t kept = reserve + allThreads_ * sealingDepth_;
    heldLimit_ = std::min(parkLimit, spare > kept ? (spare - kept) * 2 / 5 : 0);
    closingLimit_ = heldLimit_ / 4;
    threads_.reserve(allThreads_);
    for (std::size_t k = 0; k < baseThreads_; ++k) {
        // The first helper makes room for every descriptor they may hold before it reads:
        // the table then grows once, while the walk lists its root, instead of doubling
        // several times over with every opener waiting for it.
        startHelper(k == 0 ? kept + 2 * heldLimit_ + closingLimit_ : 0);
    }
}

void ReadAhead::startHelper(std::size_t descriptorRoom) {
    const std::size_t index = threads_.size();
    threads_.emplace_back([this, descriptorRoom, index](const std::stop_token& stop) {
        if (descriptorRoom > 0) {
            platform::makeRoomForDescriptors(descriptorRoom);
        }
        work(stop, index);
    });
}

ReadAhead::~ReadAhead() {
    {
        // No helper starts from here on, so the list stays as it is.
        const std::lock_guard<BriefLock> guard(lock_);
        stopping_ = true;
    }
    for (std::jthread& thread : threads_) {
        thread.request_stop();
    }
    work_.notify_all();
    for (std::jthread& thread : threads_) {
        thread.join();
    }
}

void ReadAhead::request(const SharedDescriptor& parent, std::int64_t rootDevice,
                        std::vector<Child>& children) {
    if (children.empty() || baseThreads_ == 0) {
        return;
    }
    Batch batch = prepare(parent, rootDevice, children);
    std::size_t wake = 0;
    {
        const std::lock_guard<BriefLock> guard(lock_);
        wake = enqueue(batch);
    }
    for (std::size_t k = 0; k < wake; ++k) {
        work_.notify_one();
    }
}

ReadAhead::Batch ReadAhead::prepare(const SharedDescriptor& parent, std::int64_t rootDevice,
                                    std::vector<Child>& children) {
    Batch batch;
    for (Child& child : children) {
        const auto [slot, fresh] = batch.slots.try_emplace(child.order);
        if (fresh) {
            slot->second.parent = parent;
            slot->second.path = std::move(child.path);
            slot->second.name = std::move(child.name);
            slot->second.level = child.level;
            slot->second.rootDevice = rootDevice;
            slot->second.seals = child.seals;
            batch.queued.try_emplace(std::move(child.order));
        }
    }
    return batch;
}

std::size_t ReadAhead::enqueue(Batch& batch, std::optional<Slots::iterator> next) {
    if (batch.slots.empty()) {
        return 0;
    }
    // Moves the nodes made outside the lock; what stays behind was queued already. Nothing
    // lies between two subfolders of one folder in the walk's order, so the slot and the
    // queued folder that follow the first of them follow all of them.
    const Order& first = batch.slots.begin()->first;
    const auto slotsAfter = next ? *next : slots_.lower_bound(first);
    const auto queuedAfter = queued_.lower_bound(first);
    std::size_t added = 0;
    for (auto slot = batch.slots.begin(); slot != batch.slots.end();) {
        SlotNode node = batch.slots.extract(slot++);
        const auto placed = slots_.insert(slotsAfter, std::move(node));
        if (!node.empty()) {
            batch.slots.insert(std::move(node));
            continue;
        }
        auto queued = batch.queued.extract(placed->first);
        queued.mapped() = placed;
        queued_.insert(queuedAfter, std::move(queued));
        ++added;
    }
    return mayResume() ? std::min(idle_, added) : 0;
}

void ReadAhead::drop(Slots::iterator slot, std::vector<SlotNode>& dropped) {
    switch (slot->second.stage) {
    case Stage::queued:
        queued_.erase(slot->first);
        break;
    case Stage::parked:
        parkedEntries_ -= slot->second.room;
        --held_;
        break;
    case Stage::reading:
        // Its helper still fills it: that helper frees it.
        --held_;
        slot->second.passed = true;
        passed_.push_back(slots_.extract(slot));
        return;
    case Stage::failed:
        --held_;
        break;
    }
    dropped.push_back(slots_.extract(slot));
}

void ReadAhead::dispose(Folder& folder) {
    disposed_.emplace_back(folder.maker, std::move(folder.sealed));
}

void ReadAhead::recycle(std::vector<RawEntry>& entries) {
    // A list grown by a wide folder would hold its memory for good.
    constexpr std::size_t largest = 1024;
    if (entries.capacity() > 0 && entries.capacity() <= largest) {
        returned_.push_back(std::move(entries));
    }
    entries = {};
}

std::optional<ReadAhead::Folder> ReadAhead::take(const Order& order) {
    std::unique_lock<BriefLock> guard(lock_);
    if (unfreed_.empty()) {
        unfreed_.swap(dropped_);
    } else {
        unfreed_.insert(unfreed_.end(), std::make_move_iterator(dropped_.begin()),
                        std::make_move_iterator(dropped_.end()));
        dropped_.clear();
    }
    const std::size_t heldBefore = held_;
    for (auto& [maker, sealed] : disposed_) {
        unfreedSealedRoom_ += sealed->room();
        unfreedSealed_[maker].push_back(std::move(sealed));
    }
    disposed_.clear();
    // While their helpers do not read, the walk frees them itself (disposed_ is its own): a
    // bound however long the helpers wait.
    if (unfreedSealedRoom_ > unfreedSealedHeld) {
        for (std::vector<std::unique_ptr<SealedSubtree>>& made : unfreedSealed_) {
            for (std::unique_ptr<SealedSubtree>& sealed : made) {
                disposed_.emplace_back(0, std::move(sealed));
            }
            made.clear();
        }
        unfreedSealedRoom_ = 0;
    }
    for (std::vector<RawEntry>& entries : returned_) {
        if (spareRoom_ + entries.capacity() > spareEntries) {
            break;
        }
        spareRoom_ += entries.capacity();
        spare_.push_back(std::move(entries));
    }
    // Whatever lies before this folder was skipped by the walk and will not be asked for,
    // so the folder, when it is here, comes first.
    while (!slots_.empty() && slots_.begin()->first < order) {
        drop(slots_.begin(), dropped_);
    }
    std::optional<Folder> folder;
    if (!slots_.empty() && slots_.begin()->first == order) {
        const auto slot = slots_.begin();
        if (slot->second.stage == Stage::reading) {
            // Rather than sleep until a helper has read it, the walk reads the folders
            // queued after it meanwhile, as one more helper: no wake-up to wait for, and
            // the work is needed soon anyway.
            while (slot->second.stage == Stage::reading && mayStart()) {
                readNext(guard, walkReader_, nullptr);
            }
            awaited_ = order;
            done_.wait(guard, [&] { return slot->second.stage != Stage::reading; });
            awaited_.reset();
        }
        if (slot->second.stage == Stage::parked) {
            parkedEntries_ -= slot->second.room;
            slot->second.stage = Stage::failed; // counted out below like any held slot
            folder = std::move(*slot->second.folder);
        }
        drop(slot, dropped_);
    }
    // Not read ahead while every helper waits for the walk to take what is held: what is
    // held lies far ahead, and makes room for what the walk reaches first.
    std::vector<std::unique_ptr<Folder>> evicted;
    std::size_t wake = 0;
    if (!folder && idle_ >= reading() && !queued_.empty() && !mayResume()) {
        wake = std::min(idle_, makeRoom(evicted));
    } else if (held_ < heldBefore && idle_ > 0 && mayResume()) {
        // A helper held back by the bound may start again.
        wake = 1;
    }
    guard.unlock();
    // Closed now, as if the slots were freed here.
    for (SlotNode& node : dropped_) {
        node.mapped().parent.reset();
        if (node.mapped().folder) {
            node.mapped().folder->fd.reset();
        }
    }
    returned_.clear();
    disposed_.clear();
    evicted.clear();
    for (std::size_t k = 0; k < wake; ++k) {
        work_.notify_one();
    }
    return folder;
}

void ReadAhead::close(std::vector<SharedDescriptor>& finished) {
    std::vector<SharedDescriptor> overdue;
    {
        const std::lock_guard<BriefLock> guard(lock_);
        closing_.insert(closing_.end(), std::make_move_iterator(finished.begin()),
                        std::make_move_iterator(finished.end()));
        // Helpers with nothing to read close nothing either: past the bound the caller
        // closes what waits, so descriptors stay bounded.
        if (closing_.size() > closingLimit_) {
            overdue.swap(closing_);
        }
    }
    finished.clear();
}

void ReadAhead::work(const std::stop_token& stop, std::size_t index) {
    platform::setCurrentThreadName("scan read-ahead");
    Reader reader(DirectoryReader(backend_, privateMode_, fs_.sharedCalls()), index);
    if (accounting_ != nullptr) {
        reader.reader.setPartSize(filedPart);
    }
    reader.reader.setShare(share());
    std::unique_lock<BriefLock> guard(lock_);
    for (;;) {
        if (!reads(index)) {
            disk_.wait(guard, stop, [&] { return reads(index); });
        } else if (!mayStart() && !examinationWaiting()) {
            ++idle_;
            work_.wait(guard, stop,
                       [&] { return mayResume() || examinationWaiting() || !reads(index); });
            --idle_;
            if (!reads(index)) {
                work_.notify_one(); // a wake-up meant for a helper that reads
            }
        } else {
            if (stop.stop_requested()) {
                return;
            }
            // A wide listing first: some reader, most often the walk, waits for it whole.
            if (examinationWaiting()) {
                helpExamine(guard, reader);
            } else {
                readNext(guard, reader, &stop);
            }
            continue;
        }
        if (stop.stop_requested()) {
            return;
        }
    }
}

void ReadAhead::noteDiskReads(Reader& reader) {
    if (allThreads_ <= baseThreads_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now < reader.diskCheck) {
        return;
    }
    reader.diskCheck = now + diskCheckInterval;
    struct rusage usage {};
    if (fs_.calls().getrusage(RUSAGE_THREAD, &usage) != 0) {
        return;
    }
    // The first look only takes the count: what the thread read before it (the walk's thread
    // opened the index) tells nothing of the folders. Reads at two looks in a row are the
    // disk's pace; a few blocks the cache had let go of, met once, are not.
    const long before = std::exchange(reader.blocksRead, usage.ru_inblock);
    const bool read = before >= 0 && usage.ru_inblock > before;
    const bool waited = read && reader.readAtLastLook;
    reader.readAtLastLook = read;
    const auto ticks = now.time_since_epoch().count();
    if (waited) {
        lastDiskRead_.store(ticks, std::memory_order_relaxed);
    }
    const bool lately =
        ticks - lastDiskRead_.load(std::memory_order_relaxed) <=
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(diskReadsLast).count();
    std::unique_lock<BriefLock> guard(lock_);
    if (lately == diskBound_) {
        return;
    }
    diskBound_ = lately;
    // Started the first time they are needed: helpers that wait unused slowed a warm walk on a
    // machine whose every core ran background work by a tenth.
    try {
        while (lately && !stopping_ && threads_.size() < allThreads_) {
            startHelper(0);
        }
    } catch (const std::system_error&) {
        // No more threads to be had: those started read.
    }
    guard.unlock();
    if (lately) {
        disk_.notify_all();
    } else {
        work_.notify_all(); // those beyond `threads` go back to waiting for the disk
    }
}

bool ReadAhead::mayResume() const {
    return !queued_.empty() && held_ < heldLimit_ - heldLimit_ / 4 &&
           parkedEntries_ < entryBudget - entryBudget / 4;
}

bool ReadAhead::mayStart() const {
    return !queued_.empty() && held_ < heldLimit_ && parkedEntries_ < entryBudget;
}

std::size_t ReadAhead::makeRoom(std::vector<std::unique_ptr<Folder>>& evicted) {
    std::size_t made = 0;
    for (auto slot = slots_.end(); slot != slots_.begin() && !mayResume();) {
        --slot;
        Slot& held = slot->second;
        if (held.stage != Stage::parked || !held.parent) {
            continue;
        }
        parkedEntries_ -= held.room;
        held.room = 0;
        --held_;
        held.path = std::move(held.folder->path); // read again from there
        evicted.push_back(std::move(held.folder));
        held.stage = Stage::queued;
        queued_.emplace(slot->first, slot);
        ++made;
    }
    return made;
}

void ReadAhead::readNext(std::unique_lock<BriefLock>& guard, Reader& reader,
                         const std::stop_token* stop) {
    const auto first = queued_.begin();
    std::optional<Slots::iterator> place = first->second;
    queued_.erase(first);
    while (place) {
        place = readAt(guard, reader, *place, stop);
    }
}

std::optional<ReadAhead::Slots::iterator> ReadAhead::readAt(std::unique_lock<BriefLock>& guard,
                                                            Reader& reader, Slots::iterator place,
                                                            const std::stop_token* stop) {
    const bool follow = stop != nullptr && !stop->stop_requested();
    Slot& slot = place->second;
    slot.stage = Stage::reading;
    ++held_;
    std::vector<SharedDescriptor> closing;
    closing.swap(closing_);
    reader.unfreed.swap(unfreed_);
    reader.unfreedSealed.swap(unfreedSealed_[reader.index]);
    for (const std::unique_ptr<SealedSubtree>& sealed : reader.unfreedSealed) {
        unfreedSealedRoom_ -= sealed->room();
    }
    std::vector<RawEntry> entries = takeSpare();
    std::vector<RawEntry> later = accounting_ != nullptr ? takeSpare() : std::vector<RawEntry>();
    guard.unlock();
    closing.clear();
    reader.unfreed.clear();
    reader.unfreedSealed.clear();
    noteDiskReads(reader);

    // While it is read, all but the stage of the slot is this helper's alone: the walk looks
    // into a slot only once it is parked, and passing it leaves what it holds in place. So
    // the lock is held only to change the stage, however much was read.
    const Order& order = place->first;
    bool read = false;
    bool sealing = false;
    Batch batch;
    try {
        std::optional<Folder> folder =
            readOne(slot.parent->get(), slot.name, reader, std::move(entries), std::move(later));
        if (folder && follow && slot.seals && accounting_ != nullptr && !folder->entries.empty() &&
            !folder->unfinished) {
            sealing = true;
            Folder sealed;
            sealed.status = folder->status;
            sealed.extended = folder->extended;
            if (std::unique_ptr<SealedSubtree> whole =
                    seal(reader, order, slot, *folder, batch, *stop)) {
                // Nothing of it is open any more: the walk takes it as it is.
                sealed.sealed = std::move(whole);
                sealed.maker = reader.index;
                folder = std::move(sealed);
            }
        } else if (folder) {
            std::vector<Child> children = childrenOf(order, slot, *folder);
            batch = prepare(folder->fd, slot.rootDevice, children);
        }
        if (folder) {
            folder->path = std::move(slot.path);
            slot.folder = std::make_unique<Folder>(std::move(*folder));
            read = true;
        }
    } catch (...) {
        // The walk reads it itself and meets the same failure.
    }
    if (!read) {
        slot.parent.reset();
    }

    guard.lock();
    if (slot.passed) {
        // The walk went past it while it was read, and past its subfolders too.
        const auto own = std::find_if(passed_.begin(), passed_.end(), [&](const SlotNode& node) {
            return &node.mapped() == &slot;
        });
        SlotNode done = std::move(*own);
        passed_.erase(own);
        guard.unlock(); // what it holds is freed outside the lock
        done = SlotNode();
        batch = Batch();
        guard.lock();
        return std::nullopt;
    }
    std::optional<Slots::iterator> next;
    std::size_t wake = 0;
    if (read) {
        slot.room = slot.folder->entries.capacity() +
                    (slot.folder->filed ? slot.folder->filed->room() : 0) +
                    (slot.folder->sealed ? slot.folder->sealed->room() : 0);
        parkedEntries_ += slot.room;
        slot.stage = Stage::parked;
        auto after = std::next(place);
        if (sealing) {
            wake = publish(batch, after);
        } else if (follow && !batch.slots.empty() && held_ < heldLimit_ &&
                   parkedEntries_ < entryBudget) {
            // The first subfolder comes next in the walk's order: this helper reads it
            // at once rather than queue it and then take it back.
            SlotNode firstChild = batch.slots.extract(batch.slots.begin());
            const auto placed = slots_.insert(after, std::move(firstChild));
            if (firstChild.empty()) {
                next = placed;
                after = std::next(placed);
            } else {
                batch.slots.insert(std::move(firstChild));
            }
        }
        // Added to what publishing woke: helpers waiting for work start on what a subtree
        // past its bounds queued, instead of leaving it to this one.
        wake += enqueue(batch, after);
    } else {
        slot.stage = Stage::failed;
    }
    if (awaited_ == order) {
        done_.notify_one();
    }
    for (std::size_t k = 0; k < wake; ++k) {
        work_.notify_one();
    }
    return next;
}

std::vector<RawEntry> ReadAhead::takeSpare() {
    std::vector<RawEntry> entries;
    if (!spare_.empty()) {
        entries = std::move(spare_.back());
        spare_.pop_back();
        spareRoom_ -= entries.capacity();
    }
    return entries;
}

std::optional<ReadAhead::Folder> ReadAhead::readOne(int parent, const std::string& name,
                                                    Reader& reader, std::vector<RawEntry> entries,
                                                    std::vector<RawEntry> later) const {
    Folder folder;
    folder.maker = reader.index;
    folder.entries = std::move(entries);
    platform::FileDescriptor fd = fs_.openSubfolder(parent, name.c_str());
    if (!fd || fs_.calls().fstat(fd.get(), &folder.status) != 0) {
        return std::nullopt;
    }
    folder.fd = std::make_shared<const platform::FileDescriptor>(std::move(fd));
    if (accounting_ == nullptr) {
        // A folder too large to read as one is left to the walk, which files it part by
        // part instead of parking it whole.
        const DirectoryReader::PartTaker tooLarge = [] { return false; };
        const int error = reader.reader.read(folder.fd->get(), folder.entries, tooLarge);
        folder.extended = reader.reader.extendedSupported();
        return error == 0 ? std::optional<Folder>(std::move(folder)) : std::nullopt;
    }
    // Filed part by part as it is read, so that the walk takes the folder's totals and rows as
    // they are and goes through its subfolders only, and a wide folder's listing is never
    // held whole; the subfolders go into the list to reuse. Of a folder of more names than the
    // walk's parts, or more entries left to it, the walk reads on what is not filed yet.
    std::vector<RawEntry>& read = reader.scratch;
    FiledListing& filed = folder.filed.emplace();
    filed.later = std::move(later);
    filed.later.clear();
    folder.entries.clear();
    const auto filePart = [&] {
        filed.file(*accounting_, read);
        folder.entries.insert(folder.entries.end(), std::make_move_iterator(read.begin()),
                              std::make_move_iterator(read.end()));
        read.clear();
    };
    const DirectoryReader::PartTaker takePart = [&] {
        filePart();
        return filed.items < static_cast<std::int64_t>(DirectoryReader::partSize) &&
               filed.later.size() <= mostLeftToWalk;
    };
    FiledListing::Tally tally(*accounting_, filed);
    const int error = reader.reader.read(folder.fd->get(), read, takePart, &tally);
    folder.extended = reader.reader.extendedSupported();
    if (error == 0) {
        filePart();
    }
    read.clear();
    folder.unfinished = error == ECANCELED && reader.reader.stoppedBetweenFills();
    if (error != 0 && !folder.unfinished) {
        return std::nullopt;
    }
    // Sized to what they hold: a parked folder's room counts in the budget.
    for (std::vector<RawEntry>* list : {&folder.entries, &filed.later}) {
        if (list->capacity() > 2 * list->size() + 8) {
            list->shrink_to_fit();
        }
    }
    return folder;
}

std::vector<ReadAhead::Child> ReadAhead::childrenOf(const Order& order, const Slot& job,
                                                    const Folder& folder) const {
    std::vector<Child> children;
    std::uint32_t position = 0;
    for (const RawEntry& entry : folder.entries) {
        if (entry.error != 0 || entry.vtype != RawEntry::typeDirectory) {
            continue;
        }
        std::string path = PathUtil::join(job.path, entry.name);
        if (enters_(entry, path, job.level, job.rootDevice)) {
            Child child{order, std::move(path), entry.name, job.level + 1, job.seals};
            child.order.push_back(position);
            children.push_back(std::move(child));
        }
        ++position;
    }
    return children;
}

} // namespace orvane

// How a read-ahead helper walks a subtree whole, so that the walk takes it in one step.
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Scanner/Internal/ReadAhead.hpp"
#include "OrvaneStorage/Scanner/Internal/SealedSubtreeBuilder.hpp"

#include <utility>

namespace orvane {

namespace {

// The lists a reader keeps for the folders it reads into them next: at most this many, none
// grown by a wide folder.
constexpr std::size_t listsKept = 16;
constexpr std::size_t largestListKept = 256;

} // namespace

std::vector<RawEntry> ReadAhead::Reader::takeList() {
    std::vector<RawEntry> list;
    if (!lists.empty()) {
        list = std::move(lists.back());
        lists.pop_back();
    }
    return list;
}

void ReadAhead::Reader::keepList(std::vector<RawEntry>& list) {
    if (lists.size() < listsKept && list.capacity() <= largestListKept) {
        list.clear();
        lists.push_back(std::move(list));
    }
}

// One helper's walk of a subtree it seals: the folders read and not yet left, from the
// caller's up to the one read last, each with the subtrees finished below it.
class ReadAhead::Sealing {
public:
    Sealing(const ReadAhead& owner, Reader& reader, const Order& order, const Slot& job,
            Folder& folder)
        : owner_(owner), reader_(reader), job_(job), extended_(folder.extended),
          builder_(*owner.accounting_, job.rootDevice) {
        open_.reserve(owner.sealingDepth_ + 1);
        open_.push_back(OpenFolder{order, job.name, job.level, 0, std::move(folder), 0, {}, {}});
        open_.back().folder.path = job.path; // the caller's once it is parked
        builder_.enter(open_.back().folder.path, *open_.back().folder.filed);
        names_ = open_.back().folder.filed->items;
    }

    // Goes depth first into everything below the caller's folder while the bounds hold, or
    // until `stop`; the whole subtree when it was walked whole, otherwise nothing and what was
    // read stays open for publishOpen.
    std::unique_ptr<SealedSubtree> descend(const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            // A folder the walk reads on is parked as far as it was read, past the bounds.
            if (open_.back().folder.unfinished) {
                break;
            }
            if (open_.back().next == open_.back().folder.entries.size()) {
                if (open_.size() == 1) {
                    leaveTop();
                    return builder_.whole(); // the caller's folder closes with it
                }
                leaveTop();
                continue;
            }
            if (pastTheBounds() || !enterNext()) {
                break;
            }
        }
        return nullptr;
    }

    // Past the bounds: every folder still open is parked as read, with the subtrees finished
    // below it and its subfolders not entered queued, into `published`; the bottom one, the
    // caller's, goes back into `folder`. From the top down, as each folder is parked by the
    // one below it once its own are published.
    void publishOpen(Batch& published, Folder& folder) {
        for (std::size_t depth = open_.size(); depth-- > 0;) {
            OpenFolder& here = open_[depth];
            const bool last = depth + 1 == open_.size();
            parkFinished(here, published);
            // The subfolder entered last is open above, or left to the walk.
            std::size_t queueFrom = here.finished.size();
            if (!last || leftToWalk_) {
                ++queueFrom;
            }
            if (!last) {
                parkOpenAbove(here, open_[depth + 1], published);
            }
            queueNotEntered(here, queueFrom, published);
        }
        folder = std::move(open_.front().folder);
    }

private:
    struct OpenFolder {
        Order order;
        std::string name;
        std::int64_t level = 0;
        // As its parent listed it.
        std::int64_t mtime = 0;
        Folder folder;
        // Its subfolders entered so far; all but the last one entered are finished.
        std::size_t next = 0;
        std::vector<SealedSubtreeBuilder::Finished> finished;
        std::vector<struct stat> finishedStatus;
    };

    // Leaves the folder on top, every subfolder of it entered and finished: its subtree is
    // finished below the folder under it, if any, and its lists go back to the reader.
    void leaveTop() {
        OpenFolder& top = open_.back();
        const struct stat status = top.folder.status;
        const SealedSubtreeBuilder::Finished finished = builder_.leave(
            std::move(top.folder.path), std::move(top.name), status.st_ino, top.mtime);
        if (open_.size() == 1) {
            return;
        }
        reader_.keepList(top.folder.entries);
        reader_.keepList(top.folder.filed->later);
        open_.pop_back();
        open_.back().finished.push_back(finished);
        open_.back().finishedStatus.push_back(status);
    }

    bool pastTheBounds() const {
        return names_ > sealedNames || builder_.room() > sealedRoom ||
               open_.size() >= owner_.sealingDepth_;
    }

    // Reads the next subfolder of the folder on top and enters it as the walk enters it; false,
    // with it left to the walk, for a subfolder the walk marks instead (excluded, too deep, on
    // another volume), one that cannot be read, or one replaced since the listing: the walk's
    // to record.
    bool enterNext() {
        OpenFolder& top = open_.back();
        const RawEntry& entry = top.folder.entries[top.next];
        std::string path = PathUtil::join(top.folder.path, entry.name);
        ++top.next;
        if (!owner_.enters_(entry, path, top.level, job_.rootDevice)) {
            leftToWalk_ = true;
            return false;
        }
        std::optional<Folder> child;
        try {
            child = owner_.readOne(top.folder.fd->get(), entry.name, reader_, reader_.takeList(),
                                   reader_.takeList());
        } catch (...) {
        }
        if (!child || child->extended != extended_ ||
            static_cast<std::int64_t>(child->status.st_dev) != entry.dev ||
            child->status.st_ino != entry.inode) {
            leftToWalk_ = true;
            return false;
        }
        child->path = std::move(path);
        names_ += child->filed->items;
        Order childOrder = top.order;
        childOrder.push_back(static_cast<std::uint32_t>(top.next - 1));
        // Within the room reserved: `top` and `entry` stay valid until the new folder is in.
        open_.push_back(OpenFolder{std::move(childOrder),
                                   entry.name,
                                   top.level + 1,
                                   entry.mtime,
                                   std::move(*child),
                                   0,
                                   {},
                                   {}});
        builder_.enter(open_.back().folder.path, *open_.back().folder.filed);
        return true;
    }

    // The slot in `published` of the subfolder at `position` of `here`.
    Slot& slotOf(const OpenFolder& here, std::size_t position, Batch& published) const {
        Order childOrder = here.order;
        childOrder.push_back(static_cast<std::uint32_t>(position));
        Slot& slot = published.slots[childOrder];
        const RawEntry& entry = here.folder.entries[position];
        slot.parent = here.folder.fd;
        slot.name = entry.name;
        slot.level = here.level + 1;
        slot.rootDevice = job_.rootDevice;
        slot.seals = true;
        return slot;
    }

    // Parks each subtree finished below `here` sealed, for the walk to take whole.
    void parkFinished(const OpenFolder& here, Batch& published) {
        for (std::size_t k = 0; k < here.finished.size(); ++k) {
            Slot& slot = slotOf(here, k, published);
            slot.stage = Stage::parked;
            auto sealed = std::make_unique<Folder>();
            sealed->sealed = builder_.part(here.finished[k]);
            sealed->maker = reader_.index;
            sealed->path = sealed->sealed->top().path;
            sealed->status = here.finishedStatus[k];
            sealed->extended = extended_;
            slot.room = sealed->sealed->room();
            slot.folder = std::move(sealed);
        }
    }

    // Parks the folder open above `here`, its subfolder entered last, as far as it was read.
    void parkOpenAbove(const OpenFolder& here, OpenFolder& above, Batch& published) const {
        Slot& slot = slotOf(here, here.finished.size(), published);
        slot.stage = Stage::parked;
        slot.room = above.folder.entries.capacity() + above.folder.filed->room();
        slot.folder = std::make_unique<Folder>(std::move(above.folder));
    }

    // Queues the subfolders of `here` from `from` on that the walk enters.
    void queueNotEntered(const OpenFolder& here, std::size_t from, Batch& published) const {
        for (std::size_t k = from; k < here.folder.entries.size(); ++k) {
            const RawEntry& entry = here.folder.entries[k];
            std::string path = PathUtil::join(here.folder.path, entry.name);
            if (!owner_.enters_(entry, path, here.level, job_.rootDevice)) {
                continue;
            }
            Slot& slot = slotOf(here, k, published);
            slot.path = std::move(path);
            Order childOrder = here.order;
            childOrder.push_back(static_cast<std::uint32_t>(k));
            published.queued.try_emplace(std::move(childOrder));
        }
    }

    const ReadAhead& owner_;
    Reader& reader_;
    const Slot& job_;
    const bool extended_;
    SealedSubtreeBuilder builder_;
    std::vector<OpenFolder> open_;
    // The names listed in the folders read so far.
    std::int64_t names_ = 0;
    // Whether the subfolder entered last in the folder on top was left to the walk.
    bool leftToWalk_ = false;
};

std::unique_ptr<SealedSubtree> ReadAhead::seal(Reader& reader, const Order& order, const Slot& job,
                                               Folder& folder, Batch& published,
                                               const std::stop_token& stop) const {
    Sealing sealing(*this, reader, order, job, folder);
    if (auto whole = sealing.descend(stop)) {
        return whole;
    }
    sealing.publishOpen(published, folder);
    return nullptr;
}

std::size_t ReadAhead::publish(Batch& published, Slots::iterator next) {
    std::size_t added = 0;
    for (auto slot = published.slots.begin(); slot != published.slots.end();) {
        SlotNode node = published.slots.extract(slot++);
        const Stage stage = node.mapped().stage;
        const std::size_t room = node.mapped().room;
        const auto placed = slots_.insert(next, std::move(node));
        if (!node.empty()) {
            // There already: a folder put back in the queue to make room was read again, and
            // what was read below it the first time stays. This copy is freed with the batch.
            published.slots.insert(std::move(node));
            continue;
        }
        if (stage == Stage::queued) {
            auto queued = published.queued.extract(placed->first);
            queued.mapped() = placed;
            queued_.insert(std::move(queued));
            ++added;
        } else {
            ++held_;
            parkedEntries_ += room;
        }
    }
    return mayResume() ? std::min(idle_, added) : 0;
}

} // namespace orvane

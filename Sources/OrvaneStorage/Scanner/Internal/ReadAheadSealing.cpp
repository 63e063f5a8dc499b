// How a read-ahead helper walks a subtree whole, so that the walk takes it in one step.
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Scanner/Internal/ReadAhead.hpp"
#include "OrvaneStorage/Scanner/Internal/SealedSubtreeBuilder.hpp"

#include <utility>

namespace orvane {

namespace {

// A folder of the subtree being sealed, read and not yet left.
struct OpenFolder {
    ReadAhead::Order order;
    std::string name;
    std::int64_t level = 0;
    // As its parent listed it.
    std::int64_t mtime = 0;
    ReadAhead::Folder folder;
    // Its subfolders entered so far; all but the last one entered are finished.
    std::size_t next = 0;
    std::vector<SealedSubtreeBuilder::Finished> finished;
    std::vector<struct stat> finishedStatus;
};

// The lists a reader keeps for the folders it reads into them next: at most this many, none
// grown by a wide folder.
constexpr std::size_t listsKept = 16;
constexpr std::size_t largestListKept = 256;

} // namespace

std::unique_ptr<SealedSubtree> ReadAhead::seal(Reader& reader, const Order& order, const Slot& job,
                                               Folder& folder, Batch& published,
                                               const std::stop_token& stop) const {
    const auto takeList = [&] {
        std::vector<RawEntry> list;
        if (!reader.lists.empty()) {
            list = std::move(reader.lists.back());
            reader.lists.pop_back();
        }
        return list;
    };
    const auto keepList = [&](std::vector<RawEntry>& list) {
        if (reader.lists.size() < listsKept && list.capacity() <= largestListKept) {
            list.clear();
            reader.lists.push_back(std::move(list));
        }
    };

    const bool extended = folder.extended;
    SealedSubtreeBuilder builder(*accounting_, job.rootDevice);
    std::vector<OpenFolder> open;
    open.reserve(sealingDepth_ + 1);
    open.push_back(OpenFolder{order, job.name, job.level, 0, std::move(folder), 0, {}, {}});
    open.back().folder.path = job.path; // the caller's once it is parked
    builder.enter(open.back().folder.path, *open.back().folder.filed);
    std::int64_t names = open.back().folder.filed->items;
    // Whether the subfolder entered last in the folder on top was left to the walk.
    bool leftToWalk = false;

    while (!stop.stop_requested()) {
        OpenFolder& top = open.back();
        // A folder the walk reads on is parked as far as it was read, past the bounds.
        if (top.folder.unfinished) {
            break;
        }
        if (top.next == top.folder.entries.size()) {
            const struct stat status = top.folder.status;
            const SealedSubtreeBuilder::Finished finished = builder.leave(
                std::move(top.folder.path), std::move(top.name), status.st_ino, top.mtime);
            if (open.size() == 1) {
                return builder.whole(); // the caller's folder closes with it
            }
            keepList(top.folder.entries);
            keepList(top.folder.filed->later);
            open.pop_back();
            open.back().finished.push_back(finished);
            open.back().finishedStatus.push_back(status);
            continue;
        }
        if (names > sealedNames || builder.room() > sealedRoom || open.size() >= sealingDepth_) {
            break;
        }
        // Entered as the walk enters it, or left to the walk: a subfolder it marks instead
        // (excluded, too deep, on another volume), one that cannot be read, or one replaced
        // since the listing is the walk's to record.
        const RawEntry& entry = top.folder.entries[top.next];
        std::string path = PathUtil::join(top.folder.path, entry.name);
        ++top.next;
        if (!enters_(entry, path, top.level, job.rootDevice)) {
            leftToWalk = true;
            break;
        }
        std::optional<Folder> child;
        try {
            child = readOne(top.folder.fd->get(), entry.name, reader, takeList(), takeList());
        } catch (...) {
        }
        if (!child || child->extended != extended ||
            static_cast<std::int64_t>(child->status.st_dev) != entry.dev ||
            child->status.st_ino != entry.inode) {
            leftToWalk = true;
            break;
        }
        child->path = std::move(path);
        names += child->filed->items;
        Order childOrder = top.order;
        childOrder.push_back(static_cast<std::uint32_t>(top.next - 1));
        open.push_back(OpenFolder{std::move(childOrder),
                                  entry.name,
                                  top.level + 1,
                                  entry.mtime,
                                  std::move(*child),
                                  0,
                                  {},
                                  {}});
        builder.enter(open.back().folder.path, *open.back().folder.filed);
    }

    // Past the bounds: every folder still open is parked as read, with the subtrees finished
    // below it and its subfolders not entered queued; the bottom one is the caller's. From the
    // top down, as each folder is parked by the one below it once its own are published.
    for (std::size_t depth = open.size(); depth-- > 0;) {
        OpenFolder& here = open[depth];
        const bool last = depth + 1 == open.size();
        const auto add = [&](std::size_t position) -> Slot& {
            Order childOrder = here.order;
            childOrder.push_back(static_cast<std::uint32_t>(position));
            Slot& slot = published.slots[childOrder];
            const RawEntry& entry = here.folder.entries[position];
            slot.parent = here.folder.fd;
            slot.name = entry.name;
            slot.level = here.level + 1;
            slot.rootDevice = job.rootDevice;
            slot.seals = true;
            return slot;
        };
        for (std::size_t k = 0; k < here.finished.size(); ++k) {
            Slot& slot = add(k);
            slot.stage = Stage::parked;
            auto sealed = std::make_unique<Folder>();
            sealed->sealed = builder.part(here.finished[k]);
            sealed->maker = reader.index;
            sealed->path = sealed->sealed->top().path;
            sealed->status = here.finishedStatus[k];
            sealed->extended = extended;
            slot.room = sealed->sealed->room();
            slot.folder = std::move(sealed);
        }
        // The subfolder entered last is open above, or left to the walk.
        std::size_t queueFrom = here.finished.size();
        if (!last || leftToWalk) {
            ++queueFrom;
        }
        if (!last) {
            OpenFolder& above = open[depth + 1];
            Slot& slot = add(here.finished.size());
            slot.stage = Stage::parked;
            slot.room = above.folder.entries.capacity() + above.folder.filed->room();
            slot.folder = std::make_unique<Folder>(std::move(above.folder));
        }
        for (std::size_t k = queueFrom; k < here.folder.entries.size(); ++k) {
            const RawEntry& entry = here.folder.entries[k];
            std::string path = PathUtil::join(here.folder.path, entry.name);
            if (!enters_(entry, path, here.level, job.rootDevice)) {
                continue;
            }
            Slot& slot = add(k);
            slot.path = std::move(path);
            Order childOrder = here.order;
            childOrder.push_back(static_cast<std::uint32_t>(k));
            published.queued.try_emplace(std::move(childOrder));
        }
    }
    folder = std::move(open.front().folder);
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

#include "OrvaneStorage/Duplicates/Internal/CandidateReader.hpp"

#include "OrvaneStorage/Duplicates/Internal/ContentDigest.hpp"
#include "OrvaneStorage/Duplicates/Internal/QuickHash.hpp"
#include "Platform/ThreadName.hpp"

#include <algorithm>
#include <cerrno>
#include <span>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

namespace orvane::duplicates_detail {

namespace {

// What a quick look reads at each end of a file: files that differ mostly differ there.
constexpr std::int64_t blockBytes = 4096;
// Descriptors kept open between a look and a digest, at most; a quarter of what the process
// may open when that is less, so the rest of the application never runs short.
constexpr int keptLimitMost = 256;
// Candidates handed to the workers at once while they are being added: enough looks for a
// waiting worker's wake-up to be worth it.
constexpr std::size_t publishedTogether = 16;

int keptLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return keptLimitMost;
    }
    return static_cast<int>(std::min<rlim_t>(keptLimitMost, limit.rlim_cur / 4));
}

// One read at `offset`, retried only when interrupted; the count read, or -1.
ssize_t readAt(int fd, std::uint8_t* into, std::int64_t count, std::int64_t offset) {
    ssize_t got = 0;
    do {
        got = ::pread(fd, into, static_cast<std::size_t>(count), static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    return got;
}

} // namespace

// A worker's own reading tools.
class CandidateReader::Worker {
public:
    explicit Worker(std::shared_ptr<ReadBuffers> buffers) : comparison_(std::move(buffers)) {}

    // Fills `look`; returns the open file when it was readable.
    platform::FileDescriptor look(const std::string& path, Look& look) {
        std::int64_t size = 0;
        platform::FileDescriptor fd = openRegularFile(path, size);
        if (!fd) {
            return {};
        }
        // The first block, then what follows it up to a block from the end: a file of up to
        // two blocks is read whole.
        const ssize_t head = readAt(fd.get(), ends_, std::min(size, blockBytes), 0);
        if (head < 0) {
            return {};
        }
        const std::int64_t tailStart = std::max(blockBytes, size - blockBytes);
        const ssize_t tail =
            size > blockBytes
                ? readAt(fd.get(), ends_ + head, std::min(size - tailStart, blockBytes), tailStart)
                : 0;
        if (tail < 0) {
            return {};
        }
        look.fingerprint =
            quickHash(std::span<const std::uint8_t>(ends_, static_cast<std::size_t>(head + tail)),
                      static_cast<std::uint64_t>(size));
        look.readable = true;
        return fd;
    }

    GroupComparison& comparison() { return comparison_; }

private:
    std::uint8_t ends_[2 * blockBytes];
    GroupComparison comparison_;
};

CandidateReader::CandidateReader(std::size_t capacity, unsigned workers)
    : capacity_(capacity), candidates_(std::make_unique<Candidate[]>(capacity)),
      keptLimit_(keptLimit()), buffers_(std::make_shared<ReadBuffers>()),
      caller_(std::make_unique<Worker>(buffers_)) {
    const unsigned threads = std::clamp<unsigned>(
        workers, 1, static_cast<unsigned>(std::max<std::size_t>(capacity_, 1)));
    workers_.reserve(threads);
    for (unsigned index = 0; index < threads; ++index) {
        workers_.emplace_back([this](std::stop_token stop) { run(stop); });
    }
}

CandidateReader::~CandidateReader() {
    looking_ = false;
    for (auto& worker : workers_) {
        worker.request_stop();
    }
    wake_.notify_all();
    workers_.clear();
}

void CandidateReader::run(std::stop_token stop) {
    platform::setCurrentThreadName("Duplicates");
    Worker worker(buffers_);
    while (!stop.stop_requested()) {
        // Shared rounds first: their owner waits for them. Then comparisons: the search
        // waits for them, while looks can run ahead.
        if (sharing_.load(std::memory_order_acquire) > 0) {
            std::shared_ptr<SharedRound> round;
            {
                std::lock_guard guard(lock_);
                if (!shared_.empty()) {
                    round = shared_.front();
                }
            }
            if (round) {
                help(*round);
                continue;
            }
        }
        std::optional<GroupComparison::Alike> wanted;
        if (queued_.load(std::memory_order_acquire) > 0) {
            std::lock_guard guard(lock_);
            if (!digestQueue_.empty()) {
                wanted = std::move(digestQueue_.front());
                digestQueue_.pop_front();
                --queued_;
            }
        }
        if (wanted) {
            compare(worker.comparison(), std::move(*wanted));
            std::lock_guard guard(lock_);
            if (--digestsPending_ == 0) {
                digestsDone_.notify_all();
            }
            continue;
        }
        if (const auto index = takeLook()) {
            lookAt(*index, worker);
            continue;
        }
        std::unique_lock guard(lock_);
        ++idle_;
        wake_.wait(guard, stop, [this] {
            return !digestQueue_.empty() || !shared_.empty() ||
                   (looking_ && nextLook_.load() < published_.load());
        });
        --idle_;
    }
}

std::optional<std::size_t> CandidateReader::takeLook() {
    std::size_t next = nextLook_.load(std::memory_order_acquire);
    while (looking_.load(std::memory_order_acquire) &&
           next < published_.load(std::memory_order_acquire)) {
        if (nextLook_.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel)) {
            return next;
        }
    }
    return std::nullopt;
}

std::size_t CandidateReader::add(const std::string& path) {
    if (added_ == capacity_) {
        throw std::length_error("more candidates than the reader has room for");
    }
    const std::size_t index = added_++;
    candidates_[index].path = &path;
    if (added_ - published_.load(std::memory_order_relaxed) >= publishedTogether) {
        handOutAdded();
    }
    return index;
}

void CandidateReader::handOutAdded() {
    published_.store(added_);
    // The index is read more slowly than the workers look, so waking every idle worker for
    // each hand-out woke most for nothing, and cost this thread, which reads the index, a
    // wake-up and the lock each: one more is woken only when those awake fall behind by more
    // than a hand-out each. A worker counts itself idle before it looks for work a last
    // time, so either it finds these candidates or it is counted here.
    const std::size_t idle = idle_.load();
    if (idle == 0) {
        return;
    }
    const std::size_t waiting = added_ - std::min(added_, nextLook_.load());
    if (waiting <= (workers_.size() - idle) * publishedTogether) {
        return;
    }
    {
        // A worker that found nothing either is waiting once this lock is free or finds them.
        std::lock_guard guard(lock_);
    }
    wake_.notify_one();
}

void CandidateReader::lookAt(std::size_t index, Worker& worker) {
    Candidate& candidate = candidates_[index];
    platform::FileDescriptor fd = worker.look(*candidate.path, candidate.look);
    if (fd && keptCount_++ < keptLimit_) {
        candidate.kept = std::move(fd);
    } else if (fd) {
        --keptCount_;
    }
    candidate.looked.store(true, std::memory_order_release);
    candidate.looked.notify_all();
}

void CandidateReader::compare(GroupComparison& comparison, GroupComparison::Alike set) {
    const GroupComparison::Descriptor descriptor = [this](std::size_t index) {
        return candidates_[index].open.get();
    };
    while (true) {
        // Open from the look when it was kept, else opened again; once, for all its parts.
        for (const std::size_t index : set.members) {
            Candidate& candidate = candidates_[index];
            if (candidate.open) {
                continue;
            }
            if (candidate.kept) {
                candidate.open = std::move(candidate.kept);
                --keptCount_;
            } else {
                std::int64_t size = 0;
                candidate.open = openRegularFile(*candidate.path, size);
            }
        }
        GroupComparison::Outcome outcome = comparison.advance(
            std::move(set), descriptor,
            [this](std::size_t count, const auto& each) { spread(count, each); });
        if (outcome.digest && !outcome.ended.empty()) {
            std::lock_guard guard(lock_);
            const auto place = static_cast<std::uint32_t>(digests_.size());
            digests_.push_back(std::move(*outcome.digest));
            for (const std::size_t index : outcome.ended) {
                candidates_[index].digest = place;
            }
        }
        for (const std::size_t index : outcome.ended) {
            candidates_[index].open.reset();
        }
        for (const std::size_t index : outcome.dropped) {
            candidates_[index].open.reset();
        }
        if (outcome.going.empty()) {
            return;
        }
        // The parts are independent: idle workers take the others while this one goes on
        // with the first.
        if (outcome.going.size() > 1) {
            {
                std::lock_guard guard(lock_);
                for (std::size_t part = 1; part < outcome.going.size(); ++part) {
                    digestQueue_.push_back(std::move(outcome.going[part]));
                }
                queued_ += outcome.going.size() - 1;
                digestsPending_ += outcome.going.size() - 1;
            }
            wake_.notify_all();
        }
        set = std::move(outcome.going.front());
    }
}

void CandidateReader::spread(std::size_t count, const std::function<void(std::size_t)>& each) {
    const auto round = std::make_shared<SharedRound>();
    round->each = &each;
    round->count = count;
    {
        std::lock_guard guard(lock_);
        shared_.push_back(round);
        ++sharing_;
    }
    wake_.notify_all();
    help(*round);
    std::unique_lock guard(lock_);
    round->finished.wait(guard, [&round] { return round->done == round->count; });
}

void CandidateReader::help(SharedRound& round) {
    std::size_t did = 0;
    for (std::size_t part = round.next++; part < round.count; part = round.next++) {
        (*round.each)(part);
        ++did;
    }
    std::lock_guard guard(lock_);
    // Nothing left to take: no other worker needs to find it.
    const auto listed = std::find_if(shared_.begin(), shared_.end(),
                                     [&round](const auto& held) { return held.get() == &round; });
    if (listed != shared_.end()) {
        shared_.erase(listed);
        --sharing_;
    }
    round.done += did;
    if (round.done == round.count) {
        round.finished.notify_all();
    }
}

const CandidateReader::Look& CandidateReader::awaitLook(std::size_t index) {
    Candidate& candidate = candidates_[index];
    // The caller looks at the next candidates itself rather than sleep until a worker is
    // done: on a busy machine each wake-up can cost a turn of the processor it waits for.
    while (!candidate.looked.load(std::memory_order_acquire)) {
        const auto next = takeLook();
        if (!next) {
            break;
        }
        lookAt(*next, *caller_);
    }
    candidate.looked.wait(false, std::memory_order_acquire);
    return candidate.look;
}

void CandidateReader::release(std::size_t index) {
    Candidate& candidate = candidates_[index];
    if (candidate.kept) {
        candidate.kept.reset();
        --keptCount_;
    }
}

void CandidateReader::requestComparison(std::vector<std::size_t> indices) {
    auto set = GroupComparison::start(std::move(indices));
    if (!set) {
        return; // no digest can be made: alike to none
    }
    {
        std::lock_guard guard(lock_);
        digestQueue_.push_back(std::move(*set));
        ++queued_;
        ++digestsPending_;
    }
    wake_.notify_one();
}

void CandidateReader::stopLooking() {
    looking_ = false;
}

void CandidateReader::awaitDigests() {
    std::unique_lock guard(lock_);
    digestsDone_.wait(guard, [this] { return digestsPending_ == 0; });
}

const std::string* CandidateReader::digest(std::size_t index) const {
    const std::uint32_t place = candidates_[index].digest;
    return place == noDigest ? nullptr : &digests_[place];
}

} // namespace orvane::duplicates_detail

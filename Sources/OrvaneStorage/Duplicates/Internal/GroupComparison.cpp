#include "OrvaneStorage/Duplicates/Internal/GroupComparison.hpp"

#include "OrvaneStorage/Duplicates/Internal/ContentDigest.hpp"
#include "Platform/FullIO.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <openssl/evp.h>
#include <span>
#include <unistd.h>

namespace orvane::duplicates_detail {

namespace {

// The first pieces are small, so that near copies part early; later ones grow to the
// largest, small enough that a piece and the one it is compared with stay in the processor's
// cache while they are compared and hashed.
constexpr std::size_t firstPiece = 64 * 1024;
constexpr std::size_t largestPiece = ReadBuffers::largest;
// What the pieces of one round may hold together, at most, when every file differs: the
// room of a search stays within what the first round of its largest set takes. Eight
// workers may each hold a round: at 8 MiB a search of the duplicate bench's mixed library
// peaked at 39 MiB, at 2 MiB at 26, in the same time.
constexpr std::size_t roundBytes = 2 * 1024 * 1024;
constexpr std::size_t smallestPiece = 4096;
// Buffers a thread keeps for its next round, taken without a lock; the rest go back to the
// shared ones.
constexpr std::size_t sparesKept = 4;
// Sets of this many files or more are read on several threads, in runs of so many files.
constexpr std::size_t spreadFrom = 64;
constexpr std::size_t runMembers = 32;
// What a large set that stayed whole passes at first without a round per piece; the window
// doubles while nothing in it differs, so bytes read past a difference that one run finds
// late stay within what was read before it.
constexpr std::uint64_t firstWindow = 256 * 1024;
// Where a small set that stays whole goes on the same way, in windows of at least as much,
// its digest made on another thread behind the comparison: the SHA-256 of a piece takes about
// twice as long as reading the pieces of two copies and comparing them, so a large pair of
// copies, often the last set of a search, was read at the pace of its digest on one
// processor. Not sooner: with every processor busy, the thread that makes the digest may wait
// a turn of the processor it shares, which only a large window repays.
constexpr std::uint64_t followFrom = 16 * 1024 * 1024;

// An order of pieces by their bytes, as below zero, zero or above, so that finding a piece
// alike to one read compares it with a few others only, and with one when all are alike (no
// hash pass over the bytes), reading the bytes of the one alike once: an order that only
// tells "before" compares them again to tell "alike".
int orderOf(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    return a.empty() ? 0 : std::memcmp(a.data(), b.data(), a.size());
}

// Where two runs of bytes that differ first differ: found a page at a time, then byte by
// byte within the page, since a byte loop over a whole piece costs more than reading it.
std::size_t firstDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t bytes) {
    std::size_t page = 0;
    while (page + smallestPiece < bytes && std::memcmp(a + page, b + page, smallestPiece) == 0) {
        page += smallestPiece;
    }
    return static_cast<std::size_t>(std::mismatch(a + page, a + bytes, b + page).first - a);
}

bool add(evp_md_ctx_st* digest, std::span<const std::uint8_t> bytes) {
    return EVP_DigestUpdate(digest, bytes.data(), bytes.size()) == 1;
}

} // namespace

void GroupComparison::Alike::ContextFree::operator()(evp_md_ctx_st* context) const noexcept {
    EVP_MD_CTX_free(context);
}

GroupComparison::Alike::Alike() = default;
GroupComparison::Alike::~Alike() = default;
GroupComparison::Alike::Alike(Alike&&) noexcept = default;
GroupComparison::Alike& GroupComparison::Alike::operator=(Alike&&) noexcept = default;

GroupComparison::GroupComparison(std::shared_ptr<ReadBuffers> buffers)
    : buffers_(std::move(buffers)) {}

GroupComparison::~GroupComparison() {
    for (const Buffer& spare : spare_) {
        buffers_->giveBack(spare);
    }
}

GroupComparison::Buffer GroupComparison::buffer(std::size_t bytes) {
    for (auto spare = spare_.rbegin(); spare != spare_.rend(); ++spare) {
        if (spare->capacity >= bytes) {
            const Buffer taken = *spare;
            spare_.erase(std::next(spare).base());
            return taken;
        }
    }
    return buffers_->take(bytes);
}

void GroupComparison::giveBack(Buffer buffer) {
    if (buffer.bytes == nullptr) {
        return;
    }
    if (spare_.size() < sparesKept) {
        buffer.size = 0;
        spare_.push_back(buffer);
    } else {
        buffers_->giveBack(buffer);
    }
}

// The distinct pieces read in one round, each with the members that read it.
struct GroupComparison::Round {
    std::vector<std::pair<Buffer, std::vector<std::size_t>>> pieces;
    // The positions in `pieces`, in the order of their bytes.
    std::vector<std::size_t> sorted;
    // Members whose read failed.
    std::vector<std::size_t> dropped;

    // Adds `bytes`, read by `readBy`; true when they are new and kept, false when alike to a
    // piece already held (then `bytes` may be reused).
    bool add(Buffer& bytes, std::vector<std::size_t>& readBy) {
        std::size_t low = 0;
        std::size_t high = sorted.size();
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            auto& [held, heldBy] = pieces[sorted[middle]];
            const int order = orderOf(held.view(), bytes.view());
            if (order == 0) {
                heldBy.insert(heldBy.end(), readBy.begin(), readBy.end());
                return false;
            }
            if (order < 0) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        sorted.insert(sorted.begin() + static_cast<std::ptrdiff_t>(low), pieces.size());
        pieces.emplace_back(std::move(bytes), std::move(readBy));
        return true;
    }
};

void GroupComparison::readRound(Round& round, std::span<const std::size_t> members,
                                const Descriptor& descriptor, std::size_t piece,
                                std::uint64_t offset, bool onOwnThread) {
    // This comparison's own spares belong to the thread that owns it.
    const auto room = [&] { return onOwnThread ? buffer(piece) : buffers_->take(piece); };
    Buffer scratch = room();
    std::vector<std::size_t> readBy;
    for (const std::size_t member : members) {
        const ssize_t got =
            platform::FullIO::readAt(descriptor(member), scratch.bytes, piece, offset);
        if (got < 0) {
            round.dropped.push_back(member);
            continue;
        }
        scratch.size = static_cast<std::size_t>(got);
        readBy.assign(1, member);
        if (round.add(scratch, readBy)) {
            scratch = room();
        }
    }
    if (onOwnThread) {
        giveBack(scratch);
    } else {
        buffers_->giveBack(scratch);
    }
}

// One pass of a large set over the bytes its members share with its first (passShared): runs
// of members compare with the first member, each at its own pace, until the first byte that
// any of them does not share; with one run, the digest follows the run on another thread.
class GroupComparison::SharedPass {
public:
    SharedPass(GroupComparison& owner, Alike& set, const Descriptor& descriptor,
               std::uint64_t window)
        : owner_(owner), set_(set), descriptor_(descriptor),
          runs_((set.members.size() + runMembers - 1) / runMembers),
          // Each run holds two pieces, the first member's and another's.
          piece_(std::clamp(std::bit_floor(roundBytes / (2 * runs_)), smallestPiece, largestPiece)),
          from_(set.offset), to_(from_ + window), firstMember_(set.members.front()),
          first_(descriptor(firstMember_)), follow_(runs_ == 1), differs_(to_), checked_(from_),
          hashed_(from_) {}

    // The tasks to spread: the runs, and the follower of the digest after them.
    std::size_t tasks() const { return runs_ + (follow_ ? 1 : 0); }

    void run(std::size_t task) {
        if (task == runs_) {
            followDigest();
        } else {
            compareRun(task);
        }
    }

    // Once every task has run: the bytes passed, whole pages, added to the set's digest, and
    // the set moved past them; 0, the set as it was, when none were or a read failed.
    std::uint64_t finish() {
        // Whole pages, so that the rounds after go on reading at page boundaries.
        const std::uint64_t passed = (differs_.load() - from_) / smallestPiece * smallestPiece;
        if (passed == 0) {
            return 0;
        }
        // The digest goes on over the first member's bytes, on a copy: a read that fails now
        // leaves the set as it was. What the follower hashed lies within what was passed.
        std::unique_ptr<evp_md_ctx_st, Alike::ContextFree> digest;
        std::uint64_t start = from_;
        if (followed_ && hashed_ <= from_ + passed) {
            digest = std::move(followed_);
            start = hashed_;
        } else {
            digest.reset(EVP_MD_CTX_new());
            if (!digest || EVP_MD_CTX_copy_ex(digest.get(), set_.digest_.get()) != 1) {
                return 0;
            }
        }
        if (!hashes(digest.get(), start, from_ + passed)) {
            return 0;
        }
        set_.digest_ = std::move(digest);
        set_.offset += passed;
        return passed;
    }

private:
    // `checked_` tells, in its top bit, that the run has ended, so that a follower waiting for
    // the next piece is woken by the end as well.
    static constexpr std::uint64_t runEnded = std::uint64_t{1} << 63;

    // Where some member differs from the first, ends, or could not be read, at `at` if that
    // is before what was found so far.
    void lower(std::uint64_t at) {
        std::uint64_t held = differs_.load(std::memory_order_relaxed);
        while (at < held && !differs_.compare_exchange_weak(held, at, std::memory_order_relaxed)) {
        }
    }

    // The one run's follower: the digest goes on over what the run found alike, never past it.
    void followDigest() {
        followed_.reset(EVP_MD_CTX_new());
        if (!followed_ || EVP_MD_CTX_copy_ex(followed_.get(), set_.digest_.get()) != 1) {
            followed_.reset();
            return;
        }
        Buffer bytes = owner_.buffers_->take(largestPiece);
        while (true) {
            const std::uint64_t seen = checked_.load(std::memory_order_acquire);
            const std::uint64_t ready = seen & ~runEnded;
            if (ready == hashed_) {
                if ((seen & runEnded) != 0) {
                    break;
                }
                checked_.wait(seen, std::memory_order_acquire);
                continue;
            }
            const auto wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(bytes.capacity, ready - hashed_));
            if (platform::FullIO::readAt(first_, bytes.bytes, wanted, hashed_) !=
                    static_cast<ssize_t>(wanted) ||
                !add(followed_.get(), {bytes.bytes, wanted})) {
                followed_.reset();
                break;
            }
            hashed_ += wanted;
        }
        owner_.buffers_->giveBack(bytes);
    }

    // Run `run` of the members compares them with the first member, piece by piece, until its
    // own first difference or one that another run found before it.
    void compareRun(std::size_t run) {
        // However the run ends, the follower learns it.
        struct Ended {
            std::atomic<std::uint64_t>& checked;
            bool follow;
            Ended(std::atomic<std::uint64_t>& ran, bool following)
                : checked(ran), follow(following) {}
            Ended(const Ended&) = delete;
            Ended& operator=(const Ended&) = delete;
            ~Ended() {
                if (follow) {
                    checked.fetch_or(runEnded, std::memory_order_release);
                    checked.notify_all();
                }
            }
        } ended{checked_, follow_};
        const std::span<const std::size_t> members(set_.members);
        const std::size_t begin = run * runMembers;
        const auto own = members.subspan(begin, std::min(runMembers, members.size() - begin));
        Buffer theirs = owner_.buffers_->take(piece_);
        Buffer read = owner_.buffers_->take(piece_);
        for (std::uint64_t offset = from_; offset < differs_.load(std::memory_order_relaxed);
             offset += piece_) {
            const auto wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(piece_, to_ - offset));
            const ssize_t got = platform::FullIO::readAt(first_, theirs.bytes, wanted, offset);
            if (got < 0) {
                lower(offset);
                break;
            }
            const auto reference = static_cast<std::size_t>(got);
            const std::uint64_t difference =
                differenceInPiece(own, theirs, read, offset, wanted, reference);
            if (difference < to_) {
                lower(difference);
                break;
            }
            if (follow_) {
                checked_.store(offset + reference, std::memory_order_release);
                checked_.notify_all();
            }
        }
        owner_.buffers_->giveBack(theirs);
        owner_.buffers_->giveBack(read);
    }

    // The first byte of the piece at `offset` (`reference` bytes of the first member, in
    // `theirs`, of `wanted` asked for) where one of `own` differs from the first member, ends
    // or could not be read; the window's end when all are alike throughout.
    std::uint64_t differenceInPiece(std::span<const std::size_t> own, const Buffer& theirs,
                                    const Buffer& read, std::uint64_t offset, std::size_t wanted,
                                    std::size_t reference) const {
        std::uint64_t difference = reference < wanted ? offset + reference : to_;
        for (const std::size_t member : own) {
            if (member == firstMember_) {
                continue;
            }
            const ssize_t other =
                platform::FullIO::readAt(descriptor_(member), read.bytes, reference, offset);
            if (other < 0) {
                return offset;
            }
            const auto common = static_cast<std::size_t>(other);
            if (std::memcmp(theirs.bytes, read.bytes, common) != 0) {
                difference = std::min<std::uint64_t>(
                    difference, offset + firstDifference(theirs.bytes, read.bytes, common));
            } else if (common < reference) {
                difference = std::min<std::uint64_t>(difference, offset + common);
            }
        }
        return difference;
    }

    // Adds the first member's bytes from `start` to `end` to `digest`; false when a read
    // failed.
    bool hashes(evp_md_ctx_st* digest, std::uint64_t start, std::uint64_t end) {
        Buffer bytes = owner_.buffer(largestPiece);
        bool whole = true;
        for (std::uint64_t at = start; whole && at < end; at += bytes.capacity) {
            const auto wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(bytes.capacity, end - at));
            whole = platform::FullIO::readAt(first_, bytes.bytes, wanted, at) ==
                        static_cast<ssize_t>(wanted) &&
                    add(digest, {bytes.bytes, wanted});
        }
        owner_.giveBack(bytes);
        return whole;
    }

    GroupComparison& owner_;
    Alike& set_;
    const Descriptor& descriptor_;
    const std::size_t runs_;
    const std::size_t piece_;
    const std::uint64_t from_;
    const std::uint64_t to_;
    const std::size_t firstMember_;
    const int first_;
    // With one run, every byte before `checked_` is alike in every member, and the digest may
    // follow it on another thread; what it has not reached is added after.
    const bool follow_;
    // The first byte at which some member read so far differs from the first member, or
    // where the first member ends or a read failed.
    std::atomic<std::uint64_t> differs_;
    std::atomic<std::uint64_t> checked_;
    std::unique_ptr<evp_md_ctx_st, Alike::ContextFree> followed_;
    std::uint64_t hashed_;
};

std::uint64_t GroupComparison::passShared(Alike& set, const Descriptor& descriptor,
                                          std::uint64_t window, const Spread& spread) {
    SharedPass pass(*this, set, descriptor, window);
    spread(pass.tasks(), [&pass](std::size_t task) { pass.run(task); });
    return pass.finish();
}

std::optional<GroupComparison::Alike> GroupComparison::start(std::vector<std::size_t> members) {
    Alike set;
    set.digest_.reset(EVP_MD_CTX_new());
    if (!set.digest_ || EVP_DigestInit_ex(set.digest_.get(), EVP_sha256(), nullptr) != 1) {
        return std::nullopt;
    }
    set.members = std::move(members);
    set.grown_ = firstPiece;
    return set;
}

GroupComparison::Outcome GroupComparison::advance(Alike set, const Descriptor& descriptor,
                                                  const Spread& spread) {
    Outcome outcome;
    const auto drop = [&outcome](const std::vector<std::size_t>& members) {
        outcome.dropped.insert(outcome.dropped.end(), members.begin(), members.end());
    };
    // A large set that stays whole through a round is likely to go on whole, and passes
    // what its members share without a round for each piece.
    std::uint64_t window = 0;
    while (true) {
        if (set.members.size() < 2) {
            drop(set.members);
            return outcome;
        }
        const bool large = spread && set.members.size() >= spreadFrom;
        const bool farIn = spread && !large && set.offset >= followFrom;
        if (farIn && window > 0) {
            window = std::max(window, followFrom);
        }
        if ((large || farIn) && window > 0 &&
            passShared(set, descriptor, window, spread) == window) {
            window *= 2;
            continue;
        }
        // A power of two of whole pages: the page cache is copied a page at a time, and the
        // buffers come in those sizes, so a piece fills its buffer.
        const std::size_t piece =
            std::bit_floor(std::clamp(std::min(set.grown_, roundBytes / set.members.size()),
                                      smallestPiece, largestPiece) /
                           smallestPiece) *
            smallestPiece;
        Round round;
        if (large) {
            // Many files: runs of them are read on several threads, and what each run read
            // is then put together here.
            const std::size_t runs = (set.members.size() + runMembers - 1) / runMembers;
            std::vector<Round> read(runs);
            const std::span<const std::size_t> members(set.members);
            spread(runs, [&](std::size_t run) {
                const std::size_t begin = run * runMembers;
                readRound(read[run],
                          members.subspan(begin, std::min(runMembers, members.size() - begin)),
                          descriptor, piece, set.offset, false);
            });
            for (Round& run : read) {
                round.dropped.insert(round.dropped.end(), run.dropped.begin(), run.dropped.end());
                for (auto& [bytes, readBy] : run.pieces) {
                    if (!round.add(bytes, readBy)) {
                        giveBack(std::move(bytes));
                    }
                }
            }
        } else {
            readRound(round, set.members, descriptor, piece, set.offset, true);
        }
        outcome.dropped.insert(outcome.dropped.end(), round.dropped.begin(), round.dropped.end());
        auto& pieces = round.pieces;

        std::size_t parts = 0;
        bool ends = false;
        for (const auto& [bytes, members] : pieces) {
            if (members.size() >= 2 && bytes.size == 0) {
                ends = true;
            } else if (members.size() >= 2) {
                ++parts;
            }
        }
        const std::size_t grown = std::min(set.grown_ * 2, largestPiece);
        if (parts == 1 && !ends) {
            // Still one set: it goes on here, with its own digest.
            for (auto& [bytes, members] : pieces) {
                if (members.size() < 2) {
                    drop(members);
                } else if (add(set.digest_.get(), bytes.view())) {
                    set.members = std::move(members);
                    set.offset += bytes.size;
                    set.grown_ = grown;
                } else {
                    drop(members);
                    set.members.clear();
                }
                giveBack(std::move(bytes));
            }
            window = std::max(window, firstWindow);
            continue;
        }
        // The parts copy the digest before the set's own ends it.
        std::vector<std::size_t> ended;
        for (auto& [bytes, members] : pieces) {
            if (members.size() < 2) {
                drop(members);
            } else if (bytes.size == 0) {
                ended = std::move(members);
            } else {
                Alike part;
                part.digest_.reset(EVP_MD_CTX_new());
                if (part.digest_ &&
                    EVP_MD_CTX_copy_ex(part.digest_.get(), set.digest_.get()) == 1 &&
                    add(part.digest_.get(), bytes.view())) {
                    part.members = std::move(members);
                    part.offset = set.offset + bytes.size;
                    part.grown_ = grown;
                    outcome.going.push_back(std::move(part));
                } else {
                    drop(members);
                }
            }
            giveBack(std::move(bytes));
        }
        if (!ended.empty()) {
            outcome.digest = finishedDigest(set.digest_.get());
            if (outcome.digest) {
                outcome.ended = std::move(ended);
            } else {
                drop(ended);
            }
        }
        return outcome;
    }
}

std::vector<std::optional<std::string>>
GroupComparison::compare(const std::vector<platform::FileDescriptor>& files) {
    std::vector<std::optional<std::string>> digests(files.size());
    std::vector<std::size_t> open;
    for (std::size_t index = 0; index < files.size(); ++index) {
        if (files[index]) {
            open.push_back(index);
        }
    }
    auto first = start(std::move(open));
    if (!first) {
        return digests;
    }
    const Descriptor descriptor = [&files](std::size_t member) { return files[member].get(); };
    std::vector<Alike> sets;
    sets.push_back(std::move(*first));
    while (!sets.empty()) {
        Alike set = std::move(sets.back());
        sets.pop_back();
        Outcome outcome = advance(std::move(set), descriptor);
        for (const std::size_t member : outcome.ended) {
            digests[member] = outcome.digest;
        }
        for (Alike& part : outcome.going) {
            sets.push_back(std::move(part));
        }
    }
    return digests;
}

} // namespace orvane::duplicates_detail

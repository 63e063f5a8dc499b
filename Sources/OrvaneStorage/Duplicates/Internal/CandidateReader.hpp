#pragma once

#include "OrvaneStorage/Duplicates/Internal/GroupComparison.hpp"
#include "Platform/FileDescriptor.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvane::duplicates_detail {

// Reads the candidates of a duplicate search on a fixed set of worker threads, as many as it is
// given, and on the thread that awaits the looks. Every candidate gets a quick look, in order:
// its first and last blocks, hashed fast, which tells most files that differ apart for a few
// KiB read. The sets of files whose looks are alike that the caller then asks for are compared
// side by side (GroupComparison), and every file alike to another gets the SHA-256 of its
// content. A set is owned by one worker until it parts; its parts then go back to the queue, so
// that one large set of look-alikes keeps every worker busy once it splits, and idle workers
// take runs of a large set's rounds from its owner before that. A file is opened once: its
// descriptor is kept from the look to the comparison, as long as the kept descriptors stay few;
// beyond that it is opened again.
//
// Candidates are added while the caller still reads them from the index, so the looks begin
// before the last is known; they are handed to the workers a few at a time.
//
// The caller adds the candidates, awaits the looks and asks for digests from one thread;
// results are read only after they are awaited. Destruction stops the workers and closes
// what is kept.
class CandidateReader {
public:
    struct Look {
        // Opened as a regular file without following a link, and read.
        bool readable = false;
        // The quick hash of the size, the first block and the last block.
        std::uint64_t fingerprint = 0;
    };

    // Room for `capacity` candidates.
    CandidateReader(std::size_t capacity, unsigned workers);
    ~CandidateReader();
    CandidateReader(const CandidateReader&) = delete;
    CandidateReader& operator=(const CandidateReader&) = delete;

    // A candidate to look at, in the order added, and its number; the path must outlive the
    // reader. At most `capacity` in all.
    std::size_t add(const std::string& path);
    // Hands out to be looked at the last few added, which are otherwise handed out a few at a
    // time.
    void handOutAdded();
    // Blocks until the candidate has been looked at, taking the next looks meanwhile;
    // candidates are looked at in order, so awaiting them in order wastes no time.
    const Look& awaitLook(std::size_t index);
    // The candidate is not needed any more: its kept descriptor is closed.
    void release(std::size_t index);
    // Queues the comparison of candidates that were looked at.
    void requestComparison(std::vector<std::size_t> indices);
    // Looks not yet begun are dropped; digests asked for still come.
    void stopLooking();
    // Blocks until every digest asked for is there; then `digest` may be read.
    void awaitDigests();
    // SHA-256 as 64 lower-case hex digits of a candidate compared alike to another; nothing
    // when it was alike to none or could not be read.
    const std::string* digest(std::size_t index) const;

private:
    struct Candidate {
        const std::string* path = nullptr;
        std::atomic<bool> looked{false};
        Look look;
        platform::FileDescriptor kept;
        // Open while the candidate is being compared.
        platform::FileDescriptor open;
        // Its place in `digests_`, when it has one: few candidates get one, so each holds only
        // the place.
        std::uint32_t digest = noDigest;
    };
    static constexpr std::uint32_t noDigest = UINT32_MAX;
    class Worker;

    // Work of one round of a large set that idle workers share with its owner.
    struct SharedRound {
        const std::function<void(std::size_t)>* each = nullptr;
        std::size_t count = 0;
        std::atomic<std::size_t> next{0};
        // Under the lock.
        std::size_t done = 0;
        std::condition_variable finished;
    };

    void run(std::stop_token stop);
    // The next candidate handed out and not yet taken, taken now; nothing when there is none.
    std::optional<std::size_t> takeLook();
    // Runs `each` over `count` on this worker and on idle ones; returns once all are done.
    void spread(std::size_t count, const std::function<void(std::size_t)>& each);
    // Takes parts of `round` while any are left.
    void help(SharedRound& round);
    // Looks at a candidate with `worker`'s tools and tells those waiting for it.
    void lookAt(std::size_t index, Worker& worker);
    // Reads a set and every part of it this thread keeps, queueing the others.
    void compare(GroupComparison& comparison, GroupComparison::Alike set);

    std::size_t capacity_;
    std::unique_ptr<Candidate[]> candidates_;
    // Added, by the caller only; handed out to be looked at; taken by a looker.
    std::size_t added_ = 0;
    std::atomic<std::size_t> published_{0};
    std::atomic<std::size_t> nextLook_{0};
    std::atomic<bool> looking_{true};
    // Descriptors kept open from a look for a later digest, and how many may be.
    std::atomic<int> keptCount_{0};
    int keptLimit_;

    std::mutex lock_;
    std::condition_variable_any wake_;
    std::condition_variable digestsDone_;
    std::deque<GroupComparison::Alike> digestQueue_;
    // Rounds with parts left to take, and how many, read without the lock.
    std::deque<std::shared_ptr<SharedRound>> shared_;
    std::atomic<std::size_t> sharing_{0};
    // The queue's length, read without the lock between looks.
    std::atomic<std::size_t> queued_{0};
    // Sets queued or being read.
    std::size_t digestsPending_ = 0;
    // Workers waiting for work, changed under the lock.
    std::atomic<unsigned> idle_{0};
    // The digests of the sets compared alike to the end, under the lock.
    std::vector<std::string> digests_;
    // The workers' room for pieces: what one worker gives back serves the next.
    std::shared_ptr<ReadBuffers> buffers_;
    // The tools of the thread that awaits the looks, which takes looks itself.
    std::unique_ptr<Worker> caller_;

    std::vector<std::jthread> workers_;
};

} // namespace orvane::duplicates_detail

// How the names of a wide listing are examined by several helpers at once.
#include "OrvaneStorage/Scanner/Internal/ReadAhead.hpp"

#include <algorithm>
#include <exception>

namespace orvane {

// Splits a listing's names into slices that several threads claim through an atomic counter, each
// slice having its own result, refusal and failure slots. examineShared lists the batch in
// examinations_ under lock_, wakes idle helpers and takes slices itself, while helpExamine does
// the same from a helper. Once every slice is done, the caller joins the results in listing order.
struct ReadAhead::Examination {
    Examination(int directory, std::span<const platform::DirectoryRecord> names, bool flags)
        : fd(directory), records(names), extended(flags),
          slices((names.size() + examinedSlice - 1) / examinedSlice), results(slices),
          refusals(slices, 0) {}

    // Examines the next slice no one has taken with `reader`; false when none is left.
    bool examineNext(DirectoryReader& reader) {
        // Each thread's last call overshoots, so taken may pass slices; the value fetched decides,
        // not the counter.
        const std::size_t slice = taken.fetch_add(1);
        if (slice >= slices) {
            return false;
        }
        try {
            const std::size_t first = slice * examinedSlice;
            refusals[slice] = reader.examine(
                fd, records.subspan(first, std::min(examinedSlice, records.size() - first)),
                extended, results[slice]);
        } catch (...) {
            // Kept for the caller to rethrow; the slice still counts as done, or the caller would
            // wait forever.
            failures[slice] = std::current_exception();
        }
        // Pairs with the acquire in finished(), so the caller sees every slot written before it
        // reads them.
        done.fetch_add(1, std::memory_order_acq_rel);
        return true;
    }
    bool finished() const { return done.load(std::memory_order_acquire) == slices; }

    const int fd;
    const std::span<const platform::DirectoryRecord> records;
    const bool extended;
    // Declared before results, refusals and failures, which are sized from it.
    const std::size_t slices;
    std::atomic<std::size_t> taken{0};
    std::atomic<std::size_t> done{0};
    // Each slice's, written only by the thread that took it.
    std::vector<std::vector<RawEntry>> results;
    std::vector<int> refusals;
    std::vector<std::exception_ptr> failures = std::vector<std::exception_ptr>(slices);
};

DirectoryReader::Share ReadAhead::share() {
    return
        [this](DirectoryReader& reader, int fd, std::span<const platform::DirectoryRecord> records,
               bool extended, std::vector<RawEntry>& entries) {
            return examineShared(reader, fd, records, extended, entries);
        };
}

int ReadAhead::examineShared(DirectoryReader& reader, int fd,
                             std::span<const platform::DirectoryRecord> records, bool extended,
                             std::vector<RawEntry>& entries) {
    if (baseThreads_ == 0) {
        return reader.examine(fd, records, extended, entries);
    }
    // Shared, as a helper may still hold it after the caller has returned.
    const auto examination = std::make_shared<Examination>(fd, records, extended);
    {
        std::unique_lock<BriefLock> guard(lock_);
        examinations_.push_back(examination);
        // The caller takes slices too: with 3 slices and 5 idle helpers, 2 are woken.
        const std::size_t wake = std::min(idle_, examination->slices - 1);
        guard.unlock();
        for (std::size_t k = 0; k < wake; ++k) {
            work_.notify_one();
        }
    }
    while (examination->examineNext(reader)) {
    }
    {
        std::unique_lock<BriefLock> guard(lock_);
        retire(examination);
        // fd and records are borrowed from the caller, so it must not return while a slice is
        // being examined.
        examined_.wait(guard, [&] { return examination->finished(); });
    }
    // In the listing's order, as one reader would have examined them; a slice refused stops
    // the batch there, as the refusal of one name does.
    for (std::size_t slice = 0; slice < examination->slices; ++slice) {
        if (examination->failures[slice]) {
            std::rethrow_exception(examination->failures[slice]);
        }
        std::vector<RawEntry>& examined = examination->results[slice];
        entries.insert(entries.end(), std::make_move_iterator(examined.begin()),
                       std::make_move_iterator(examined.end()));
        if (examination->refusals[slice] != 0) {
            return examination->refusals[slice];
        }
    }
    return 0;
}

// Needs the guard held and examinations_ not empty; returns with the guard held again.
void ReadAhead::helpExamine(std::unique_lock<BriefLock>& guard, Reader& reader) {
    const std::shared_ptr<Examination> examination = examinations_.front();
    guard.unlock();
    bool took = false;
    while (examination->examineNext(reader.reader)) {
        took = true;
    }
    guard.lock();
    retire(examination);
    // Notified under the lock the caller checks finished() with, so the wakeup cannot fall between
    // its check and its wait.
    if (took && examination->finished()) {
        examined_.notify_all();
    }
}

void ReadAhead::retire(const std::shared_ptr<Examination>& examination) {
    const auto found = std::find(examinations_.begin(), examinations_.end(), examination);
    // The caller and each helper retire the same batch, so it may be gone already.
    if (found != examinations_.end()) {
        examinations_.erase(found);
    }
}

} // namespace orvane

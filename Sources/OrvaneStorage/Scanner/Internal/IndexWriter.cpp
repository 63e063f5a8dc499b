/*
 * Passes jobs from the walk to one writer thread through a bounded queue, with one mutex and one
 * condition variable serving both sides. The staging, commit and completion calls each fill some
 * fields of a Job and give it to enqueue(); work() takes jobs from the front, and run() chooses
 * the index call by the fields that are set. A failure is kept in error_ and rethrown on the
 * caller's thread by enqueue() or finish().
 */
#include "OrvaneStorage/Scanner/Internal/IndexWriter.hpp"

#include "OrvaneStorage/Index/FullScanMark.hpp"

#include "Platform/ThreadName.hpp"

#include <utility>

namespace orvane {

IndexWriter::IndexWriter(StorageIndex& index)
    : index_(index), thread_([this](const std::stop_token& stop) { work(stop); }) {}

IndexWriter::~IndexWriter() {
    drain();
    thread_.request_stop();
    changed_.notify_all();
}

void IndexWriter::stage(RowBatch& rows) {
    if (rows.empty()) {
        return;
    }
    Job job;
    // Swapping takes the rows without copying them and leaves the caller the new job's empty
    // batch, which a spare one may replace below.
    std::swap(job.rows, rows);
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!spare_.empty()) {
            std::swap(rows, spare_.back());
            spare_.pop_back();
        }
    }
    enqueue(std::move(job));
}

void IndexWriter::stageGone(std::vector<std::string>& paths) {
    if (paths.empty()) {
        return;
    }
    Job job;
    job.gone.swap(paths);
    enqueue(std::move(job));
}

void IndexWriter::stageLinks(std::vector<HardLinkName>& names) {
    if (names.empty()) {
        return;
    }
    Job job;
    job.links.swap(names);
    enqueue(std::move(job));
}

void IndexWriter::commit(IndexedItem root, std::optional<ScanRootRecord> record,
                         std::vector<HardLinkName> hardLinks, bool changesOnly) {
    Job job;
    job.changesOnly = changesOnly;
    job.root = std::move(root);
    job.record = std::move(record);
    job.hardLinks = std::move(hardLinks);
    enqueue(std::move(job));
}

void IndexWriter::completeFullScan(Date at) {
    Job job;
    job.fullScanCompleted = at;
    enqueue(std::move(job));
}

void IndexWriter::enqueue(Job job) {
    std::unique_lock<std::mutex> guard(lock_);
    // A job leaves the queue before it runs, so with a capacity of 1 one job can run while another
    // waits, and a third hand-over blocks here.
    changed_.wait(guard, [&] { return jobs_.size() < capacity || error_; });
    if (error_) {
        std::rethrow_exception(error_);
    }
    jobs_.push_back(std::move(job));
    // Callers waiting for room and the writer waiting for work share this variable, so waking just
    // one could wake the wrong side.
    changed_.notify_all();
}

void IndexWriter::finish() {
    waitAndStopCheckpointing(true);
    throwIfFailed();
}

void IndexWriter::throwIfFailed() {
    std::lock_guard<std::mutex> guard(lock_);
    if (error_) {
        std::rethrow_exception(error_);
    }
}

void IndexWriter::drain() noexcept {
    waitAndStopCheckpointing(false);
}

void IndexWriter::waitAndStopCheckpointing(bool leaveTheRest) noexcept {
    std::unique_lock<std::mutex> guard(lock_);
    // An empty queue is not enough: work() removes a job before running it, and busy_ covers that
    // time. The thread uses checkpointer_ without the lock only while busy_ is set, so no job is
    // using it when it is reset below.
    changed_.wait(guard, [&] { return jobs_.empty() && !busy_; });
    if (checkpointer_ && leaveTheRest && leftForIndexes_ && !error_) {
        checkpointer_->leaveTheRestToTheNextCheckpoint();
    }
    checkpointer_.reset();
    leftForIndexes_ = false;
}

bool IndexWriter::run(const Job& job) {
    if (job.fullScanCompleted) {
        FullScanMark::complete(index_, *job.fullScanCompleted);
        return leftForIndexes_; // a few bytes: they go with what waits, if anything does
    }
    if (job.root && job.changesOnly) {
        index_.commitChanges(*job.root, job.record, job.hardLinks);
        return false;
    }
    if (job.root) {
        // The walk builds the indexes beside the path index once it is done, and the
        // checkpoint that ends that build copies this commit's pages too.
        index_.commitStaging(*job.root, job.record, job.hardLinks,
                             SecondaryIndexes::afterTheRows);
        return index_.deferredIndexesWaiting();
    }
    index_.stage(job.rows.rows());
    index_.stageGone(job.gone);
    index_.stageHardLinks(job.links);
    return false;
}

void IndexWriter::work(const std::stop_token& stop) {
    platform::setCurrentThreadName("index writer");
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        // A stop request ends this wait even when jobs remain; the loop then runs them and returns
        // only once the queue is empty.
        changed_.wait(guard, stop, [&] { return !jobs_.empty(); });
        if (jobs_.empty()) {
            return; // stopped with nothing left to do
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        guard.unlock();
        std::exception_ptr failure;
        bool left = false;
        try {
            if (!checkpointer_) {
                checkpointer_.emplace(index_);
            }
            left = run(job);
        } catch (...) {
            failure = std::current_exception();
        }
        // Emptied before the lock is taken again, so that callers do not wait while rows are
        // destroyed.
        job.rows.clear();
        // A failed job has nothing to ask a checkpoint for, and pages left for the index build are
        // copied by the checkpoint that ends it.
        if (!failure && !left) {
            checkpointer_->request();
        }
        guard.lock();
        leftForIndexes_ = left;
        busy_ = false;
        // Once set, error_ is never cleared: each later enqueue() or finish() throws it again.
        if (failure) {
            error_ = failure;
            jobs_.clear(); // nothing after a failed job may reach the index
        } else if (!job.root && job.gone.empty() && job.links.empty() && spare_.size() < capacity) {
            spare_.push_back(std::move(job.rows));
        }
        changed_.notify_all();
    }
}

} // namespace orvane

#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Index/ScanRootRecord.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Index/WalCheckpointer.hpp"
#include "OrvaneStorage/Model/IndexedItem.hpp"
#include "OrvaneStorage/Scanner/Internal/RowBatch.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvane {

// Runs a walk's staging batches and root commits on a thread of its own, strictly in the
// order they were handed over, so that the database work overlaps the reading of
// directories. At most `capacity` jobs wait at once, which bounds the rows in memory.
// The first database error stops the writer: later jobs are dropped, and the walk meets
// the error, unchanged, at its next hand-over or wait. From its first job until the next
// drain, a checkpointer copies each committed job out of the write-ahead log beside it.
class IndexWriter {
public:
    // One batch waiting while another is written keeps the writer busy; more only holds
    // rows, whose paths run to hundreds of bytes in deep trees with long names.
    static constexpr std::size_t capacity = 1;

    explicit IndexWriter(StorageIndex& index);
    IndexWriter(const IndexWriter&) = delete;
    IndexWriter& operator=(const IndexWriter&) = delete;
    // Lets every queued job run, then stops the thread.
    ~IndexWriter();

    // Queues `rows` for StorageIndex::stage and leaves `rows` empty (an earlier batch, with
    // its rows' room, where one is spare). Waits while the queue is full.
    void stage(RowBatch& rows);
    // Queues StorageIndex::stageGone for `paths` and leaves `paths` empty. Waits while the
    // queue is full.
    void stageGone(std::vector<std::string>& paths);
    // Queues StorageIndex::stageHardLinks for `names` and leaves `names` empty. Waits while
    // the queue is full.
    void stageLinks(std::vector<HardLinkName>& names);
    // Queues StorageIndex::commitStaging, or commitChanges when the walk wrote only what
    // changed (`changesOnly`), after everything staged before.
    void commit(IndexedItem root, std::optional<ScanRootRecord> record,
                std::vector<HardLinkName> hardLinks, bool changesOnly = false);
    // Queues FullScanMark::complete at `at`, after everything queued before.
    void completeFullScan(Date at);
    // Waits until every queued job has run, then throws the error that stopped the
    // writer, if one did. When the last commit left indexes waiting, its pages stay in the
    // write-ahead log for the checkpoint that ends their build, which the caller starts next.
    void finish();
    // Waits until every queued job has run and their pages are out of the write-ahead log;
    // keeps any error for finish(). Called by the holder of the scan gate.
    void drain() noexcept;

private:
    struct Job {
        RowBatch rows;
        std::vector<std::string> gone;
        std::vector<HardLinkName> links;
        std::optional<IndexedItem> root;
        bool changesOnly = false;
        std::optional<ScanRootRecord> record;
        std::vector<HardLinkName> hardLinks;
        std::optional<Date> fullScanCompleted;
    };

    void enqueue(Job job);
    // Runs `job` on the index; true when what it wrote is left for a later checkpoint.
    bool run(const Job& job);
    void waitAndStopCheckpointing(bool leaveTheRest) noexcept;
    void throwIfFailed();
    void work(const std::stop_token& stop);

    StorageIndex& index_;
    std::mutex lock_;
    std::condition_variable_any changed_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    std::exception_ptr error_;
    // What the jobs run last committed waits for the checkpoint that ends the build of the
    // indexes a first commit left.
    bool leftForIndexes_ = false;
    std::vector<RowBatch> spare_;
    // Made by the thread for its first job, ended by drain().
    std::optional<WalCheckpointer> checkpointer_;
    std::jthread thread_; // last: stopped and joined before anything above goes away
};

} // namespace orvane

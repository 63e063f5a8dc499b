#pragma once

#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace orvane {

// Copies what a walk commits from the index's write-ahead log into the index file on a
// thread and connection of its own, while the walk goes on. Left to the committing
// connection, as SQLite does by default, every copy (a read and a write of each page, and
// the syncs around them) would hold up the next batch of rows, and the writer of a scan that
// indexes every entry sets the scan's pace. Its checkpoints are passive, like SQLite's own
// automatic ones: they never wait for a lock, never block a reader or the writer, and copy
// only committed pages, so what a crash leaves is the same.
//
// Invariants: while it lives, the index's connection makes no automatic checkpoints; it is
// created and destroyed only by the holder of the scan gate, so two walks never overlap in
// turning them off and back on. An index with no file of its own, or whose file a second
// connection cannot open, is left as it was: its connection checkpoints as before.
class WalCheckpointer {
public:
    explicit WalCheckpointer(StorageIndex& index);
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;
    // Copies everything committed so far (unless told to leave it), waits for that, stops the
    // thread and gives the index's connection its automatic checkpoints back.
    ~WalCheckpointer();

    // Asks for a checkpoint of what is committed now; returns at once. Requests made while
    // one runs are served by one more.
    void request();
    // Stopping then copies nothing more: for a holder whose next write ends with a checkpoint
    // of its own (the build of the indexes a first commit leaves waiting), so that the
    // commit's pages are copied once, with the indexes', instead of before them as well.
    void leaveTheRestToTheNextCheckpoint() { copyAtEnd_ = false; }

private:
    void restoreAutomatic() noexcept;
    void work(const std::stop_token& stop);

    Database& db_;
    std::shared_ptr<Database> own_;
    std::int64_t automaticPages_ = 0;
    std::mutex lock_;
    std::condition_variable_any requested_;
    bool pending_ = false;
    bool copyAtEnd_ = true;
    std::jthread thread_; // last: stopped and joined before anything above goes away
};

} // namespace orvane

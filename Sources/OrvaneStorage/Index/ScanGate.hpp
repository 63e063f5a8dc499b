#pragma once

#include "Platform/FileDescriptor.hpp"
#include "Platform/LockFile.hpp"

#include <functional>
#include <mutex>
#include <string>

namespace orvane {

// Keeps writers of scans to one at a time, within this process and across every process
// that opens the same index file (the application, the command-line tool and the system
// helper): a mutex for the threads of this process, then an exclusive `flock` on a lock
// file beside the index for the other processes. A standard lockable (lock, try_lock,
// unlock), not recursive.
//
// Invariant: while a holder has it, no other holder exists for this index file, so the
// `staging` rows belong to the holder's scan and only the holder may write, move or clear
// them. The lock of a process that dies goes with it.
class ScanGate {
public:
    // `lockPath` empty: the gate is only this process's (an index in memory). The lock file
    // is made when missing; when it can be neither opened nor made, or something other than
    // a regular file stands at its name, locking tries again and throws LockFileError if it
    // still cannot.
    explicit ScanGate(std::string lockPath);

    ScanGate(const ScanGate&) = delete;
    ScanGate& operator=(const ScanGate&) = delete;

    // Waits for the mutex, then for the other processes' lock.
    void lock();
    // Takes both only when neither is held elsewhere; never waits.
    bool try_lock();
    void unlock();
    // Waits as lock() does, asking `isCancelled` between tries; returns false, holding
    // nothing, once it answers true. An empty predicate waits like lock().
    bool lockUnlessCancelled(const std::function<bool()>& isCancelled);

    // The lock file beside an index file.
    static std::string lockPathFor(const std::string& indexPath);

private:
    int lockFile();
    // try_lock; `unopened` is set when the lock file can be neither opened nor made.
    bool tryLock(bool& unopened);

    std::string lockPath_;
    std::mutex mutex_;
    platform::FileDescriptor file_;
    // Why the last open of the lock file failed.
    platform::LockFileOpening failedOpening_;
};

} // namespace orvane

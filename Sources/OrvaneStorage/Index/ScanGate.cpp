#include "OrvaneStorage/Index/ScanGate.hpp"

#include "OrvaneCore/Application/LockFileError.hpp"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <thread>

namespace orvane {

ScanGate::ScanGate(std::string lockPath) : lockPath_(std::move(lockPath)) {
    if (!lockPath_.empty()) {
        lockFile(); // now, so that a later lock rarely needs to make it
    }
}

std::string ScanGate::lockPathFor(const std::string& indexPath) {
    return indexPath + "-scanlock";
}

// Called with the mutex held, or from the constructor.
int ScanGate::lockFile() {
    if (!file_) {
        // Read-only is enough for flock, so a file made by another user (the system helper)
        // still serves; never through a link, and never waiting on a FIFO, planted at its name.
        platform::LockFileOpening opening =
            platform::openLockFile(lockPath_, O_RDONLY | O_CREAT, 0644);
        file_ = std::move(opening.descriptor);
        failedOpening_ = std::move(opening);
    }
    return file_.get();
}

void ScanGate::lock() {
    std::unique_lock<std::mutex> held(mutex_);
    if (lockPath_.empty()) {
        held.release();
        return;
    }
    const int fd = lockFile();
    if (fd < 0) {
        throw LockFileError(lockPath_, failedOpening_);
    }
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "flock " + lockPath_);
        }
    }
    held.release();
}

bool ScanGate::try_lock() {
    bool unopened = false;
    return tryLock(unopened);
}

bool ScanGate::tryLock(bool& unopened) {
    std::unique_lock<std::mutex> held(mutex_, std::try_to_lock);
    if (!held.owns_lock()) {
        return false;
    }
    if (!lockPath_.empty()) {
        const int fd = lockFile();
        if (fd < 0) {
            unopened = true;
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            return false;
        }
    }
    held.release();
    return true;
}

bool ScanGate::lockUnlessCancelled(const std::function<bool()>& isCancelled) {
    if (!isCancelled) {
        lock();
        return true;
    }
    // Neither a mutex nor flock can be interrupted by a predicate, so the wait is a poll;
    // it only runs while another scan of the same index is writing.
    constexpr auto pause = std::chrono::milliseconds(20);
    for (;;) {
        bool unopened = false;
        if (tryLock(unopened)) {
            return true;
        }
        if (unopened) {
            throw LockFileError(lockPath_, failedOpening_);
        }
        if (isCancelled()) {
            return false;
        }
        std::this_thread::sleep_for(pause);
    }
}

void ScanGate::unlock() {
    if (file_) {
        ::flock(file_.get(), LOCK_UN);
    }
    mutex_.unlock();
}

} // namespace orvane

#include "OrvaneStorage/Index/ScanGate.hpp"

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
        // still serves; never through a link planted at its name.
        file_.reset(::open(lockPath_.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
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
        throw std::system_error(errno, std::generic_category(), "open " + lockPath_);
    }
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "flock " + lockPath_);
        }
    }
    held.release();
}

bool ScanGate::try_lock() {
    int openError = 0;
    return tryLock(openError);
}

bool ScanGate::tryLock(int& openError) {
    std::unique_lock<std::mutex> held(mutex_, std::try_to_lock);
    if (!held.owns_lock()) {
        return false;
    }
    if (!lockPath_.empty()) {
        const int fd = lockFile();
        if (fd < 0) {
            openError = errno;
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
        int openError = 0;
        if (tryLock(openError)) {
            return true;
        }
        if (openError != 0) {
            throw std::system_error(openError, std::generic_category(), "open " + lockPath_);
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

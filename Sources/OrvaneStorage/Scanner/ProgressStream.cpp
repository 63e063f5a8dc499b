/*
 * Passes scan reports between threads through one slot under a mutex, where a newer value
 * overwrites one not yet taken.
 */
#include "OrvaneStorage/Scanner/ProgressStream.hpp"

#include <utility>

namespace orvane {

void ProgressStream::yield(ScanProgress value) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (finished_) {
            return;
        }
        latest_ = std::move(value);
    }
    changed_.notify_all();
}

void ProgressStream::finish() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
    }
    changed_.notify_all();
}

std::optional<ScanProgress> ProgressStream::next() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return latest_.has_value() || finished_; });
    // A plain move would leave the optional engaged, and the next call would return at once.
    return std::exchange(latest_, std::nullopt);
}

} // namespace orvane

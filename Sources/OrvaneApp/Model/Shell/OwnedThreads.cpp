/*
 * Starts named threads and counts their running bodies under one mutex, so that a waiter can sleep
 * on the condition variable until the count is zero.
 */
#include "OrvaneApp/Model/Shell/OwnedThreads.hpp"

#include "Platform/ThreadName.hpp"

#include <utility>

namespace orvane {

void OwnedThreads::start(std::string name, std::function<void()> body) {
    {
        // Counted before the thread exists, so a wait right after start cannot miss it.
        std::lock_guard lock(mutex_);
        ++running_;
    }
    threads_.emplace_back([this, name = std::move(name), body = std::move(body)] {
        platform::setCurrentThreadName(name);
        body();
        {
            std::lock_guard lock(mutex_);
            --running_;
        }
        finished_.notify_all();
    });
}

bool OwnedThreads::waitUntilFinished(std::optional<Deadline> deadline) {
    std::unique_lock lock(mutex_);
    const auto allReturned = [this] { return running_ == 0; };
    if (!deadline) {
        finished_.wait(lock, allReturned);
        return true;
    }
    return finished_.wait_until(lock, *deadline, allReturned);
}

} // namespace orvane

#include "OrvaneAI/Session/ThreadTaskTimer.hpp"

#include "Platform/ThreadName.hpp"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>

namespace orvane {

struct ThreadTaskTimer::State {
    using Deadline = std::chrono::steady_clock::time_point;

    std::mutex mutex;
    std::condition_variable wake;
    // Equal deadlines keep their insertion order.
    std::multimap<Deadline, std::function<void()>> tasks;
    bool stopping = false;

    void run(const std::string& threadName) {
        platform::setCurrentThreadName(threadName);
        std::unique_lock lock(mutex);
        while (!stopping) {
            if (tasks.empty()) {
                wake.wait(lock);
                continue;
            }
            const auto first = tasks.begin();
            if (first->first > std::chrono::steady_clock::now()) {
                wake.wait_until(lock, first->first);
                continue;
            }
            auto task = std::move(first->second);
            tasks.erase(first);
            lock.unlock();
            try {
                task();
            } catch (...) {
                // Nothing waits for a timer task's outcome.
            }
            // Whatever the task held goes before the lock is taken again: its release may
            // destroy the timer, which takes the lock.
            task = nullptr;
            lock.lock();
        }
    }
};

ThreadTaskTimer::ThreadTaskTimer(std::string threadName) : state_(std::make_shared<State>()) {
    worker_ = std::thread([state = state_, name = std::move(threadName)] { state->run(name); });
}

ThreadTaskTimer::~ThreadTaskTimer() {
    std::multimap<State::Deadline, std::function<void()>> pending;
    {
        const std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        pending.swap(state_->tasks);
    }
    state_->wake.notify_one();
    if (worker_.get_id() == std::this_thread::get_id()) {
        // Destroyed by one of its own tasks: the worker keeps the state alive and ends as
        // soon as that task returns.
        worker_.detach();
    } else {
        worker_.join();
    }
}

void ThreadTaskTimer::schedule(std::chrono::nanoseconds delay, std::function<void()> task) {
    // A delay beyond any real wait is clamped, so the deadline cannot overflow.
    constexpr auto longest = std::chrono::hours(24 * 365 * 100);
    const auto bounded = std::clamp<std::chrono::nanoseconds>(delay, {}, longest);
    {
        const std::lock_guard lock(state_->mutex);
        state_->tasks.emplace(std::chrono::steady_clock::now() + bounded, std::move(task));
    }
    state_->wake.notify_one();
}

} // namespace orvane

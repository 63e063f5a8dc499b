#pragma once

#include "OrvaneAI/Session/TaskTimer.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace orvane::testing {

// A timer on a clock the test moves: `advanceTo` runs, on the calling thread, every task
// due by then in the order of its deadline (ties in scheduling order).
class ManualTaskTimer final : public TaskTimer {
public:
    void schedule(std::chrono::nanoseconds delay, std::function<void()> task) override {
        const std::lock_guard guard(lock_);
        tasks_.emplace(now_ + delay, std::move(task));
    }

    // Seconds since the timer was made.
    double now() const {
        const std::lock_guard guard(lock_);
        return std::chrono::duration<double>(now_).count();
    }

    std::size_t pending() const {
        const std::lock_guard guard(lock_);
        return tasks_.size();
    }

    void advanceTo(double seconds) {
        const auto target = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(seconds));
        for (;;) {
            std::function<void()> task;
            {
                const std::lock_guard guard(lock_);
                const auto first = tasks_.begin();
                if (first == tasks_.end() || first->first > target) {
                    now_ = std::max(now_, target);
                    return;
                }
                now_ = std::max(now_, first->first);
                task = std::move(first->second);
                tasks_.erase(first);
            }
            task();
        }
    }

private:
    mutable std::mutex lock_;
    std::chrono::nanoseconds now_{0};
    std::multimap<std::chrono::nanoseconds, std::function<void()>> tasks_;
};

} // namespace orvane::testing

#pragma once

#include "OrvaneAI/Models/ModelState.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace orvane {

// One observer's queue of model states: the newest `capacity` undelivered states, the oldest
// dropped when the reader lags. The manager feeds it while the subscriber holds it; dropping
// the subscription ends it.
class StateSubscription {
public:
    static constexpr std::size_t capacity = 32;

    // The next state, or none when none comes within `timeout`.
    std::optional<ModelState>
    next(std::chrono::milliseconds timeout = std::chrono::milliseconds(0)) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, timeout, [this] { return !states_.empty(); });
        if (states_.empty()) {
            return std::nullopt;
        }
        ModelState state = std::move(states_.front());
        states_.pop_front();
        return state;
    }

    void push(const ModelState& state) {
        {
            const std::lock_guard guard(mutex_);
            states_.push_back(state);
            while (states_.size() > capacity) {
                states_.pop_front();
            }
        }
        arrived_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<ModelState> states_;
};

} // namespace orvane

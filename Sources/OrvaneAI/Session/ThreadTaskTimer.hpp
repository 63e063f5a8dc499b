#pragma once

#include "OrvaneAI/Session/TaskTimer.hpp"

#include <memory>
#include <string>
#include <thread>

namespace orvane {

// A timer with one worker thread of its own that waits on the steady clock.
//
// Invariant: the worker touches only the shared state, never the timer object, so that a
// task may drop the last reference to whatever owns the timer: destroyed from its own worker
// the timer lets the thread finish that task and end by itself instead of joining it.
class ThreadTaskTimer final : public TaskTimer {
public:
    explicit ThreadTaskTimer(std::string threadName);
    ~ThreadTaskTimer() override;

    ThreadTaskTimer(const ThreadTaskTimer&) = delete;
    ThreadTaskTimer& operator=(const ThreadTaskTimer&) = delete;

    // A task that throws is ignored and the timer goes on.
    void schedule(std::chrono::nanoseconds delay, std::function<void()> task) override;

private:
    struct State;

    std::shared_ptr<State> state_;
    std::thread worker_; // last: it starts once the state exists
};

} // namespace orvane

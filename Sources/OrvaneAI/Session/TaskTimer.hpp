#pragma once

#include <chrono>
#include <functional>

namespace orvane {

// Runs tasks once a delay has passed, on a thread other than the caller's; tests drive one
// by hand instead of waiting.
class TaskTimer {
public:
    virtual ~TaskTimer() = default;

    // Returns at once. Tasks due at the same moment run in the order they were scheduled;
    // a task still pending when the timer goes away never runs.
    virtual void schedule(std::chrono::nanoseconds delay, std::function<void()> task) = 0;
};

} // namespace orvane

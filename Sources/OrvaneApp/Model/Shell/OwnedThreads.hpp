#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvane {

// Threads the application model owns whose bodies end on their own once asked (a stream
// cancelled, an engine stopped). Whoever must not block for long waits for them with a
// deadline; the destructor always joins them all.
//
// Invariant: `running` counts the started bodies that have not returned.
class OwnedThreads {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    OwnedThreads() = default;
    // Joins every thread: the bodies must have been asked to end.
    ~OwnedThreads() = default;

    OwnedThreads(const OwnedThreads&) = delete;
    OwnedThreads& operator=(const OwnedThreads&) = delete;

    // Runs `body` on a new thread named `name` ("orvane.<role>", at most 15 bytes kept).
    // Call from one thread only (the GUI thread).
    void start(std::string name, std::function<void()> body);

    // True once every body started so far has returned; false when `deadline` came first.
    // Without a deadline it waits as long as that takes.
    bool waitUntilFinished(std::optional<Deadline> deadline = std::nullopt);

private:
    std::mutex mutex_;
    std::condition_variable finished_;
    std::size_t running_ = 0;
    // Declared last: joined first, while the counter above still exists.
    std::vector<std::jthread> threads_;
};

} // namespace orvane

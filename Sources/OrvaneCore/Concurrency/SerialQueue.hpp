#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

namespace orvane {

// One worker thread that runs submitted tasks one at a time, in the order they were
// submitted. Destruction runs every task still queued (including ones those tasks
// submit), then joins the thread.
class SerialQueue {
public:
    // Receives what an asynchronous task threw; the queue goes on with the next task.
    using FailureHandler = std::function<void(std::exception_ptr)>;

    // `name` names the worker thread (cut to the kernel's 15 bytes). Without a handler,
    // a failing task's message is written to standard error.
    explicit SerialQueue(std::string name, FailureHandler onFailure = {});
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& name() const { return name_; }

    // Queues the task and returns at once.
    void async(std::function<void()> task);

    // Runs the task on the queue and returns its value, or rethrows what it threw. Called
    // from a task of this queue it runs the task inline, since waiting for the queue from
    // the queue itself could never finish.
    template <typename F> std::invoke_result_t<F&> sync(F&& task);

    // Whether the calling thread is this queue's worker.
    bool isCurrent() const { return std::this_thread::get_id() == workerID_; }

private:
    void run();

    std::string name_;
    FailureHandler onFailure_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread::id workerID_;
    std::thread worker_; // last, so that everything above exists before the thread starts
};

template <typename F> std::invoke_result_t<F&> SerialQueue::sync(F&& task) {
    using Result = std::invoke_result_t<F&>;
    if (isCurrent()) {
        return task();
    }
    std::packaged_task<Result()> packaged([&task]() -> Result { return task(); });
    auto future = packaged.get_future();
    // The caller waits below, so the task may be held by reference.
    async([&packaged] { packaged(); });
    return future.get();
}

} // namespace orvane

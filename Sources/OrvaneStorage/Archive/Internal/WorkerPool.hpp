/*
 * Runs submitted functions on a fixed set of threads and hands each result or exception back
 * through a future. A worker takes the oldest task under the lock but runs it with the lock
 * released, so tasks run side by side and may submit more.
 */
#pragma once

#include "Platform/ThreadName.hpp"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace orvane::archive_detail {

// A fixed set of named worker threads taking tasks in submission order. Destruction drops
// the tasks not yet started (their futures report a broken promise) and joins the workers.
class WorkerPool {
public:
    WorkerPool(unsigned count, std::string name) {
        workers_.reserve(count);
        for (unsigned index = 0; index < count; ++index) {
            workers_.emplace_back([this, name](std::stop_token stop) { run(stop, name); });
        }
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool() {
        {
            // Stopping under the lock keeps a worker from testing its condition just before the
            // request and then sleeping through the wake-up.
            std::lock_guard guard(lock_);
            tasks_.clear();
            for (auto& worker : workers_) {
                worker.request_stop();
            }
        }
        wake_.notify_all();
        // Destroying a jthread joins it, so a running task is waited for; a task must therefore
        // not destroy its own pool.
        workers_.clear();
    }

    template <typename Function> auto submit(Function function) {
        using Result = std::invoke_result_t<Function>;
        // A packaged_task can only be moved, while std::function needs something it can copy,
        // hence the shared pointer.
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(function));
        auto future = task->get_future();
        {
            std::lock_guard guard(lock_);
            tasks_.emplace_back([task] { (*task)(); });
        }
        wake_.notify_one();
        return future;
    }

private:
    void run(std::stop_token stop, const std::string& name) {
        platform::setCurrentThreadName(name);
        while (true) {
            std::function<void()> task;
            {
                std::unique_lock guard(lock_);
                wake_.wait(guard, [&] { return stop.stop_requested() || !tasks_.empty(); });
                // Tested before the queue, so a stop wins over waiting tasks.
                if (stop.stop_requested()) {
                    return;
                }
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::jthread> workers_;
};

} // namespace orvane::archive_detail

/*
 * Runs tasks on one worker thread: async appends under mutex_ and wakes run, which takes the
 * oldest task and calls it. The destructor sets stopping_ and joins, while run returns only once
 * the deque is empty. What a task throws goes to onFailure_, or to standard error without a
 * handler, and the loop goes on.
 */
#include "OrvaneCore/Concurrency/SerialQueue.hpp"

#include "Platform/ThreadName.hpp"

#include <cstdio>

namespace orvane {
namespace {

void reportToStandardError(const std::string& queue, std::exception_ptr failure) {
    try {
        // Rethrowing gives access to what(), which an exception_ptr does not offer itself.
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: a queued task failed: %s\n", queue.c_str(), error.what());
    } catch (...) {
        std::fprintf(stderr, "%s: a queued task failed with an unknown error\n", queue.c_str());
    }
}

} // namespace

SerialQueue::SerialQueue(std::string name, FailureHandler onFailure)
    : name_(std::move(name)), onFailure_(std::move(onFailure)) {
    worker_ = std::thread([this] { run(); });
    // isCurrent reads this without a lock: it is set once, before any task can be queued.
    workerID_ = worker_.get_id();
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so the worker cannot miss the wake-up between testing the condition
        // and going to sleep.
        stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

void SerialQueue::async(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void SerialQueue::run() {
    platform::setCurrentThreadName(name_);
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) {
                return; // stopping, and everything queued has run
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // The mutex is released by now, so a task may call async on its own queue without
        // deadlock.
        try {
            task();
        } catch (...) {
            auto failure = std::current_exception();
            if (!onFailure_) {
                reportToStandardError(name_, failure);
                continue;
            }
            try {
                onFailure_(failure);
            } catch (...) {
                // A failing handler must not end the worker either.
            }
        }
    }
}

} // namespace orvane

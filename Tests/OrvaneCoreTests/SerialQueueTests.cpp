/*
 * Exercises a queue that runs closures one after another on a single thread of its own. Tasks
 * enter through async, which does not wait, or sync, which waits and hands back the result or the
 * exception. The tests share plain locals with the tasks without locks, so they read them only
 * after a sync has returned or the queue has been destroyed, both of which come after the earlier
 * tasks.
 */
#include "OrvaneCore/Concurrency/SerialQueue.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <stdexcept>
#include <vector>

namespace orvane {
namespace {

TEST(SerialQueue, RunsTasksInOrderOnOneNamedThread) {
    SerialQueue queue("kestrin.storage.watcher");
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    for (int index = 0; index < 1000; ++index) {
        // The index is captured by value because the loop variable has moved on, or is gone, by
        // the time the task runs.
        queue.async([&, index] {
            order.push_back(index);
            threads.push_back(std::this_thread::get_id());
        });
    }
    // This task waits behind the 1000 earlier ones, so the copy of order it returns is complete.
    auto [seen, name] = queue.sync([&] {
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        return std::make_pair(order, std::string(buffer));
    });

    std::vector<int> expected(1000);
    for (int index = 0; index < 1000; ++index) {
        expected[static_cast<std::size_t>(index)] = index;
    }
    EXPECT_EQ(seen, expected);
    // Linux keeps at most 15 characters of a thread name plus the terminator, and
    // "kestrin.storage" is exactly 15, so the rest is cut.
    EXPECT_EQ(name, "kestrin.storage");
    for (const auto& id : threads) {
        EXPECT_EQ(id, threads.front());
    }
    EXPECT_NE(threads.front(), std::this_thread::get_id());
}

TEST(SerialQueue, SyncReturnsTheValueOrRethrows) {
    SerialQueue queue("test");
    EXPECT_EQ(queue.sync([] { return 42; }), 42);
    EXPECT_EQ(queue.sync([] { return std::string("text"); }), "text");
    int touched = 0;
    queue.sync([&] { touched = 1; });
    EXPECT_EQ(touched, 1);
    EXPECT_THROW(queue.sync([]() -> int { throw std::invalid_argument("bad"); }),
                 std::invalid_argument);
    // A failed sync leaves the queue working.
    EXPECT_EQ(queue.sync([] { return 7; }), 7);
}

TEST(SerialQueue, SyncFromTheQueueItselfRunsInline) {
    SerialQueue queue("test");
    EXPECT_FALSE(queue.isCurrent());
    auto result = queue.sync([&] {
        EXPECT_TRUE(queue.isCurrent());
        // The inner call runs in place. Queued instead, it would wait for the task that is waiting
        // for it and never return.
        return queue.sync([] { return 5; }) + 1;
    });
    EXPECT_EQ(result, 6);

    std::promise<int> fromAsync;
    queue.async([&] { fromAsync.set_value(queue.sync([] { return 9; })); });
    EXPECT_EQ(fromAsync.get_future().get(), 9);
}

TEST(SerialQueue, DestructionRunsEverythingQueued) {
    int count = 0;
    std::promise<void> gate;
    std::thread opener;
    {
        SerialQueue queue("test");
        // Holds the queue's thread until the gate opens, so the tasks below are still pending when
        // the last one has been queued.
        queue.async([future = gate.get_future().share()] { future.wait(); });
        for (int index = 0; index < 100; ++index) {
            queue.async([&] { ++count; });
        }
        // A task queued while the queue drains runs too.
        queue.async([&] { queue.async([&] { count += 1000; }); });
        // The opener is declared outside the block so that it can be joined after the queue's
        // destructor has drained: 100 single steps plus 1000 make 1100.
        opener = std::thread([&] { gate.set_value(); });
    }
    opener.join();
    EXPECT_EQ(count, 1100);
}

TEST(SerialQueue, AThrowingTaskIsReportedAndTheQueueGoesOn) {
    std::vector<std::string> failures;
    int after = 0;
    {
        // The inner block ends the queue before failures and after are read.
        SerialQueue queue("test", [&](std::exception_ptr failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                failures.emplace_back(error.what());
            }
        });
        queue.async([] { throw std::runtime_error("first"); });
        queue.async([] { throw std::logic_error("second"); });
        queue.async([&] { ++after; });
    }
    EXPECT_EQ(failures, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(after, 1);

    testing::internal::CaptureStderr();
    {
        SerialQueue queue("reporting");
        queue.async([] { throw std::runtime_error("lost disk"); });
        // An int carries no what() text, which is why this failure is reported as an unknown
        // error.
        queue.async([] { throw 3; });
        queue.async([&] { ++after; });
    }
    std::string written = testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("reporting: a queued task failed: lost disk"), std::string::npos);
    EXPECT_NE(written.find("unknown error"), std::string::npos);
    EXPECT_EQ(after, 2);
}

} // namespace
} // namespace orvane

#pragma once
// Waits for the background work one owner (the application model) has started, by its count
// of pending tasks rather than by the pools falling idle.

#include "OrvaneApp/Model/Shell/PendingTasks.hpp"
#include "Support/BackgroundWork.hpp"

#include <QObject>
#include <QThreadPool>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <initializer_list>
#include <thread>
#include <utility>

namespace orvane::testing {

// Waits until every task run for `owner` has had its result applied, results that start
// more work included, running rounds of `finishBackgroundWork` on each of `pools` in turn. The pool
// being idle says nothing on its own: a follow-up task may have finished before the check
// with its result still queued, so the count decides.
//
// With `someHeldBack`, tasks held back on a pool left out of `pools` stay pending: the wait
// then ends at the first round that neither started nor ended a task. Otherwise the wait
// fails the test when tasks are still pending after a bound far beyond any test's need.
inline void
finishOwnedWork(QObject& owner,
                std::initializer_list<QThreadPool*> pools = {QThreadPool::globalInstance()},
                bool someHeldBack = false) {
    using namespace std::chrono_literals;
    const PendingTasks& tasks = PendingTasks::of(owner);
    const auto bound = std::chrono::steady_clock::now() + 10min;
    while (true) {
        const std::pair<std::size_t, std::uint64_t> before{tasks.count(), tasks.ended()};
        for (QThreadPool* pool : pools) {
            finishBackgroundWork(pool);
        }
        if (tasks.count() == 0) {
            return;
        }
        const bool moved = std::pair(tasks.count(), tasks.ended()) != before;
        if (!moved && someHeldBack) {
            return;
        }
        if (std::chrono::steady_clock::now() > bound) {
            ADD_FAILURE() << tasks.count()
                          << " background task(s) still had no result applied "
                             "after ten minutes";
            return;
        }
        if (!moved) {
            // Work on a pool this wait is not given: give it the processor meanwhile.
            std::this_thread::sleep_for(1ms);
        }
    }
}

} // namespace orvane::testing

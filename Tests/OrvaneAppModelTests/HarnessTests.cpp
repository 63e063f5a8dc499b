/*
 * Checks the helpers that carry work from a thread pool back to the GUI thread, and the clock that
 * stands in for real time in tests. Work runs on a pool thread, and its result or failure is
 * queued to an owner object whose destruction drops the delivery. Where the state before the end
 * of the work matters, a semaphore holds the work back until the test has looked.
 * finishBackgroundWork or finishOwnedWork then drains everything before the outcome is checked.
 * The clock tests need no threads: they move time by hand and look at which calls ran and when.
 */
#include "OrvaneApp/Model/Shell/PendingTasks.hpp"
#include "OrvaneApp/Model/Shell/ProgressMailbox.hpp"
#include "OrvaneApp/Model/Shell/RefreshGeneration.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "Support/BackgroundWork.hpp"
#include "Support/OwnedWork.hpp"
#include "Support/VirtualClock.hpp"

#include <QObject>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;

TEST(RunThenApply, AppliesTheResultOnTheGUIThread) {
    QObject owner;
    QThread* workThread = nullptr;
    QThread* applyThread = nullptr;
    int applied = 0;
    runThenApply(
        &owner,
        [&workThread] {
            workThread = QThread::currentThread();
            return 41;
        },
        [&](int value) {
            applyThread = QThread::currentThread();
            applied = value + 1;
        });
    EXPECT_EQ(applied, 0) << "nothing is applied before the GUI thread's next turn";
    testing::finishBackgroundWork();
    EXPECT_EQ(applied, 42);
    // The two thread checks belong together: the work ran off this thread, and its result was
    // applied on it.
    EXPECT_NE(workThread, QThread::currentThread());
    EXPECT_EQ(applyThread, QThread::currentThread());
}

TEST(RunThenApply, DropsTheResultWhenTheOwnerIsGone) {
    auto owner = std::make_unique<QObject>();
    // Starts at zero, so the work blocks in acquire() until the test releases it.
    std::binary_semaphore release(0);
    std::atomic<bool> worked = false;
    bool applied = false;
    bool failed = false;
    runThenApply(
        owner.get(),
        [&] {
            release.acquire();
            worked = true;
        },
        [&] { applied = true; }, [&](const std::string&) { failed = true; });
    // The owner goes before the release, so the work is certain to end without one. The other way
    // round it could end first and the test would cover a different case.
    owner.reset();
    release.release();
    testing::finishBackgroundWork();
    // The work itself still runs to its end; what is dropped is the delivery, to the result and
    // the failure function alike.
    EXPECT_TRUE(worked);
    EXPECT_FALSE(applied);
    EXPECT_FALSE(failed);
}

TEST(RunThenApply, HandsAFailureItsSentence) {
    QObject owner;
    std::string failure;
    bool applied = false;
    // The return type is spelled out because a body that only throws would deduce void, and the
    // applying function takes an int.
    runThenApply(
        &owner, []() -> int { throw std::runtime_error("The disk is full."); },
        [&](int) { applied = true; }, [&](const std::string& message) { failure = message; });
    testing::finishBackgroundWork();
    EXPECT_FALSE(applied);
    EXPECT_EQ(failure, "The disk is full.");
}

// A result whose applying starts a second task on another pool: the count never drops to
// zero in between, so the wait for the count sees the second result applied too, though the
// pool it waits on is idle the moment the first result is in.
TEST(RunThenApply, AnOwnersTaskIsPendingUntilTheWorkItsResultStartedIsApplied) {
    QObject owner;
    QThreadPool other;
    std::binary_semaphore release(0);
    std::vector<int> applied;
    runThenApply(
        &owner,
        [&release] {
            release.acquire();
            return 1;
        },
        [&](int first) {
            applied.push_back(first);
            // Runs while the first result is still being applied, so the second task is counted
            // before the first one ends. The default failure handler is named here just to reach
            // the pool argument after it.
            runThenApply(
                &owner, [] { return 2; }, [&](int second) { applied.push_back(second); },
                warnOfFailedWork, &other);
        });
    const PendingTasks& tasks = PendingTasks::of(owner);
    // Read before the release, while the work is still blocked, so the count cannot have dropped
    // yet.
    EXPECT_EQ(tasks.count(), 1u);
    release.release();
    testing::finishOwnedWork(owner);
    EXPECT_EQ(applied, (std::vector<int>{1, 2}));
    EXPECT_EQ(tasks.count(), 0u);
    // One end for the first task and one for the task its result started.
    EXPECT_EQ(tasks.ended(), 2u);
}

// Applied or told as a failure, the task stops counting as pending once that is done.
TEST(RunThenApply, AnOwnersTaskEndsWhenItsResultOrFailureIsHandedOver) {
    // Both ways out set the same flag, so the checks below are shared and `throws` in their
    // messages tells the rounds apart.
    for (const bool throws : {false, true}) {
        QObject owner;
        std::binary_semaphore release(0);
        bool told = false;
        runThenApply(
            &owner,
            [&release, throws] {
                release.acquire();
                if (throws) {
                    throw std::runtime_error("The disk is full.");
                }
            },
            [&told] { told = true; }, [&told](const std::string&) { told = true; });
        const PendingTasks& tasks = PendingTasks::of(owner);
        EXPECT_EQ(tasks.count(), 1u) << throws;
        release.release();
        testing::finishOwnedWork(owner);
        EXPECT_TRUE(told) << throws;
        EXPECT_EQ(tasks.count(), 0u) << throws;
        EXPECT_EQ(tasks.ended(), 1u) << throws;
    }
}

TEST(ProgressMailbox, TheGUIThreadSeesTheNewestValueWithoutOneTurnPerValue) {
    QObject owner;
    std::vector<int> applied;
    // The work below captures a copy of this mailbox, so values put into a copy have to reach the
    // function given here.
    ProgressMailbox<int> mailbox(&owner, [&](const int& value) { applied.push_back(value); });
    runThenApply(
        &owner,
        [mailbox] {
            for (int value = 1; value <= 10'000; ++value) {
                mailbox.put(value);
            }
        },
        [] {});
    testing::finishBackgroundWork();
    ASSERT_FALSE(applied.empty());
    // Merging may skip values in between, but the last one put has to arrive, and what does arrive
    // keeps its order.
    EXPECT_EQ(applied.back(), 10'000);
    EXPECT_TRUE(std::is_sorted(applied.begin(), applied.end()));
    EXPECT_LT(applied.size(), 10'000u) << "values put while a flush was pending were merged";
}

TEST(ProgressMailbox, NothingReachesAnOwnerThatIsGone) {
    auto owner = std::make_unique<QObject>();
    bool applied = false;
    ProgressMailbox<int> mailbox(owner.get(), [&](const int&) { applied = true; });
    mailbox.put(1);
    // The value was put from the GUI thread itself, which has not turned since, so it is still
    // waiting when its owner goes.
    owner.reset();
    testing::finishBackgroundWork();
    EXPECT_FALSE(applied);
}

TEST(RefreshGeneration, OnlyTheLatestTicketIsCurrent) {
    RefreshGeneration generation;
    const auto first = generation.begin();
    EXPECT_TRUE(generation.isCurrent(first));
    // Starting a new generation makes the earlier ticket stale, which lets a slow refresh notice
    // that it was overtaken.
    const auto second = generation.begin();
    EXPECT_FALSE(generation.isCurrent(first));
    EXPECT_TRUE(generation.isCurrent(second));
}

TEST(VirtualClock, RunsDueCallsInOrderAtTheirOwnTime) {
    testing::VirtualClock clock(Date(1000));
    QObject context;
    std::vector<std::pair<std::string, double>> ran;
    // The returned call reads the clock when it runs, not when it is scheduled, so the list shows
    // the time each call saw.
    auto record = [&](std::string name) {
        return [&, name] { ran.emplace_back(name, clock.now().secondsSince1970); };
    };
    clock.schedule(2000ms, &context, record("b"));
    clock.schedule(1000ms, &context, [&] {
        ran.emplace_back("a", clock.now().secondsSince1970);
        // Scheduled from inside a call at 1001, so it is due at 1001.5. That is still within the
        // same advance and comes before "b" at 1002.
        clock.schedule(500ms, &context, record("a+"));
    });
    // Due at the same moment as "b"; the order of scheduling decides, so "c" runs second.
    clock.schedule(2000ms, &context, record("c"));
    // Due at 1002.5 or earlier would not matter after a cancel; its time, 1001.5, lies inside the
    // advance, so its absence below comes from the cancel alone.
    const auto cancelled = clock.schedule(1500ms, &context, record("cancelled"));
    cancelled.cancel();
    clock.schedule(10s, &context, record("later"));

    clock.advance(2);
    EXPECT_EQ(ran, (std::vector<std::pair<std::string, double>>{
                       {"a", 1001}, {"a+", 1001.5}, {"b", 1002}, {"c", 1002}}));
    EXPECT_EQ(clock.now(), Date(1002));
    // What remains is "later", due at 1010; the cancelled call no longer counts.
    EXPECT_EQ(clock.pendingCount(), 1u);
}

TEST(VirtualClock, DropsCallsWhoseContextIsGone) {
    testing::VirtualClock clock;
    auto context = std::make_unique<QObject>();
    bool ran = false;
    const auto call = clock.schedule(1s, context.get(), [&] { ran = true; });
    EXPECT_TRUE(call.isPending());
    context.reset();
    // Well past the due time of one second, so the call had its chance to run, and it no longer
    // counts as pending either.
    clock.advance(5);
    EXPECT_FALSE(ran);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

} // namespace
} // namespace orvane

/*
 * Exercises a session that loads a model on demand, generates with it and unloads it after an idle
 * delay. The fixture hands the session a recording runtime, a callback that names the model file
 * and a clock the test moves. Runtime calls land in one shared log, so the tests compare its order
 * and counts with the recorded file, the generation number, the in-flight count and the timer's
 * pending tasks. Overlaps are forced with promises and hooks rather than sleeps. The closing tests
 * use real threads for the default timer and ThreadTaskTimer, and a session pinned to a
 * ModelManager.
 */
#include "ManualTaskTimer.hpp"
#include "ModelTestSupport.hpp"
#include "OrvaneAI/Models/ModelManager.hpp"
#include "OrvaneAI/Runtime/LLMError.hpp"
#include "OrvaneAI/Session/LocalModelSession.hpp"
#include "OrvaneAI/Session/ThreadTaskTimer.hpp"
#include "RecordingRuntime.hpp"

#include <future>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using Calls = std::vector<std::string>;

GenerationRequest request() {
    return GenerationRequest({{ChatMessage::Role::user, "hello"}}, 16, 0, OutputConstraint::none(),
                             {}, 45, 7);
}

// The callbacks given to the session capture the fixture and read `located` and `failGenerations`
// when they are called. A test therefore changes the model file or makes generations fail by
// assigning these fields, without making a new session.
class LocalModelSessionTest : public ::testing::Test {
protected:
    // May be called again in a test to replace the session from SetUp. The log and the timer stay
    // the same objects, so entries and pending tasks of an earlier session would carry over.
    void makeSession(double idleSeconds = 120) {
        auto owned = std::make_unique<testing::RecordingRuntime>(
            log, [this](const GenerationRequest&) -> std::string {
                if (failGenerations) {
                    throw LLMError::generationFailed("the model stopped");
                }
                return "answer";
            });
        // The pointer has to be taken here, because `owned` is null after the move below.
        runtime = owned.get();
        session = LocalModelSession::create(
            std::move(owned), {}, idleSeconds, [this] { return located; }, timer);
    }

    void SetUp() override { makeSession(); }

    // The calls after the first `skip`.
    Calls callsFrom(std::size_t skip) const {
        const Calls all = log->calls();
        // Clamping `skip` keeps the begin iterator inside the vector: with 2 calls logged and a
        // skip of 4 the result is empty.
        return Calls(all.begin() + static_cast<std::ptrdiff_t>(std::min(skip, all.size())),
                     all.end());
    }

    // Held by the fixture as well as the runtime, so the log can still be read after the session
    // is gone.
    std::shared_ptr<testing::CallLog> log = std::make_shared<testing::CallLog>();
    std::shared_ptr<testing::ManualTaskTimer> timer = std::make_shared<testing::ManualTaskTimer>();
    std::optional<std::filesystem::path> located = "/models/a.gguf";
    bool failGenerations = false;
    // Not owning. Ownership went to the session, so don't use this after the session is reset or
    // replaced.
    testing::RecordingRuntime* runtime = nullptr;
    // Declared last and so destroyed first, while the fields its callbacks read still exist.
    std::shared_ptr<LocalModelSession> session;
};

TEST_F(LocalModelSessionTest, WithoutAModelNothingReachesTheRuntime) {
    // The session made in SetUp sees this change, since it asks the callback for the file on each
    // use.
    located.reset();
    EXPECT_FALSE(session->isModelAvailable());
    try {
        session->generate(request());
        ADD_FAILURE() << "generated without a model";
    } catch (const LLMError& error) {
        EXPECT_EQ(error, LLMError::runtimeUnavailable("No model is installed"));
        EXPECT_STREQ(error.what(), "Local model runtime unavailable: No model is installed");
    }
    // The refusal comes before any bookkeeping: no runtime call, no idle task, and neither counter
    // has moved.
    EXPECT_EQ(log->calls(), Calls{});
    EXPECT_EQ(timer->pending(), 0u);
    EXPECT_EQ(session->generation(), 0);
    EXPECT_EQ(session->inFlight(), 0);
}

TEST_F(LocalModelSessionTest, LoadsOnceAndThenOnlyAsks) {
    EXPECT_TRUE(session->isModelAvailable());
    EXPECT_EQ(log->calls(), Calls{}); // availability looks at nothing
    const RuntimeInfo first = session->ensureLoaded();
    const RuntimeInfo second = session->ensureLoaded();
    EXPECT_EQ(first, second);
    // One load writes two entries, the request and the load itself. The second ensureLoaded adds
    // just "info", which confirms that the runtime still holds the model.
    EXPECT_EQ(log->calls(), (Calls{"load requested", "load a.gguf", "info"}));
    EXPECT_EQ(session->loadedURL(), located);
    EXPECT_EQ(session->info(), first);
}

TEST_F(LocalModelSessionTest, LoadsAgainWhenTheRuntimeLostTheModel) {
    session->ensureLoaded();
    runtime->forget();
    session->ensureLoaded();
    // Skipping 2 drops the entries of the first load. The recorded file still matches, so the
    // session asks for the info first and loads once the runtime reports nothing.
    EXPECT_EQ(callsFrom(2), (Calls{"info", "load requested", "load a.gguf"}));
}

TEST_F(LocalModelSessionTest, AnotherLocatedFileIsLoadedWithoutAnUnload) {
    session->ensureLoaded();
    located = "/models/b.gguf";
    EXPECT_EQ(session->ensureLoaded().modelDescription, "b.gguf");
    // No "info" comes first here: the recorded a.gguf differs from the located b.gguf, and that
    // alone leads to a load.
    EXPECT_EQ(callsFrom(2), (Calls{"load requested", "load b.gguf"}));
    EXPECT_EQ(session->loadedURL(), located);
}

TEST_F(LocalModelSessionTest, AFailedLoadPassesTheErrorAndKeepsTheRecordedFile) {
    session->ensureLoaded();
    runtime->failLoadsOf("/models/b.gguf");
    located = "/models/b.gguf";
    try {
        session->generate(request());
        ADD_FAILURE() << "loaded a broken file";
    } catch (const LLMError& error) {
        EXPECT_EQ(error, LLMError::modelLoadFailed("broken file"));
    }
    EXPECT_EQ(session->loadedURL(), std::filesystem::path("/models/a.gguf"));
    // The generation number counts requests that got past loading, so a failed load neither raises
    // it nor schedules an idle task.
    EXPECT_EQ(session->generation(), 0);
    EXPECT_EQ(timer->pending(), 0u);
    // The runtime let go of a.gguf while trying, so going back to it loads it again.
    located = "/models/a.gguf";
    session->ensureLoaded();
    // The first four entries are the load of a.gguf and the failed load of b.gguf, two each.
    // Because a.gguf is still the recorded file, the session asks for the info before it loads
    // again.
    EXPECT_EQ(callsFrom(4), (Calls{"info", "load requested", "load a.gguf"}));
}

// Generations that do not overlap: the unload follows the last one by the idle delay.
TEST_F(LocalModelSessionTest, TheIdleUnloadFollowsTheLastGeneration) {
    session->generate(request()); // finishes at 0
    timer->advanceTo(30);
    // The hook runs inside the next generation and moves the clock from 30 to 60, so that
    // generation ends at 60 and its idle task is due at 60 + 120 = 180.
    runtime->addGenerationHook([this] { timer->advanceTo(60); });
    session->generate(request()); // from 30 to 60
    EXPECT_EQ(session->generation(), 2);
    // The first generation's task is due now, at 0 + 120. It carries number 1 while the session is
    // at 2, so it leaves the model loaded.
    timer->advanceTo(120);
    EXPECT_EQ(log->count("unload"), 0u);
    EXPECT_TRUE(session->loadedURL());
    timer->advanceTo(179.9);
    EXPECT_EQ(log->count("unload"), 0u);
    timer->advanceTo(180);
    EXPECT_EQ(log->count("unload"), 1u);
    EXPECT_EQ(session->loadedURL(), std::nullopt);
    EXPECT_EQ(timer->pending(), 0u);
}

// Overlapping generations: both idle tasks carry the newest number; the first unloads.
TEST_F(LocalModelSessionTest, OverlappingGenerationsUnloadAfterTheFirstToFinish) {
    // Loading up front means both generations find the model ready, and the overlap concerns the
    // generation alone.
    session->ensureLoaded();
    std::promise<void> entered;
    std::promise<void> release;
    // This has to fire for the slow generation only: the second one would otherwise block too, and
    // a second set_value on the same promise throws.
    runtime->addGenerationHook([&] {
        entered.set_value();
        release.get_future().wait();
    });
    auto slow = std::async(std::launch::async, [this] { return session->generate(request()); });
    // Makes sure the slow generation has its number and is inside the runtime before the second
    // one starts.
    entered.get_future().wait();
    session->generate(request()); // finishes at 0 while the slow one runs
    EXPECT_EQ(session->inFlight(), 1);
    timer->advanceTo(60);
    release.set_value();
    slow.get(); // finishes at 60
    EXPECT_EQ(session->inFlight(), 0);
    // The deadlines are 0 + 120 and 60 + 120. Both tasks were made when the newest number was 2,
    // so neither counts as outdated.
    EXPECT_EQ(timer->pending(), 2u);
    timer->advanceTo(120);
    EXPECT_EQ(log->count("unload"), 1u);
    timer->advanceTo(180);
    // The second task still runs at 180 but finds no recorded file, so the runtime gets no further
    // unload.
    EXPECT_EQ(log->count("unload"), 1u);
}

TEST_F(LocalModelSessionTest, ANegativeDelayUnloadsAtTheNextTurn) {
    makeSession(-5);
    session->generate(request());
    // Even with a delay below zero the unload is left to the timer, so the model is still recorded
    // when generate returns.
    EXPECT_TRUE(session->loadedURL());
    // Moving to the current time is enough to run a task whose deadline is not later than 0.
    timer->advanceTo(0);
    EXPECT_EQ(log->count("unload"), 1u);
    EXPECT_EQ(session->loadedURL(), std::nullopt);
}

TEST_F(LocalModelSessionTest, AFailedGenerationStillSchedulesTheUnload) {
    failGenerations = true;
    EXPECT_THROW(session->generate(request()), LLMError);
    // The model was loaded before the generation failed. The number still goes up, the in-flight
    // count returns to 0 and an idle task is left behind, or the model would stay loaded with
    // nothing to release it.
    EXPECT_EQ(session->generation(), 1);
    EXPECT_EQ(session->inFlight(), 0);
    EXPECT_EQ(timer->pending(), 1u);
    timer->advanceTo(120);
    EXPECT_EQ(log->count("unload"), 1u);
}

TEST_F(LocalModelSessionTest, AnExplicitUnloadLeavesNothingForTheIdleTask) {
    session->generate(request());
    session->unload();
    EXPECT_EQ(session->loadedURL(), std::nullopt);
    EXPECT_EQ(session->generation(), 1);
    timer->advanceTo(120);
    // The idle task still carries the newest number, as an explicit unload doesn't change it. What
    // stops a second unload is the cleared file.
    EXPECT_EQ(log->count("unload"), 1u);
    session->generate(request());
    EXPECT_EQ(log->count("load a.gguf"), 2u);
}

// The unload clears the recorded file before it waits, so a request arriving meanwhile
// loads again, and the runtime runs that load after the unload.
TEST_F(LocalModelSessionTest, AGenerationDuringAnIdleUnloadLoadsAgainAfterIt) {
    session->generate(request());
    std::promise<void> unloading;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    runtime->setUnloadHook([&] {
        unloading.set_value();
        released.wait();
    });
    // advanceTo runs the idle task on the calling thread, and the hook blocks that task, so the
    // call needs a thread of its own.
    auto idle = std::async(std::launch::async, [this] { timer->advanceTo(120); });
    unloading.get_future().wait();
    EXPECT_EQ(session->loadedURL(), std::nullopt);
    // The log now ends with "unload", so `before - 1` is the index of that entry: after load
    // requested, load, generate and unload, `before` is 4 and the comparison starts at 3.
    const std::size_t before = log->calls().size();
    auto arriving = std::async(std::launch::async, [this] { return session->generate(request()); });
    // The second request to load proves that the arriving generation has reached the runtime while
    // the unload is still held. Releasing earlier would not test the overlap.
    log->waitFor("load requested", 2);
    release.set_value();
    idle.get();
    EXPECT_EQ(arriving.get().text, "answer");
    EXPECT_EQ(callsFrom(before - 1),
              (Calls{"unload", "load requested", "load a.gguf", "generate"}));
    EXPECT_EQ(session->loadedURL(), located);
}

TEST_F(LocalModelSessionTest, AReleasedSessionLeavesTheRuntimeAlone) {
    session->generate(request());
    session.reset();
    // The idle task outlives the session in the timer and is run here. It must not keep the
    // session alive, or an unload would show up in the log.
    timer->advanceTo(1000);
    EXPECT_EQ(log->count("unload"), 0u);
    EXPECT_EQ(timer->pending(), 0u);
}

// The session's own timer thread, with no delay: the unload arrives without the test
// driving a clock.
TEST(LocalModelSessionTimer, TheDefaultTimerUnloadsOnItsOwnThread) {
    auto log = std::make_shared<testing::CallLog>();
    // With no timer passed, the session makes its own.
    auto session = LocalModelSession::create(
        std::make_unique<testing::RecordingRuntime>(
            log, [](const GenerationRequest&) { return std::string("answer"); }),
        {}, 0, [] { return std::filesystem::path("/models/a.gguf"); });
    session->generate(request());
    log->waitFor("unload");
    // This can be checked right after the log entry, because the recorded file is cleared before
    // the runtime is told to unload.
    EXPECT_EQ(session->loadedURL(), std::nullopt);
}

TEST(LocalModelSessionPinned, LocatesTheManagersInstalledModel) {
    testing::ModelFixture fixture;
    auto manager =
        std::make_shared<ModelManager>(fixture.pinned, fixture.models(), fixture.environment());
    const auto session = LocalModelSession::pinned(manager, {}, 120);
    ASSERT_NE(session, nullptr);
    EXPECT_FALSE(session->isModelAvailable());
    EXPECT_EQ(session->info(), std::nullopt);
    try {
        session->ensureLoaded();
        ADD_FAILURE() << "loaded without an installed model";
    } catch (const LLMError& error) {
        EXPECT_EQ(error, LLMError::runtimeUnavailable("No model is installed"));
    }
    // The same session picks up the installed file without being made again.
    manager->installFromLocalFile(fixture.folder.path() / "source.bin");
    EXPECT_TRUE(session->isModelAvailable());
    // The bytes are no model, so llama.cpp refuses them, and the session passes that on.
    try {
        session->ensureLoaded();
        ADD_FAILURE() << "loaded bytes that are no model";
    } catch (const LLMError& error) {
        // Compares just the case, since the error's text is not fixed by this test.
        EXPECT_EQ(error.errorCase(), LLMError::Case::modelLoadFailed);
    }
    EXPECT_EQ(session->loadedURL(), std::nullopt);
}

TEST(ThreadTaskTimerTest, RunsDueTasksInOrderAndDropsThePendingOnes) {
    std::vector<int> order;
    std::promise<void> done;
    auto dropped = std::make_shared<int>(0);
    {
        ThreadTaskTimer timer("orvane.test");
        // Scheduled first but due last. Its copy of `dropped` lets the test see when the timer
        // destroys the task.
        timer.schedule(std::chrono::hours(1), [dropped] {});
        // A negative delay gives an earlier deadline than the tasks below, which run in scheduling
        // order.
        timer.schedule(std::chrono::nanoseconds(-5), [&] { order.push_back(1); });
        timer.schedule({}, [&] { order.push_back(2); });
        // An exception from a task must not end the timer's thread, or the task that fulfils
        // `done` would never run.
        timer.schedule({}, [&] { throw std::runtime_error("ignored"); });
        timer.schedule({}, [&] {
            order.push_back(3);
            done.set_value();
        });
        // Wait before the scope ends, because the timer's destructor drops tasks that have not
        // run.
        done.get_future().wait();
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    // A count of 1 shows that the hour-long task was destroyed with the timer, not kept or waited
    // for.
    EXPECT_EQ(dropped.use_count(), 1);
}

// A task that drops the last reference to the timer's owner destroys the timer on the
// timer's own thread; the thread then ends by itself.
TEST(ThreadTaskTimerTest, ATaskMayReleaseTheTimersOwner) {
    // The destructor's body runs before the members are destroyed, so `gone` is signalled first
    // and the timer goes last.
    struct Owner {
        ThreadTaskTimer timer{"orvane.test"};
        std::promise<void> gone;
        ~Owner() { gone.set_value(); }
    };
    auto owner = std::make_shared<Owner>();
    // Taken before the owner is released; the future's state outlives the promise inside the
    // owner.
    auto gone = owner->gone.get_future();
    std::promise<void> scheduled;
    auto ready = scheduled.get_future().share();
    // The task waits until the test has dropped its own reference, which makes `held` the last
    // one. A shared future keeps the lambda copyable, as std::function requires.
    owner->timer.schedule({}, [held = owner, ready]() mutable {
        ready.wait();
        held.reset();
    });
    owner.reset();
    scheduled.set_value();
    gone.wait();
}

} // namespace
} // namespace orvane
